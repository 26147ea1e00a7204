#pragma once

#include <QString>
#include <chrono>

#include "platform/format_request.h"

namespace platform {

// One pass of zeros over a byte range of a block device (or an image file), in large
// aligned blocks, two in flight, with O_DIRECT where the device takes it (else buffered, with
// fdatasync at the end), optionally read back through the same path and checked to be all zero.
struct ZeroPass {
    QString device;
    qint64 offset = 0;
    qint64 length = 0;  // both multiples of 512
    bool verify = false;
    qint64 block_bytes = 4 * 1024 * 1024;
    // The pass stops with timed_out when this passes.
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
};

struct ZeroPassOutcome {
    bool ok = false;
    bool cancelled = false;
    bool timed_out = false;
    bool direct = false;  // O_DIRECT was used
    qint64 written = 0;   // bytes written (and synced) so far
    qint64 verified = 0;  // bytes read back as zero
    QString error;        // the system's reason, with the step and the byte offset
};

// Progress counts written bytes, then read-back bytes: total is length, or twice length
// with verify.
ZeroPassOutcome zero_pass(const ZeroPass& pass, const FormatWatch& watch);

}  // namespace platform
