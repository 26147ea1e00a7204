#pragma once

#include <QString>
#include <optional>

#include "platform/bus_type.h"

namespace platform {

// The partition behind a volume and the facts about its disk that the raw-read safety test
// needs.
struct PartitionInfo {
    int disk_number = 0;
    qint64 offset = 0;  // bytes from the disk's start
    qint64 size = 0;
    QString file_system;  // as Windows names it
    QString model;
    BusType bus_type = BusType::Unknown;
    bool is_boot = false;
    bool is_system = false;
};

// Why a partition lookup (or the safety test on its answer) gave no partition to read.
enum class PartitionLookupError {
    NotFound,          // nothing is mounted there (detail: the mount point)
    NotUsb,            // the disk is not on the USB bus
    BootOrSystemDisk,  // the disk starts or runs the system
    NoDiskNumber,      // the volume is not on a numbered disk (detail: what it is on)
    ToolFailed,        // the lookup's tool failed: exit code and its whole output
    Unreadable,        // the answer could not be read (detail: why, may be empty)
};

struct PartitionLookupFailure {
    PartitionLookupError kind = PartitionLookupError::ToolFailed;
    int exit_code = 0;
    QString output;  // ToolFailed: the tool's error output, trimmed
    QString detail;
};

// A partition, or why there is none. Time-outs and start failures throw platform::Error.
struct PartitionLookupResult {
    std::optional<PartitionInfo> partition;
    PartitionLookupFailure failure;  // meaningful when there is no partition

    static PartitionLookupResult found(const PartitionInfo& info) {
        PartitionLookupResult r;
        r.partition = info;
        return r;
    }
    static PartitionLookupResult failed(PartitionLookupError kind, const QString& detail = {},
                                        int exit_code = 0, const QString& output = {}) {
        PartitionLookupResult r;
        r.failure = PartitionLookupFailure{kind, exit_code, output, detail};
        return r;
    }
};

}  // namespace platform
