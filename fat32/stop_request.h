#pragma once

#include <atomic>

// Stopping long work from outside: the thread that runs a scan, a restore or a copy names
// the flag that asks it to stop, and the long loops look at it between steps. A loop that
// finds it set throws StopRequested, so every handle is released on the way out.
namespace fat32 {

// Deliberately not a std::exception: stopping is no failure, so it passes through the
// handlers that turn failures into messages or error entries and reaches the one that
// started the work.
class StopRequested {};

// Makes flag the stop request that the calling thread's loops look at, until the scope
// ends (the previous one comes back). A null flag means the work cannot be stopped.
class StopScope {
  public:
    explicit StopScope(const std::atomic<bool>* flag) noexcept;
    ~StopScope();
    StopScope(const StopScope&) = delete;
    StopScope& operator=(const StopScope&) = delete;

  private:
    const std::atomic<bool>* previous_;
};

// True once the work on this thread was asked to stop.
bool stop_requested() noexcept;

// Throws StopRequested once the work on this thread was asked to stop.
void throw_if_stop_requested();

}  // namespace fat32
