#pragma once

class QProcess;

namespace platform {

// Waits for a started process to end, up to timeout_seconds (0 or less: no limit), in
// short steps. True when it ended; false when the time ran out (the process is killed).
// When the work on this thread is asked to stop (fat32/stop_request.h) the process is
// killed and fat32::StopRequested is thrown, so closing the window never waits for a
// long scan or script.
bool wait_for_end(QProcess& process, int timeout_seconds);

}  // namespace platform
