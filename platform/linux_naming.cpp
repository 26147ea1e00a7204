/*
 * Maps Linux names to Windows terms with functions that keep no state. The two disk functions undo
 * each other: both count from 1 inside and from 0 outside. The other two compare trimmed,
 * lower-cased text and pass on an unknown name in upper case.
 */
#include "platform/linux_naming.h"

namespace platform {

std::optional<int> disk_number_for_name(const QString& name) {
    if (name.size() < 3 || !name.startsWith(QLatin1String("sd"))) {
        return std::nullopt;
    }
    // Bijective base 26 over the letters after "sd"; a, ..., z, aa, ... count from 1.
    qint64 value = 0;
    // For sdaa the value is 1 and then 1 * 26 + 1 = 27, which gives number 26.
    for (int i = 2; i < name.size(); ++i) {
        const QChar c = name.at(i);
        if (c < QLatin1Char('a') || c > QLatin1Char('z')) {
            return std::nullopt;
        }
        value = value * 26 + (c.unicode() - 'a' + 1);
        // Tested in each round, so that a long name stops here before the 64-bit value can
        // overflow.
        if (value > 0x7fffffffLL) {
            return std::nullopt;
        }
    }
    return static_cast<int>(value - 1);
}

QString disk_name_for_number(int number) {
    if (number < 0) {
        return QString();
    }
    QString letters;
    qint64 value = static_cast<qint64>(number) + 1;
    while (value > 0) {
        // The letters stand for 1 to 26, the remainder for 0 to 25, hence one less in each round.
        // Number 26 starts as 27: 26 gives a and leaves 1, then 0 gives a, so sdaa.
        --value;
        letters.prepend(QChar(static_cast<char16_t>('a' + value % 26)));
        value /= 26;
    }
    return QStringLiteral("sd") + letters;
}

QString windows_file_system_name(const QString& fstype, const QString& fsver) {
    const QString type = fstype.trimmed().toLower();
    if (type == QLatin1String("vfat")) {
        return fsver.trimmed().compare(QLatin1String("FAT32"), Qt::CaseInsensitive) == 0
                   ? QStringLiteral("FAT32")
                   : QStringLiteral("FAT");
    }
    if (type == QLatin1String("exfat")) {
        return QStringLiteral("exFAT");
    }
    if (type == QLatin1String("ntfs") || type == QLatin1String("ntfs3")) {
        return QStringLiteral("NTFS");
    }
    return type.toUpper();
}

QString windows_bus_type(const QString& transport, const QString& disk_kname) {
    const QString tran = transport.trimmed().toLower();
    if (tran == QLatin1String("nvme")) {
        return QStringLiteral("NVMe");
    }
    if (tran == QLatin1String("mmc")) {
        return QStringLiteral("SD");
    }
    if (tran.isEmpty()) {
        return disk_kname.startsWith(QLatin1String("mmcblk")) ? QStringLiteral("SD")
                                                              : QStringLiteral("Unknown");
    }
    return tran.toUpper();
}

}  // namespace platform
