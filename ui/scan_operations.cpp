#include <QFileInfo>
#include <QProgressBar>
#include <QTableWidget>

#include "engine/malware_scan_outcome.h"
#include "engine/shortcut_pattern.h"
#include "engine/size_text.h"
#include "engine/suspicious_files.h"
#include "platform/backend.h"
#include "ui/display_text.h"
#include "ui/engine_v220.h"
#include "ui/language_tables.h"

namespace ui {

namespace {

constexpr int kErrorChars = 300;

// What the file scan hands back to the window.
struct SuspiciousScan {
    QList<engine::SuspiciousFile> files;
    QList<engine::ShortcutPattern> patterns;
};

// A result cell's fixed text in the language the table is filled in; the switch leaves
// result tables as they are.
QString cell_text(const QString& ui_lang, const QString& arabic) {
    if (ui_lang == QLatin1String("en")) {
        return language_tables().result_cells.value(arabic, arabic);
    }
    return arabic;
}

}  // namespace

}  // namespace ui

Q_DECLARE_METATYPE(ui::SuspiciousScan)

namespace ui {

void EngineV220::scan_suspicious() {
    const QString root = root_path();
    if (root.isEmpty() || !QFileInfo::exists(root)) {
        warn(QStringLiteral("لا يوجد USB."));
        return;
    }
    run_worker(
        [root]() {
            return QVariant::fromValue(SuspiciousScan{engine::list_suspicious_files(root),
                                                      engine::find_shortcut_patterns(root)});
        },
        [this](const QVariant& value) {
            const auto scan = value.value<SuspiciousScan>();
            QList<QStringList> rows;
            rows.reserve(scan.files.size() + scan.patterns.size());
            for (const engine::SuspiciousFile& file : scan.files) {
                rows.append({file.extension, isolated(file.path), engine::fmt_size(file.size)});
            }
            const QString pattern_type = cell_text(ui_lang, QStringLiteral("نمط اختصار مريب"));
            for (const engine::ShortcutPattern& pattern : scan.patterns) {
                rows.append(
                    {pattern_type, isolated(pattern.decoy), isolated(pattern.hidden_folder)});
            }
            fill(scan_table, rows);
            log(QStringLiteral("ملفات تنفيذية/اختصارات: ") + QString::number(scan.files.size()));
            if (!scan.patterns.isEmpty()) {
                log(QStringLiteral("أنماط اختصار مريبة: ") + QString::number(scan.patterns.size()));
            }
        });
}

void EngineV220::defender_quick() {
    run_defender(platform::MalwareScan{platform::MalwareScan::Kind::Quick, QString()},
                 QStringLiteral("فحص %1 السريع").arg(backend().malware_scanner_name()));
}

void EngineV220::defender_custom() {
    const QString root = root_path();
    if (root.isEmpty()) {
        warn(QStringLiteral("اختر USB."));
        return;
    }
    run_defender(platform::MalwareScan{platform::MalwareScan::Kind::Custom, root},
                 QStringLiteral("فحص %1 على USB").arg(backend().malware_scanner_name()));
}

void EngineV220::run_defender(const platform::MalwareScan& scan, const QString& label) {
    // A scanner that is missing, or has nothing to scan with, is a warning, not a failed run.
    const QString problem = backend().malware_scanner_problem();
    if (!problem.isEmpty()) {
        warn(problem);
        return;
    }
    ++defender_running_;
    scan_progress->setRange(0, 0);
    set_status(label + QChar(0x2026));
    platform::Backend* machine = &backend();
    const int timeout = defender_timeout_seconds;
    run_worker(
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
                scan_progress->setRange(0, 100);
                scan_progress->setValue(0);
            }
        });
}

void EngineV220::defender_done(const engine::MalwareScanOutcome& outcome, const QString& label) {
    scan_progress->setRange(0, 100);
    scan_progress->setValue(100);
    const bool completed = outcome.result.exit_code == 0;
    const QString count = QString::number(outcome.detections.size());
    QString status = (completed ? QStringLiteral("اكتمل ") : QStringLiteral("تعذر إكمال ")) + label;
    if (completed || !outcome.detections.isEmpty()) {
        status += QStringLiteral(" | التهديدات: ") + count;
        // The scanner's findings, listed and never touched: nothing is deleted or moved.
        const QString type = cell_text(ui_lang, QStringLiteral("تهديد"));
        QList<QStringList> rows;
        rows.reserve(outcome.detections.size());
        for (const engine::ThreatDetection& detection : outcome.detections) {
            rows.append({type, isolated(detection.path), isolated(detection.name)});
        }
        fill(scan_table, rows);
    }
    set_status(status);
    log(label + QStringLiteral(": rc=") + QString::number(outcome.result.exit_code) +
        QLatin1Char(' ') + outcome.result.err.left(kErrorChars));
    if (completed || !outcome.detections.isEmpty()) {
        log(QStringLiteral("التهديدات في ") + label + QStringLiteral(": ") + count);
    }
    if (!outcome.detections_error.isEmpty()) {
        log(QStringLiteral("تعذرت قراءة نتائج ") + label + QStringLiteral(": ") +
            outcome.detections_error);
    }
}

}  // namespace ui
