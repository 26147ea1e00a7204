#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include "platform/block_device.h"
#include "platform/capacity_probe.h"
#include "platform/format_request.h"

// The full capacity test (destroys the disk's contents): every block is written with a block
// naming its own offset and the run's tag, then everything is read back; the result is a map
// of good, wrapped (reads show a block written elsewhere), changed (reads show something
// else) and unreadable ranges, and the speeds of both passes.
namespace platform {

struct CapacityRange {
    qint64 start = 0;
    qint64 length = 0;
    ProbeBlock kind = ProbeBlock::Good;  // Lost stands for changed here
    qint64 onto = -1;                    // Wrapped: the offset the range's first block names
};

struct FullCapacityTestRequest {
    QByteArray tag;  // 16 bytes, new for each run
    qint64 chunk_bytes = 4 * 1024 * 1024;
};

struct FullCapacityTestResult {
    bool ok = false;
    bool cancelled = false;
    QString error;
    qint64 claimed = 0;
    qint64 good_bytes = 0;
    QList<CapacityRange> ranges;  // in order, covering what was read
    qint64 written = 0;
    qint64 read = 0;
    double write_bytes_per_second = 0;
    double read_bytes_per_second = 0;
};

// Progress counts bytes: written, then read back, of twice the claimed size.
FullCapacityTestResult run_full_capacity_test(BlockDevice& device,
                                              const FullCapacityTestRequest& request,
                                              const FormatWatch& watch);

}  // namespace platform
