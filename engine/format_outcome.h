#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <optional>

#include "engine/error.h"
#include "platform/format_request.h"

// Quick format, full format and secure erase apart from the window: the modes with their
// texts and time-outs, reading the target disk, and the message a failed run ends with.
namespace engine {

struct FormatMode {
    QString code;            // "quick", "full", "secure"
    QString confirm_title;   // of the confirmation box
    QString running_status;  // status text while it runs
    QString title;           // the operation's title in its messages
    int timeout_seconds = 0;
    bool typed_word = false;  // secure erase also asks for "ZELM"
};

// The mode of a code; anything but "full" and "secure" is quick.
const FormatMode& format_mode(const QString& code);

// The confirmation text of a mode for disk n.
QString format_confirmation_text(const QString& code, int disk_number);

// The disk a format would wipe, as the backend's format_target prints it.
struct FormatTarget {
    struct Volume {
        QString drive;  // "E:" or a mount point
        QString label;
        QString file_system;
    };
    int number = -1;
    platform::DiskIdentity identity;
    QString bus_type;
    bool is_boot = false;
    bool is_system = false;
    QList<Volume> volumes;
};

// The target from the backend's answer; throws Error with the answer's reason when the
// disk cannot be read.
FormatTarget read_format_target(const PsResult& result);

// The standard error when it is not empty, else the standard output, trimmed.
QString format_technical_text(const PsResult& result);

// Whether the run was stopped from the window (marker CANCELLED).
bool format_was_cancelled(const QString& technical);

// The warning for a failed run: the first row of the failure table whose phrase the
// lower-cased technical text holds. Linux's own phrases sit in the rows of their Windows
// counterparts.
QString format_failure_message(const QString& technical, const QString& title);

// What the person is told after cancelling.
QString format_cancelled_message(const QString& title);

// The result of a run, as it travels from the worker to the window.
struct FormatRun {
    PsResult result;
};

// The status line of a run that reports progress: bytes done of total, speed, time left.
QString format_progress_text(const QString& running_status, qint64 done, qint64 total,
                             double seconds);

}  // namespace engine

Q_DECLARE_METATYPE(engine::FormatRun)
