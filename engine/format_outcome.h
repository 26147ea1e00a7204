#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <optional>

#include "engine/error.h"
#include "platform/disk_outcome.h"
#include "platform/format_request.h"

// Quick format, full format and secure erase apart from the window: the modes with their
// texts and time-outs, and the message a failed run ends with.
namespace engine {

enum class SystemTexts;

struct FormatModeInfo {
    platform::FormatMode mode = platform::FormatMode::Quick;
    QString confirm_title;   // of the confirmation box
    QString running_status;  // status text while it runs
    QString title;           // the operation's title in its messages
    int timeout_seconds = 0;
    bool typed_word = false;  // secure erase also asks for "ZELM"
};

const FormatModeInfo& format_mode(platform::FormatMode mode);

// The confirmation text of a mode for disk n.
QString format_confirmation_text(platform::FormatMode mode, int disk_number);

// The warning for a failed run, by its kind, in the system's words; a tool's failure names
// the operation and sends the person to the log.
QString format_failure_message(const platform::DiskOutcome& outcome, const QString& title,
                               SystemTexts texts);

// What the person is told after cancelling.
QString format_cancelled_message(const QString& title);

// The result of a run, as it travels from the worker to the window.
struct FormatRun {
    platform::DiskOutcome outcome;
};

// The status line of a run that reports progress: bytes done of total, speed, time left.
QString format_progress_text(const QString& running_status, qint64 done, qint64 total,
                             double seconds);

}  // namespace engine

Q_DECLARE_METATYPE(engine::FormatRun)
