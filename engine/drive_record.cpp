#include "engine/drive_record.h"

#include <QJsonValue>

namespace engine {

QString DriveRecord::text(const char* key) const {
    const QJsonValue v = json.value(QLatin1String(key));
    if (v.isString()) {
        return v.toString();
    }
    if (v.isDouble()) {
        return QString::number(v.toDouble(), 'g', 17);
    }
    if (v.isBool()) {
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    }
    return QString();
}

QVariant DriveRecord::number(const char* key) const {
    const QJsonValue v = json.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) {
        return QVariant(0);
    }
    return v.toVariant();
}

std::optional<int> DriveRecord::disk_number() const {
    const QJsonValue v = json.value(QLatin1String("DiskNumber"));
    if (!v.isDouble()) {
        return std::nullopt;
    }
    return v.toInt();
}

}  // namespace engine
