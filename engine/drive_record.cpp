/*
 * Gives a volume's values under the enumeration's JSON keys, and one of them as text by way of the
 * same object.
 */
#include "engine/drive_record.h"

#include <QJsonValue>

#include "platform/json_text.h"

namespace engine {

QString DriveRecord::bus_type() const {
    return volume.has_disk ? platform::bus_type_name(volume.bus_type) : QStringLiteral("Removable");
}

QJsonObject DriveRecord::json() const {
    QJsonObject o;
    o.insert(QStringLiteral("Drive"), volume.drive);
    o.insert(QStringLiteral("Label"), volume.label);
    o.insert(QStringLiteral("FileSystem"), volume.file_system);
    // A double holds whole byte counts exactly up to 2^53, about 9 PB.
    o.insert(QStringLiteral("Size"), static_cast<double>(volume.size));
    o.insert(QStringLiteral("Free"), static_cast<double>(volume.free));
    o.insert(QStringLiteral("Health"), volume.health);
    // A default QJsonValue is JSON null, so the key stays in the object even without a number.
    o.insert(QStringLiteral("DiskNumber"),
             volume.disk_number ? QJsonValue(*volume.disk_number) : QJsonValue());
    o.insert(QStringLiteral("FriendlyName"), volume.friendly_name);
    o.insert(QStringLiteral("BusType"), bus_type());
    return o;
}

QString DriveRecord::text(const char* key) const {
    return platform::json_text(json().value(QLatin1String(key)));
}

}  // namespace engine
