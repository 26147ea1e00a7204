#include "engine/drive_record.h"

#include <QJsonValue>

#include "engine/json_text.h"

namespace engine {

QString DriveRecord::text(const char* key) const {
    return json_text(json.value(QLatin1String(key)));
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
