/*
 * Waits for a child process in slices of at most 100 ms, checking between them for a stop request
 * and the deadline.
 */
#include "platform/process_wait.h"

#include <QDeadlineTimer>
#include <QProcess>

#include "fat32/stop_request.h"

namespace platform {

namespace {

// The wait after the kill is limited to five seconds, so a process that will not die cannot hold
// the caller.
void kill_and_reap(QProcess& process) {
    process.kill();
    process.waitForFinished(5000);
}

}  // namespace

bool wait_for_end(QProcess& process, int timeout_seconds) {
    const QDeadlineTimer deadline = timeout_seconds > 0
                                        ? QDeadlineTimer(qint64(timeout_seconds) * 1000)
                                        : QDeadlineTimer(QDeadlineTimer::Forever);
    for (;;) {
        const qint64 left = deadline.remainingTime();
        // An unlimited deadline reports -1 and gets full slices; 250 ms left gives slices of about
        // 100, 100 and 50.
        const int step = left < 0 ? 100 : int(qMin<qint64>(100, left));
        // waitForFinished also returns false for a process that has already ended, hence the state
        // test.
        if (process.waitForFinished(step) || process.state() == QProcess::NotRunning) {
            return true;
        }
        if (fat32::stop_requested()) {
            kill_and_reap(process);
            throw fat32::StopRequested();
        }
        if (deadline.hasExpired()) {
            kill_and_reap(process);
            return false;
        }
    }
}

}  // namespace platform
