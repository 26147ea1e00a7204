#pragma once

#include <QString>

#include "platform/ps_result.h"

// The two PowerShell runners. Both return the exit code and both output streams decoded as
// UTF-8 (invalid bytes become U+FFFD) with LF line ends; a non-zero exit code is a result.
// A time-out or a start failure throws platform::Error.

namespace engine_v220 {

// The PowerShell program for every operation but the enumeration: Windows PowerShell in the
// Windows folder (platform::windows_folder), else powershell.exe / powershell on PATH.
QString ps_exe();

// Untrimmed output; default time-out 60 s.
platform::PsResult run_ps(const QString& script, int timeout_seconds = 60);

}  // namespace engine_v220

namespace legacy_engine {

// The PowerShell program for the enumeration; throws platform::Error when there is none.
QString find_powershell();

// Trimmed output; default time-out 120 s.
platform::PsResult run_ps(const QString& script, int timeout_seconds = 120);

}  // namespace legacy_engine

namespace platform {

// Runs program with arguments (never through a shell) and waits up to timeout_seconds.
// Output is decoded and its line ends normalised. Throws platform::Error on start failure
// or time-out (the child is killed). timeout_label names the program in the time-out text.
PsResult run_process(const QString& program, const QStringList& arguments, int timeout_seconds,
                     const QString& timeout_label);

// UTF-8 with replacement, CR LF and lone CR turned into LF.
QString decode_output(const QByteArray& bytes);

// The line both runners put before every script: PowerShell writes its output and reads the
// output of the programs it starts as UTF-8 (without a byte order mark), and pipes UTF-8 to
// them, whatever the console's code page (720 on an Arabic Windows, where the output read as
// UTF-8 would otherwise lose every character outside ASCII).
QString utf8_output_preamble();

}  // namespace platform
