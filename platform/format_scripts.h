#pragma once

#include <QString>
#include <QStringList>

#include "platform/format_request.h"

// The DiskPart command lists and the PowerShell texts of formatting and secure erase.
// Values reach the scripts only through ps_quote or as formatted integers.
namespace platform::scripts {

// The nine DiskPart commands of a mode.
QStringList diskpart_commands(int disk_number, FormatMode mode);

// The exact bytes DiskPart reads: the commands one per line, no empty line; ASCII with CR LF
// line ends.
QByteArray diskpart_script_bytes(int disk_number, FormatMode mode);

// The wrapper: checks that the target is still a safe USB disk with its number, size and
// serial number (SAFETY otherwise, before anything is written), writes the command
// list to %TEMP%\zelm_diskpart_<GUID>.txt, runs diskpart.exe /s on it and throws
// DISKPART_EXIT_<code> (any exit code but 0) or DISKPART_ERROR (exit code 0, but a message
// that means a command failed) with DiskPart's whole output. The file is removed whatever the
// outcome.
QString diskpart_format_script(const DiskIdentity& target, FormatMode mode);

}  // namespace platform::scripts
