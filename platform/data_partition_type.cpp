#include "platform/data_partition_type.h"

#include <QStringList>

namespace platform {

bool is_data_partition_type(const QString& type, const QString& gpt_type) {
    // The partition ids of "Disk partition types" (WinIoCtl.h: PARTITION_FAT_12, _FAT_16, _HUGE,
    // _IFS, _FAT32, _FAT32_XINT13, _XINT13) under the names Get-Partition prints for them.
    static const QStringList data_types = {
        QStringLiteral("basic"),  QStringLiteral("ifs"),          QStringLiteral("fat12"),
        QStringLiteral("fat16"),  QStringLiteral("huge"),         QStringLiteral("fat32"),
        QStringLiteral("xint13"), QStringLiteral("fat32 xint13"),
    };
    QString guid = gpt_type.trimmed().toLower();
    if (guid.startsWith(QLatin1Char('{')) && guid.endsWith(QLatin1Char('}'))) {
        guid = guid.mid(1, guid.size() - 2);
    }
    return guid == QLatin1String("ebd0a0a2-b9e5-4433-87c0-68b6b72699c7") ||
           data_types.contains(type.trimmed().toLower());
}

}  // namespace platform
