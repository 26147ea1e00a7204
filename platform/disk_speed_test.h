#pragma once

#include <QString>

#include "platform/block_device.h"
#include "platform/format_request.h"

// The read-only speed test: a sequential read from the start, and 4 KiB reads at random
// places across the disk, each bounded by bytes, count and time, whichever comes first.
namespace platform {

struct DiskSpeedRequest {
    qint64 sequential_bytes = 256LL * 1024 * 1024;
    double sequential_seconds = 10;
    int random_reads = 2000;
    double random_seconds = 10;
    quint64 seed = 1;  // where the random reads go
};

struct DiskSpeedResult {
    bool ok = false;
    bool cancelled = false;
    QString error;
    qint64 sequential_read = 0;  // bytes
    double sequential_bytes_per_second = 0;
    int random_done = 0;
    double random_reads_per_second = 0;  // 4 KiB each
};

DiskSpeedResult run_disk_speed_test(BlockDevice& device, const DiskSpeedRequest& request,
                                    const FormatWatch& watch);

}  // namespace platform
