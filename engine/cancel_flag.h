#pragma once

#include <QString>
#include <atomic>

#include "fat32/stop_request.h"

namespace engine {

// Thrown out of long work (walks, copies, scans, restores) that was asked to stop.
using Cancelled = fat32::StopRequested;

// The request to stop one piece of long work; set from any thread, read by the loops of
// the thread that runs the work (see CancelFlag::Scope). Once set it stays set.
class CancelFlag {
  public:
    void cancel() noexcept { flag_.store(true, std::memory_order_relaxed); }
    bool cancelled() const noexcept { return flag_.load(std::memory_order_relaxed); }

    // For its lifetime, check_cancel on the constructing thread looks at flag.
    class Scope {
      public:
        explicit Scope(const CancelFlag& flag) noexcept : scope_(&flag.flag_) {}

      private:
        fat32::StopScope scope_;
    };

  private:
    std::atomic<bool> flag_{false};
};

// The message of work that ended because it was asked to stop.
inline QString cancelled_text() {
    return QStringLiteral("تم إيقاف العمل.");
}

// Throws Cancelled when the work running on this thread was asked to stop; does nothing
// outside such work.
inline void check_cancel() {
    fat32::throw_if_stop_requested();
}

}  // namespace engine
