/*
 * Translates between bus types and the names or numbers Windows uses for them. One table, kNames,
 * serves both directions: parsing folds the text and searches by number or spelling, and
 * bus_type_name looks up the display name. JSON input ends in the same lookups, and input that
 * matches nothing becomes Unknown instead of an error.
 */
#include "platform/bus_type.h"

#include <cmath>

namespace platform {

namespace {

struct Name {
    BusType bus;
    const char* shown;
    const char* other;  // a second spelling PowerShell may print, or none
};

constexpr Name kNames[] = {
    {BusType::Unknown, "Unknown", nullptr},
    {BusType::Scsi, "SCSI", nullptr},
    {BusType::Atapi, "ATAPI", nullptr},
    {BusType::Ata, "ATA", nullptr},
    {BusType::Ieee1394, "1394", "IEEE1394"},
    {BusType::Ssa, "SSA", nullptr},
    {BusType::FibreChannel, "Fibre Channel", nullptr},
    {BusType::Usb, "USB", nullptr},
    {BusType::Raid, "RAID", nullptr},
    {BusType::Iscsi, "iSCSI", nullptr},
    {BusType::Sas, "SAS", nullptr},
    {BusType::Sata, "SATA", nullptr},
    {BusType::Sd, "SD", nullptr},
    {BusType::Mmc, "MMC", nullptr},
    {BusType::Virtual, "Virtual", nullptr},
    {BusType::FileBackedVirtual, "File Backed Virtual", nullptr},
    {BusType::StorageSpaces, "Storage Spaces", "Spaces"},
    {BusType::Nvme, "NVMe", nullptr},
};

// Applied to the input and to the table's spellings alike, so "file backed VIRTUAL" and "File
// Backed Virtual" both compare as "filebackedvirtual".
QString folded(const QString& text) {
    QString out = text.trimmed().toLower();
    out.remove(QLatin1Char(' '));
    return out;
}

// Searches the table instead of casting n, so a number with no enumerator, such as 99, gives
// Unknown and not an invalid BusType.
BusType from_number(qint64 n) {
    for (const Name& name : kNames) {
        if (static_cast<qint64>(name.bus) == n) {
            return name.bus;
        }
    }
    return BusType::Unknown;
}

}  // namespace

BusType parse_bus_type(const QString& text) {
    const QString wanted = folded(text);
    if (wanted.isEmpty()) {
        return BusType::Unknown;
    }
    bool is_number = false;
    const qint64 n = wanted.toLongLong(&is_number);
    // "1394" is both a name and no CIM number; the name wins.
    if (is_number && wanted != QLatin1String("1394")) {
        return from_number(n);
    }
    for (const Name& name : kNames) {
        if (wanted == folded(QLatin1String(name.shown)) ||
            (name.other && wanted == folded(QLatin1String(name.other)))) {
            return name.bus;
        }
    }
    return BusType::Unknown;
}

BusType parse_bus_type(const QJsonValue& value) {
    if (value.isDouble()) {
        const double d = value.toDouble();
        // JSON numbers are doubles: 7.0 becomes Usb, while 7.5 is Unknown and is not cut to 7.
        return d == std::floor(d) ? from_number(static_cast<qint64>(d)) : BusType::Unknown;
    }
    // toString() is empty for anything but a string, so null, a bool or an object ends as Unknown.
    return parse_bus_type(value.toString());
}

QString bus_type_name(BusType bus) {
    for (const Name& name : kNames) {
        if (name.bus == bus) {
            return QLatin1String(name.shown);
        }
    }
    return QStringLiteral("Unknown");
}

}  // namespace platform
