#pragma once

#include <QJsonArray>
#include <QList>
#include <QPair>
#include <QString>
#include <optional>

#include "platform/ps_result.h"

namespace platform {
class Backend;
}

// The Repair page's judgement of a USB disk that the system sees but does not show, and the
// texts of the repairs' answers. Widget-free.
namespace engine {

inline constexpr int kRepairScriptTimeoutSeconds = 30;

// Runs the diagnosis and reads it (on a worker): the DiskDiagnosis objects, a single object
// as a list of one, nothing as an empty list. Throws platform::Error with the trimmed error
// text, or "تعذر قراءة معلومات USB." when that is empty or the output is not JSON.
QJsonArray read_disk_diagnosis(platform::Backend& backend);

// The table rows, the result line and the recommended action ("online", "readonly",
// "letter", "testdisk", or none) for the first disk of a diagnosis.
struct RepairVerdict {
    QList<QPair<QString, QString>> rows;
    QString recommend_text;  // the whole text of the result label
    std::optional<QString> action;
};
RepairVerdict judge_diagnosis(const QJsonArray& disks);

// A Windows basic data partition: GptType (braces removed, lower case) is the basic data
// GUID, or Type (lower case) is "basic" or "ifs".
bool is_basic_data_partition(const QString& type, const QString& gpt_type);

// The warning for a failed drive-letter run, from the first marker found in its error text.
QString drive_letter_failure_text(const QString& err);

// What a borrowed repair reports: its log line, status and box text.
struct OpReport {
    QString log_line;
    QString status;
    QString box_text;
};
OpReport op_report(const QString& name, const platform::PsResult& r);

}  // namespace engine
