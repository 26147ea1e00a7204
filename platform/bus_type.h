#pragma once

#include <QJsonValue>
#include <QString>

namespace platform {

// The bus a disk hangs on, with the numbers of the MSFT_Disk BusType property.
enum class BusType {
    Unknown = 0,
    Scsi = 1,
    Atapi = 2,
    Ata = 3,
    Ieee1394 = 4,
    Ssa = 5,
    FibreChannel = 6,
    Usb = 7,
    Raid = 8,
    Iscsi = 9,
    Sas = 10,
    Sata = 11,
    Sd = 12,
    Mmc = 13,
    Virtual = 14,
    FileBackedVirtual = 15,
    StorageSpaces = 16,
    Nvme = 17,
};

// A bus type as Windows prints it: the name ("USB", "File Backed Virtual", any case, spaces
// ignored) or the CIM number (7, or "7"). Anything else is Unknown.
BusType parse_bus_type(const QString& text);
BusType parse_bus_type(const QJsonValue& value);

// The name Windows shows for it: "USB", "SATA", "NVMe", "SD", "Unknown".
QString bus_type_name(BusType bus);

}  // namespace platform
