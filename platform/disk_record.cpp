/*
 * Turns raw JSON values into the fields of a disk record and decides whether two readings describe
 * the same disk. The style, health and operational readers ask code_of first, so a number, or text
 * holding one, is looked up as a code before it is treated as a name. A DiskRecord is condensed by
 * identity(), and the result can be compared by same_disk or serialised by identity_json. No state
 * is kept between calls; the tables are constants.
 */
#include "platform/disk_record.h"

#include <QJsonArray>
#include <QStringList>
#include <utility>

#include "platform/compact_json.h"

namespace platform {

namespace {

// The order matters: partition_style_from turns index i into enumerator i + 1, because Unknown
// holds 0. "GPT" at index 2 thus becomes 3, PartitionStyle::Gpt.
const char* const kStyles[] = {"RAW", "MBR", "GPT"};
const std::pair<int, const char*> kHealth[] = {
    {0, "Healthy"}, {1, "Warning"}, {2, "Unhealthy"}, {5, "Unknown"}};
// MSFT_Disk OperationalStatus codes with the names Get-Disk shows.
const std::pair<int, const char*> kOperational[] = {{0, "Unknown"},
                                                    {1, "Other"},
                                                    {2, "OK"},
                                                    {3, "Degraded"},
                                                    {4, "Stressed"},
                                                    {5, "Predictive Failure"},
                                                    {6, "Error"},
                                                    {7, "Non-Recoverable Error"},
                                                    {8, "Starting"},
                                                    {9, "Stopping"},
                                                    {10, "Stopped"},
                                                    {11, "In Service"},
                                                    {12, "No Contact"},
                                                    {13, "Lost Communication"},
                                                    {14, "Aborted"},
                                                    {15, "Dormant"},
                                                    {16, "Supporting Entity in Error"},
                                                    {17, "Completed"},
                                                    {18, "Power Mode"},
                                                    {0xD010, "Online"},
                                                    {0xD011, "Not Ready"},
                                                    {0xD012, "No Media"},
                                                    {0xD013, "Offline"},
                                                    {0xD014, "Failed"}};

// A JSON number and decimal text both count, so 2 and " 2 " give 2. Null, booleans, objects and
// names such as "GPT" give no code, which tells the caller to try the value as a name.
std::optional<int> code_of(const QJsonValue& v) {
    if (v.isDouble()) {
        return static_cast<int>(v.toInteger());
    }
    bool ok = false;
    const int n = v.toString().trimmed().toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

QString name_of(const QJsonValue& v) {
    return v.isString() ? v.toString().trimmed() : QString();
}

}  // namespace

bool same_disk(const DiskIdentity& now, const DiskIdentity& expected) {
    // An empty string on either side means not known and cannot veto a match: "usb-1-2" against ""
    // passes, against "usb-1-3" it fails. The serial gets no such leniency, so an empty serial
    // against "A1" is a mismatch.
    auto known_and_differs = [](const QString& a, const QString& b) {
        return !a.isEmpty() && !b.isEmpty() && a != b;
    };
    return now.number == expected.number && now.size == expected.size &&
           now.serial.trimmed() == expected.serial.trimmed() &&
           !known_and_differs(now.device, expected.device) &&
           !known_and_differs(now.location, expected.location);
}

QString identity_json(const DiskIdentity& identity) {
    // Size as text: Windows PowerShell 5.1 reads large JSON numbers as decimal or double.
    const QString json = CompactJsonObject()
                             .add("Number", static_cast<qint64>(identity.number))
                             .add("Serial", identity.serial.trimmed())
                             .add("Size", QString::number(identity.size))
                             .add("Location", identity.location)
                             .text();
    QString ascii;
    for (const QChar c : json) {
        if (c.unicode() > 0x7E) {
            ascii += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        } else {
            ascii += c;
        }
    }
    return ascii;
}

DiskIdentity DiskRecord::identity() const {
    // The values must follow the member order of DiskIdentity; swapping two of the strings would
    // still compile.
    return DiskIdentity{number, device, serial.trimmed(), size, location, model};
}

QString partition_style_name(PartitionStyle style) {
    switch (style) {
        case PartitionStyle::Raw:
            return QStringLiteral("RAW");
        case PartitionStyle::Mbr:
            return QStringLiteral("MBR");
        case PartitionStyle::Gpt:
            return QStringLiteral("GPT");
        case PartitionStyle::Unknown:
            break;
    }
    return QString();
}

BusType bus_type_from(const QJsonValue& value) {
    return parse_bus_type(value);
}

PartitionStyle partition_style_from(const QJsonValue& value) {
    // A value that is a code is settled here: 7 gives Unknown and is not tried as a name.
    if (const std::optional<int> code = code_of(value)) {
        return *code == 0   ? PartitionStyle::Raw
               : *code == 1 ? PartitionStyle::Mbr
               : *code == 2 ? PartitionStyle::Gpt
                            : PartitionStyle::Unknown;
    }
    const QString name = name_of(value);
    for (int i = 0; i < 3; ++i) {
        if (name.compare(QLatin1String(kStyles[i]), Qt::CaseInsensitive) == 0) {
            return static_cast<PartitionStyle>(i + 1);
        }
    }
    return PartitionStyle::Unknown;
}

QString health_status_from(const QJsonValue& value) {
    // A code without a row, such as 3, gives "Unknown", whereas text is passed on trimmed but
    // unchecked and null gives an empty string.
    if (const std::optional<int> code = code_of(value)) {
        for (const auto& [n, name] : kHealth) {
            if (n == *code) {
                return QString::fromLatin1(name);
            }
        }
        return QStringLiteral("Unknown");
    }
    return name_of(value);
}

QString operational_status_from(const QJsonValue& value) {
    QStringList states;
    // Wrapping a single value lets one loop serve both forms. [2, 53264] gives "OK,Online", since
    // 53264 is 0xD010; null entries and blank strings add nothing, so they leave no empty place
    // between commas.
    const QJsonArray list = value.isArray() ? value.toArray() : QJsonArray{value};
    for (const QJsonValue& v : list) {
        if (const std::optional<int> code = code_of(v)) {
            QString name = QStringLiteral("Unknown");
            for (const auto& [n, text] : kOperational) {
                if (n == *code) {
                    name = QString::fromLatin1(text);
                }
            }
            states << name;
        } else if (v.isString()) {
            // A joined list ("Online,Read Only") stays as it is.
            const QString name = v.toString().trimmed();
            if (!name.isEmpty()) {
                states << name;
            }
        }
    }
    return states.join(QLatin1Char(','));
}

QString identity_line(const DiskRecord& disk) {
    auto flag = [](bool b) { return b ? QStringLiteral("True") : QStringLiteral("False"); };
    return QStringList{QString::number(disk.number), disk.model,
                       bus_type_name(disk.bus),      flag(disk.is_boot),
                       flag(disk.is_system),         QString::number(disk.size)}
        .join(QLatin1Char('|'));
}

}  // namespace platform
