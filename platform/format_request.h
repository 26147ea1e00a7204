#pragma once

#include <QString>
#include <atomic>
#include <functional>

namespace platform {

// What the person was shown about the disk they agreed to wipe. A run re-reads the disk
// right before its first write and stops with SAFETY when any of these differ.
struct DiskIdentity {
    QString model;
    qint64 size = 0;
    QString serial;  // trimmed; empty when the disk reports none
};

// One format or secure erase: the disk number, the mode code ("quick", "full", "secure")
// and the identity from the confirmation.
struct FormatRequest {
    int disk_number = -1;
    QString mode;
    DiskIdentity expected;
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
