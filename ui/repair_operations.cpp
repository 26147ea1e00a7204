// The Repair page: the diagnosis of the chosen USB disk with its recommended action, the
// drive letter, online and read-only, each on that disk.
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QTimer>
#include <exception>

#include "engine/disk_verification.h"
#include "engine/repair_diagnosis.h"
#include "platform/backend.h"
#include "platform/error.h"
#include "ui/page_host.h"
#include "ui/repair_page.h"
#include "ui/user_dialogs.h"

namespace ui {

// Diagnosis has two halves: a worker reads the disks, then repair_diagnose_done gets the list and
// fills the page. The action button goes off first, so an action recommended by an earlier reading
// cannot be started while a new one is pending.
void RepairPage::repair_diagnose() {
    repair_recommend_->setText(QStringLiteral("جاري التشخيص..."));
    repair_auto_btn_->setEnabled(false);
    // The worker captures this plain pointer by value and touches no widget; the backend has to
    // outlive the run.
    platform::Backend* machine = &host_.backend();
    host_.run_worker(
        [machine]() { return QVariant::fromValue(engine::read_usb_disks(*machine)); },
        [this](const QVariant& disks) { repair_diagnose_done(disks.value<platform::DiskList>()); });
}

void RepairPage::repair_diagnose_done(const platform::DiskList& disks) {
    // The person's choice stays while that disk is still there; else the selected volume's.
    std::optional<int> preferred = window_.selected_disk_number();
    // On the first diagnosis the combo is still empty and its index is -1, so the selected
    // volume's disk stays the preference.
    if (repair_disk_combo_ != nullptr && repair_disk_combo_->currentIndex() >= 0 &&
        !repair_disks_.isEmpty()) {
        preferred = repair_disk_combo_->currentData().toInt();
    }
    repair_disks_ = disks;
    // The preference is a disk number, not a row, because rows shift between readings: with disks
    // 2 and 3 listed, disk 3 is row 1, and once disk 2 is unplugged it is row 0.
    const std::optional<int> chosen = engine::repair_disk_index(disks, preferred);
    if (repair_disk_combo_ != nullptr) {
        // Clearing and refilling changes the current index several times; with signals blocked no
        // listener sees those half-filled states, and the single refresh is the explicit call at
        // the end.
        const QSignalBlocker quiet(repair_disk_combo_);
        repair_disk_combo_->clear();
        for (const platform::DiskRecord& d : disks) {
            // The disk number travels as item data; repair_disk_number and the next diagnosis read
            // it back from there.
            repair_disk_combo_->addItem(engine::disk_choice_text(d), d.number);
        }
        // With no disk to choose the index becomes -1, which the readers of the combo treat as no
        // choice.
        repair_disk_combo_->setCurrentIndex(chosen.value_or(-1));
    }
    repair_show_chosen_disk();
}

void RepairPage::repair_show_chosen_disk() {
    repair_diag_table_->setRowCount(0);
    recommended_.reset();
    std::optional<platform::DiskRecord> disk;
    // Rows of the combo and entries of repair_disks_ share one order, so the index serves both. An
    // index outside the list leaves the disk empty, and judge_disk still supplies the rows and the
    // text for that case.
    const int index = repair_disk_combo_ != nullptr ? repair_disk_combo_->currentIndex() : 0;
    if (index >= 0 && index < repair_disks_.size()) {
        disk = repair_disks_.at(index);
    }
    // The cells keep the device's raw text; the table draws every cell isolated.
    const engine::RepairVerdict verdict =
        engine::judge_disk(disk, engine::system_texts(host_.backend()));
    fill_repair_diag(verdict.rows);
    recommended_ = verdict.action;
    repair_recommend_->setText(verdict.recommend_text);
    // The button is enabled exactly when there is an action, so a verdict without one cannot be
    // run.
    repair_auto_btn_->setEnabled(recommended_.has_value());
}

std::optional<int> RepairPage::repair_disk_number() {
    if (repair_disk_combo_ != nullptr && repair_disk_combo_->currentIndex() >= 0) {
        return repair_disk_combo_->currentData().toInt();
    }
    return window_.selected_disk_number();
}

void RepairPage::fill_repair_diag(const QList<QPair<QString, QString>>& rows) {
    // The rows must exist before the cells are set, since QTableWidget ignores items outside its
    // row range. The table owns the items it is given.
    repair_diag_table_->setRowCount(static_cast<int>(rows.size()));
    for (int i = 0; i < rows.size(); ++i) {
        repair_diag_table_->setItem(i, 0, new QTableWidgetItem(rows[i].first));
        repair_diag_table_->setItem(i, 1, new QTableWidgetItem(rows[i].second));
    }
}

void RepairPage::repair_apply_recommended() {
    if (!recommended_) {
        return;
    }
    // The first three actions go through the same methods as the manual repair buttons, so they
    // get the same disk check and the same reports.
    switch (*recommended_) {
        case engine::RepairAction::Online:
            make_online();
            break;
        case engine::RepairAction::ReadOnly:
            clear_readonly();
            break;
        case engine::RepairAction::Letter:
            assign_drive_letter();
            break;
        case engine::RepairAction::TestDisk:
            window_.launch_testdisk();
            break;
    }
}

namespace {

using DiskChange = platform::DiskOutcome (platform::Backend::*)(const platform::DiskIdentity&, int);

// The disk the Repair page names, read now and tested, then the change on a worker with its
// completion; a disk that fails the test is only warned about.
void change_chosen_disk(PageHost& window, std::optional<int> number, DiskChange change,
                        const std::function<void(const platform::DiskOutcome&)>& done) {
    // The check runs on the calling thread before any worker starts; when it throws, the user gets
    // the error text and neither the change nor its completion runs.
    platform::DiskRecord disk;
    try {
        disk = engine::verify_usb_disk(window.backend(), number);
    } catch (const std::exception& e) {
        window.warn(platform::error_text(e));
        return;
    }
    platform::Backend* machine = &window.backend();
    // The change receives the identity just read rather than the bare number, and the worker holds
    // its own copy because this function returns before the run ends.
    const platform::DiskIdentity identity = disk.identity();
    window.run_worker(
        [machine, identity, change]() {
            // The change is a pointer to a Backend member, so one path serves the drive letter,
            // online and read-only repairs.
            return QVariant::fromValue(
                (machine->*change)(identity, engine::kRepairScriptTimeoutSeconds));
        },
        [done](const QVariant& result) { done(result.value<platform::DiskOutcome>()); });
}

}  // namespace

void RepairPage::assign_drive_letter() {
    change_chosen_disk(host_, repair_disk_number(), &platform::Backend::assign_drive_letter,
                       [this](const platform::DiskOutcome& o) { assign_drive_letter_done(o); });
}

void RepairPage::assign_drive_letter_done(const platform::DiskOutcome& outcome) {
    if (!outcome.ok()) {
        // The technical text goes only to the log, cut to 800 characters; the warning is worded
        // separately for the running system.
        if (!outcome.technical.isEmpty()) {
            host_.log(QStringLiteral("إعطاء حرف قرص: ") + outcome.technical.left(800));
        }
        host_.warn(
            engine::drive_letter_failure_text(outcome, engine::system_texts(host_.backend())));
        return;
    }
    const QString out = outcome.output.trimmed();
    // On Linux the line names the mount folder, which holds the stick's label.
    host_.dialogs().information(host_.host(), QStringLiteral("إعطاء حرف قرص"),
                                out.isEmpty() ? QStringLiteral("تم إعطاء حرف قرص.") : out);
    // The volume refresh starts first and the new diagnosis 300 ms later. The host is the context
    // object of both timers, so neither fires once it is destroyed.
    QTimer::singleShot(600, host_.host(), [this]() { window_.refresh_usb(); });
    QTimer::singleShot(900, host_.host(), [this]() { repair_diagnose(); });
}

void RepairPage::make_online() {
    const QString name = QStringLiteral("جعل Online");
    change_chosen_disk(host_, repair_disk_number(), &platform::Backend::set_disk_online,
                       [this, name](const platform::DiskOutcome& o) { op_result(name, o); });
}

void RepairPage::clear_readonly() {
    const QString name = QStringLiteral("إزالة Read Only");
    change_chosen_disk(host_, repair_disk_number(), &platform::Backend::clear_disk_read_only,
                       [this, name](const platform::DiskOutcome& o) { op_result(name, o); });
}

// Shared completion of the online and read-only repairs: one report supplies the log line, the
// status and the box text. Unlike the drive letter's completion, it starts no refresh or new
// diagnosis.
void RepairPage::op_result(const QString& name, const platform::DiskOutcome& outcome) {
    const engine::OpReport report =
        engine::op_report(name, outcome, engine::system_texts(host_.backend()));
    host_.log(report.log_line);
    host_.set_status(report.status);
    // A repair that failed is a warning, not news.
    if (outcome.ok()) {
        host_.dialogs().information(host_.host(), name, report.box_text);
    } else {
        host_.dialogs().warning(host_.host(), name, report.box_text);
    }
}

}  // namespace ui
