// The Repair page: the diagnosis with its recommended action, the drive letter, and the
// two repairs borrowed from the operations layer (online, read-only).
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVariantList>
#include <exception>

#include "engine/disk_verification.h"
#include "engine/repair_diagnosis.h"
#include "platform/backend.h"
#include "platform/error.h"
#include "ui/engine_v220.h"
#include "ui/user_dialogs.h"

namespace ui {

namespace {

QVariant packed(const platform::PsResult& r) {
    return QVariantList{r.exit_code, r.out, r.err};
}

platform::PsResult unpacked(const QVariant& v) {
    const QVariantList l = v.toList();
    return l.size() == 3 ? platform::PsResult{l[0].toInt(), l[1].toString(), l[2].toString()}
                         : platform::PsResult{};
}

}  // namespace

void EngineV220::repair_diagnose() {
    repair_recommend->setText(QStringLiteral("جاري التشخيص..."));
    repair_auto_btn->setEnabled(false);
    platform::Backend* machine = &backend();
    run_worker([machine]() { return QVariant(engine::read_disk_diagnosis(*machine)); },
               [this](const QVariant& disks) { repair_diagnose_done(disks); });
}

void EngineV220::repair_diagnose_done(const QVariant& disks) {
    repair_diag_table->setRowCount(0);
    _repair_recommended.reset();
    // The cells keep the device's raw text; the table draws every cell isolated.
    const engine::RepairVerdict verdict = engine::judge_diagnosis(disks.toJsonArray());
    _fill_repair_diag(verdict.rows);
    _repair_recommended = verdict.action;
    repair_recommend->setText(verdict.recommend_text);
    repair_auto_btn->setEnabled(_repair_recommended.has_value());
}

void EngineV220::_fill_repair_diag(const QList<QPair<QString, QString>>& rows) {
    repair_diag_table->setRowCount(static_cast<int>(rows.size()));
    for (int i = 0; i < rows.size(); ++i) {
        repair_diag_table->setItem(i, 0, new QTableWidgetItem(rows[i].first));
        repair_diag_table->setItem(i, 1, new QTableWidgetItem(rows[i].second));
    }
}

void EngineV220::repair_apply_recommended() {
    if (!_repair_recommended) {
        return;
    }
    const QString& action = *_repair_recommended;
    if (action == QLatin1String("online")) {
        make_online();
    } else if (action == QLatin1String("readonly")) {
        clear_readonly();
    } else if (action == QLatin1String("letter")) {
        assign_drive_letter();
    } else if (action == QLatin1String("testdisk")) {
        launch_testdisk();
    }
}

void EngineV220::assign_drive_letter() {
    platform::Backend* machine = &backend();
    run_worker(
        [machine]() {
            return packed(machine->assign_drive_letter(engine::kRepairScriptTimeoutSeconds));
        },
        [this](const QVariant& result) { assign_drive_letter_done(result); });
}

void EngineV220::assign_drive_letter_done(const QVariant& result) {
    const platform::PsResult r = unpacked(result);
    if (r.exit_code != 0) {
        warn(engine::drive_letter_failure_text(r.err));
        return;
    }
    const QString out = r.out.trimmed();
    // On Linux the line names the mount folder, which holds the stick's label.
    dialogs().information(host(), QStringLiteral("إعطاء حرف قرص"),
                          out.isEmpty() ? QStringLiteral("تم إعطاء حرف قرص.") : out);
    QTimer::singleShot(600, host(), [this]() { refresh_usb(); });
    QTimer::singleShot(900, host(), [this]() { repair_diagnose(); });
}

namespace {

using SetDisk = platform::PsResult (platform::Backend::*)(int, const QString&, qint64, int);

}  // namespace

static void borrowed_repair(EngineV220& window, const QString& name, SetDisk request) {
    engine::VerifiedDisk disk;
    try {
        disk = engine::verify_usb_disk(window.backend(), window.current);
    } catch (const std::exception& e) {
        window.warn(platform::error_text(e));
        return;
    }
    platform::Backend* machine = &window.backend();
    window.run_worker(
        [machine, disk, request]() {
            return packed((machine->*request)(disk.number, disk.model, disk.size,
                                              engine::kRepairScriptTimeoutSeconds));
        },
        [&window, name](const QVariant& result) { window.op_result(name, unpacked(result)); });
}

void EngineV220::make_online() {
    borrowed_repair(*this, QStringLiteral("جعل Online"), &platform::Backend::set_disk_online);
}

void EngineV220::clear_readonly() {
    borrowed_repair(*this, QStringLiteral("إزالة Read Only"),
                    &platform::Backend::clear_disk_read_only);
}

void EngineV220::op_result(const QString& name, const platform::PsResult& r) {
    const engine::OpReport report = engine::op_report(name, r);
    log(report.log_line);
    set_status(report.status);
    dialogs().information(host(), name, report.box_text);
}

}  // namespace ui
