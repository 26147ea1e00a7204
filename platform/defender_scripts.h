#pragma once

#include <QString>

// The Microsoft Defender commands of the Scan page. Every value goes through ps_quote. Each
// runs under Stop and names a failure's kind on standard error (error_kind_trap).
namespace platform::scripts {

// The quick scan of the computer.
QString defender_quick_script();

// The custom scan of one folder, such as a volume root "E:\".
QString defender_custom_script(const QString& path);

// What Defender detected from since_utc on (ISO 8601 in UTC, "2024-05-01T14:07:00Z"), one
// object per detected resource: {"Path": the file, "Name": the threat's name}.
QString defender_detections_script(const QString& since_utc);

}  // namespace platform::scripts
