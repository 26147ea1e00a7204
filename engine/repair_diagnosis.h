#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <optional>

#include "platform/disk_outcome.h"
#include "platform/disk_record.h"

namespace platform {
class Backend;
}

// The Repair page's judgement of a USB disk that the system sees but does not show, and the
// texts of the repairs' answers. Widget-free.
namespace engine {

inline constexpr int kRepairScriptTimeoutSeconds = 30;

enum class RepairAction { Online, ReadOnly, Letter, TestDisk };

// Which system's words the messages use: Linux never names Windows or its tools.
enum class SystemTexts { Windows, Linux };
SystemTexts system_texts(const platform::Backend& backend);

// Every USB disk the system sees (on a worker). Throws platform::Error with the system's
// reason, or "تعذر قراءة معلومات USB." when there is none.
platform::DiskList read_usb_disks(platform::Backend& backend);

// The table rows, the result line and the recommended action for one disk; no disk gives
// the "not seen" rows.
struct RepairVerdict {
    QList<QPair<QString, QString>> rows;
    QString recommend_text;  // the whole text of the result label
    std::optional<RepairAction> action;
};
// Linux words name the system and the file manager, never Windows, Explorer or Device
// Manager.
RepairVerdict judge_disk(const std::optional<platform::DiskRecord>& disk,
                         SystemTexts texts = SystemTexts::Windows);

// The disk the Repair page works on: the one numbered preferred when listed, else the first.
std::optional<int> repair_disk_index(const platform::DiskList& disks, std::optional<int> preferred);

// How the Repair page's choice names a disk: "Disk 2 — SanDisk Cruzer Blade — 14.9 GB".
QString disk_choice_text(const platform::DiskRecord& disk);

// The warning for a failed drive-letter run.
QString drive_letter_failure_text(const platform::DiskOutcome& outcome, SystemTexts texts);

// "يحتاج البرنامج صلاحيات المسؤول..." for an access refusal, in the system's words.
QString permission_text(SystemTexts texts);

// What a repair of the disk (online, read-only) reports: its log line, status and box text.
struct OpReport {
    QString log_line;
    QString status;
    QString box_text;
};
OpReport op_report(const QString& name, const platform::DiskOutcome& outcome, SystemTexts texts);

}  // namespace engine
