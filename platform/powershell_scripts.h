#pragma once

#include <QString>

// The PowerShell texts the program runs. Every value reaches a script only through
// ps_quote or as a formatted integer, so no value can become code.
namespace platform::scripts {

// A single-quoted PowerShell literal holding value exactly. PowerShell takes the
// apostrophe and the typographic quotes U+2018..U+201B all as single quotes, so each of
// them is doubled.
QString ps_quote(const QString& value);

// A pipeline stage for the end of a script that prints JSON: every character outside ASCII
// becomes a \uXXXX escape. The JSON means the same, and its bytes no longer depend on the
// code page in which Windows PowerShell 5.1 writes redirected output (the runners read
// UTF-8; model names, labels and paths are often not ASCII).
QString ascii_json_stage();

// The USB volumes as DriveRecord JSON: USB disks' lettered partitions first, then
// removable logical disks not yet listed; sorted by Drive, one record per Drive.
QString enumeration_script();

// The partition behind a drive letter ("E") as one PartitionInfo JSON object.
QString partition_lookup_script(const QString& letter);

// Asks Windows to start executable elevated, in working_dir.
QString start_process_elevated_command(const QString& executable, const QString& working_dir);

// The disk table shown in the PowerShell disk window.
QString disk_list_command();

}  // namespace platform::scripts
