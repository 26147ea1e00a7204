#pragma once

#include <QString>
#include <QStringList>

#include "platform/ps_result.h"

namespace platform {

// Runs program with arguments (no shell) under LC_ALL=C, so that the output the program
// parses never depends on the user's language, and waits up to timeout_seconds (none when
// 0 or less). Output is decoded as UTF-8 with LF line ends. A start failure or a time-out
// (the child is killed) throws platform::Error naming the program.
platform::PsResult run_in_c_locale(const QString& program, const QStringList& arguments,
                                 int timeout_seconds);

}  // namespace platform
