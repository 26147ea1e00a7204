/*
 * Keeps one stop flag per thread: nested StopScopes install a flag and put the previous one back,
 * so they must end in reverse order on their own thread.
 */
#include "fat32/stop_request.h"

namespace fat32 {

namespace {
thread_local const std::atomic<bool>* current_flag = nullptr;
}  // namespace

StopScope::StopScope(const std::atomic<bool>* flag) noexcept : previous_(current_flag) {
    current_flag = flag;
}

StopScope::~StopScope() {
    current_flag = previous_;
}

bool stop_requested() noexcept {
    // Relaxed order is enough, since the flag publishes no other data.
    return current_flag != nullptr && current_flag->load(std::memory_order_relaxed);
}

void throw_if_stop_requested() {
    if (stop_requested()) {
        throw StopRequested();
    }
}

}  // namespace fat32
