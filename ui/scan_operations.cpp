/*
 * Runs two kinds of scan for the scan page, a search for suspicious files and shortcut patterns
 * and a run of the system's malware scanner, and shows their results. Both check their
 * preconditions first, do the slow part on a worker, and fill tables, status and log in the
 * completion. The scanner's findings go to a table of their own, apart from the file search. A
 * counter of running scanner jobs decides whether a failed run may reset the progress bar.
 */
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QTableWidget>

#include "engine/malware_scan_outcome.h"
#include "engine/repair_diagnosis.h"
#include "engine/shortcut_pattern.h"
#include "engine/size_text.h"
#include "engine/suspicious_files.h"
#include "platform/backend.h"
#include "ui/display_text.h"
#include "ui/language_tables.h"
#include "ui/page_host.h"
#include "ui/scan_page.h"

namespace ui {

namespace {

// Upper limit, in characters, for the scanner's error output copied into one log line.
constexpr int kErrorChars = 300;

// What the file scan hands back to the window.
struct SuspiciousScan {
    // Both lists come from the same worker run, so the table and the counts in the log describe
    // one pass over the volume.
    QList<engine::SuspiciousFile> files;
    QList<engine::ShortcutPattern> patterns;
};

// A result cell's fixed text in the language the table is filled in; the switch leaves
// result tables as they are.
QString cell_text(const QString& ui_lang, const QString& arabic) {
    // The Arabic text is itself the lookup key, and a missing translation falls back to it, so a
    // cell is never left blank for lack of an entry.
    if (ui_lang == QLatin1String("en")) {
        return language_tables().result_cells.value(arabic, arabic);
    }
    return arabic;
}

// A scan-failure text in the window's language.
QString failure_text(const QString& ui_lang, const QString& arabic) {
    // The lookup must come before arg(): the keys contain the placeholder %1, and a text with the
    // scanner's name already filled in would match no entry.
    if (ui_lang == QLatin1String("en")) {
        return language_tables().scan_failures.value(arabic, arabic);
    }
    return arabic;
}

// Why a malware scan or its listing did not complete, in the window's language; the
// scanner's own words go to the log. Linux texts never name Windows.
QString failure_reason(engine::ScanFailure failure, engine::SystemTexts texts,
                       const QString& scanner, const QString& ui_lang) {
    // None gives an empty string, which callers read as nothing to report. Failed leaves the
    // switch for the general text at the end, which also catches a value outside the named kinds.
    switch (failure) {
        case engine::ScanFailure::None:
            return QString();
        case engine::ScanFailure::Unavailable:
            return failure_text(ui_lang, QStringLiteral("%1 غير متاح أو متوقف على هذا الجهاز."))
                .arg(scanner);
        case engine::ScanFailure::Permission:
            return failure_text(
                ui_lang,
                texts == engine::SystemTexts::Linux
                    ? QStringLiteral(
                          "رُفض الطلب: أعد تشغيل البرنامج بصلاحيات المسؤول ثم جرّب مرة أخرى.")
                    : QStringLiteral(
                          "رفض Windows الطلب: أعد تشغيل البرنامج كمسؤول ثم جرّب مرة أخرى."));
        case engine::ScanFailure::Failed:
            break;
    }
    return failure_text(ui_lang, QStringLiteral("أبلغ %1 عن خطأ؛ التفاصيل في السجل.")).arg(scanner);
}

}  // namespace

}  // namespace ui

// The macro has to stand at global scope with the type already complete, which is why the
// namespace is closed and reopened around it. QVariant needs it to carry the scan from the worker
// to the completion.
Q_DECLARE_METATYPE(ui::SuspiciousScan)

namespace ui {

void ScanPage::scan_suspicious() {
    const QString root = host_.root_path();
    if (root.isEmpty() || !QFileInfo::exists(root)) {
        host_.warn(QStringLiteral("لا يوجد USB."));
        return;
    }
    // The worker captures only its own copy of the root, so a selection changed during the scan
    // does not alter what is searched.
    host_.run_worker(
        [root]() {
            return QVariant::fromValue(SuspiciousScan{engine::list_suspicious_files(root),
                                                      engine::find_shortcut_patterns(root)});
        },
        [this](const QVariant& value) {
            const auto scan = value.value<SuspiciousScan>();
            QList<QStringList> rows;
            // One row per file and one per pattern: 5 files and 2 patterns reserve 7 rows.
            rows.reserve(scan.files.size() + scan.patterns.size());
            for (const engine::SuspiciousFile& file : scan.files) {
                rows.append(
                    {file.extension, clean_display_text(file.path), engine::fmt_size(file.size)});
            }
            // Looked up once in the completion, so the text follows the language in use when the
            // table is filled, not when the scan began.
            const QString pattern_type =
                cell_text(host_.language(), QStringLiteral("نمط اختصار مريب"));
            for (const engine::ShortcutPattern& pattern : scan.patterns) {
                // Patterns share the three columns of the files: the type text replaces the
                // extension, the decoy the path, and the hidden folder the size.
                rows.append({pattern_type, clean_display_text(pattern.decoy),
                             clean_display_text(pattern.hidden_folder)});
            }
            host_.fill(scan_table_, rows);
            // This count covers files only; patterns get their own line, and only when there are
            // some.
            host_.log(QStringLiteral("ملفات تنفيذية/اختصارات: ") +
                      QString::number(scan.files.size()));
            if (!scan.patterns.isEmpty()) {
                host_.log(QStringLiteral("أنماط اختصار مريبة: ") +
                          QString::number(scan.patterns.size()));
            }
        });
}

// A quick scan carries an empty path, so unlike the custom one it needs no selected volume.
void ScanPage::defender_quick() {
    run_defender(platform::MalwareScan{platform::MalwareScan::Kind::Quick, QString()},
                 QStringLiteral("فحص %1 السريع").arg(host_.backend().malware_scanner_name()));
}

void ScanPage::defender_custom() {
    const QString root = host_.root_path();
    if (root.isEmpty()) {
        host_.warn(QStringLiteral("اختر USB."));
        return;
    }
    run_defender(platform::MalwareScan{platform::MalwareScan::Kind::Custom, root},
                 QStringLiteral("فحص %1 على USB").arg(host_.backend().malware_scanner_name()));
}

void ScanPage::run_defender(const platform::MalwareScan& scan, const QString& label) {
    // A scanner that is missing, or has nothing to scan with, is a warning, not a failed run.
    const QString problem = host_.backend().malware_scanner_problem();
    if (!problem.isEmpty()) {
        host_.warn(problem);
        return;
    }
    // Counted only after the checks passed, so an early return leaves nothing to undo; each of the
    // two completions below takes one off.
    ++defender_running_;
    // A range of 0 to 0 makes a QProgressBar show a busy animation, as the scan reports no
    // percentage.
    scan_progress_->setRange(0, 0);
    host_.set_status(label + QChar(0x2026));
    platform::Backend* machine = &host_.backend();
    const int timeout = defender_timeout_seconds_;
    host_.run_worker(
        [machine, scan, timeout]() {
            return QVariant::fromValue(engine::run_malware_scan(*machine, scan, timeout));
        },
        [this, label](const QVariant& value) {
            --defender_running_;
            defender_done(value.value<engine::MalwareScanOutcome>(), label);
        },
        [this]() {
            // A run that failed leaves the bar busy only while another one still runs.
            if (--defender_running_ == 0) {
                scan_progress_->setRange(0, 100);
                scan_progress_->setValue(0);
            }
        });
}

void ScanPage::show_status(const QString& msg) {
    scan_status_->setText(msg);
}

void ScanPage::defender_done(const engine::MalwareScanOutcome& outcome, const QString& label) {
    // The range has to be restored before the value: in the busy range of 0 to 0, a value of 100
    // would be out of range and ignored.
    scan_progress_->setRange(0, 100);
    scan_progress_->setValue(100);
    // Only the exit code decides completion. A run that ended with another code can still have
    // detections, and those are counted and listed below.
    const bool completed = outcome.result.exit_code == 0;
    const QString count = QString::number(outcome.detections.size());
    // With exit code 0 and two detections the status is the completed prefix, the label and a
    // count of 2; another exit code changes the prefix and adds the reason after a dash.
    QString status = (completed ? QStringLiteral("اكتمل ") : QStringLiteral("تعذر إكمال ")) + label;
    if (!outcome.detections.isEmpty()) {
        status += QStringLiteral(" | التهديدات: ") + count;
    }
    // The reason follows the status so that a refusal says what to do about it.
    const engine::SystemTexts texts = engine::system_texts(host_.backend());
    const QString scanner = host_.backend().malware_scanner_name();
    QString reason;
    if (!completed) {
        reason = failure_reason(outcome.failure, texts, scanner, host_.language());
    } else if (!outcome.detections_error.isEmpty()) {
        // Unreadable JSON is a listing failure of no named kind.
        const engine::ScanFailure kind = outcome.detections_failure == engine::ScanFailure::None
                                             ? engine::ScanFailure::Failed
                                             : outcome.detections_failure;
        // The two-argument arg() fills both places in one pass, so a percent sign followed by a
        // digit in the inserted reason is not taken for another placeholder.
        reason = failure_text(host_.language(), QStringLiteral("تعذرت قراءة ما وجده %1: %2"))
                     .arg(scanner, failure_reason(kind, texts, scanner, host_.language()));
    }
    if (!reason.isEmpty()) {
        status += QStringLiteral(" — ") + reason;
    }
    // A scan that neither completed nor found anything leaves the earlier findings on display,
    // since it brought no newer result.
    if (completed || !outcome.detections.isEmpty()) {
        // The scanner's findings in their own list, never touched: nothing is deleted or
        // moved, and the file scan's rows stay until the next file scan.
        QList<QStringList> rows;
        rows.reserve(outcome.detections.size());
        for (const engine::ThreatDetection& detection : outcome.detections) {
            rows.append({clean_display_text(detection.path), clean_display_text(detection.name)});
        }
        host_.fill(scan_threats_, rows);
        // The findings table is shown only when it has rows, so a completed scan with no
        // detections hides it.
        scan_threats_->setVisible(!rows.isEmpty());
    }
    host_.set_status(status);
    host_.log(label + QStringLiteral(": rc=") + QString::number(outcome.result.exit_code) +
              QLatin1Char(' ') + outcome.result.err.left(kErrorChars));
    if (completed || !outcome.detections.isEmpty()) {
        host_.log(QStringLiteral("التهديدات في ") + label + QStringLiteral(": ") + count);
    }
    // The raw listing error is logged even when the status gives the scan's own failure as the
    // reason.
    if (!outcome.detections_error.isEmpty()) {
        host_.log(QStringLiteral("تعذرت قراءة نتائج ") + label + QStringLiteral(": ") +
                  outcome.detections_error);
    }
    if (!reason.isEmpty()) {
        host_.log(label + QStringLiteral(": ") + reason);
    }
}

}  // namespace ui
