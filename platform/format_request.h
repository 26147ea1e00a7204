#pragma once

#include <QString>
#include <atomic>
#include <functional>

#include "platform/disk_record.h"

namespace platform {

enum class FormatMode { Quick, Full, Secure };

// One format or secure erase of the disk the person confirmed; the run re-reads the disk
// right before its first write and refuses (DiskError::Safety) when it is not that disk.
struct FormatRequest {
    DiskIdentity target;
    FormatMode mode = FormatMode::Quick;
    int timeout_seconds = 600;
};

// Progress of a long pass, where the system can give it, and a way to stop it. progress is
// called on the worker's thread with the bytes done and the bytes of the whole pass; a set
// cancel flag stops the run at the next block, leaving the disk without a file system.
struct FormatWatch {
    std::function<void(qint64 done, qint64 total)> progress;
    const std::atomic<bool>* cancel = nullptr;
    bool cancelled() const { return cancel != nullptr && cancel->load(); }
};

}  // namespace platform
