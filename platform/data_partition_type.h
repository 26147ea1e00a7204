#pragma once

#include <QString>

namespace platform {

// Whether a partition's type, as Windows' Get-Partition gives it, is a data partition that a
// drive letter makes readable: a FAT, exFAT or NTFS data type. On GPT that is the basic data
// GUID (GptType, braces and case ignored); on MBR the Type names Windows gives the partition
// ids of a FAT or installable file system: "FAT12" (0x01), "FAT16" (0x04), "Huge" (0x06),
// "IFS" (0x07, NTFS and exFAT), "FAT32" (0x0B), "FAT32 XINT13" (0x0C), "XINT13" (0x0E), and
// "Basic" (a GPT data partition). System, recovery, reserved, extended and unknown types are
// not.
bool is_data_partition_type(const QString& type, const QString& gpt_type);

}  // namespace platform
