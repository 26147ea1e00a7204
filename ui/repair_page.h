#pragma once

#include <QList>
#include <QPair>
#include <QScrollArea>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include "engine/repair_diagnosis.h"
#include "platform/disk_outcome.h"
#include "platform/disk_record.h"
#include "platform/format_request.h"

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;

namespace ui {

class PageHost;

// Page 4: the diagnosis of a chosen USB disk with its recommended action, the drive letter,
// online and read-only repairs on that disk, and the formats and secure erase of the
// selected volume's own disk. A scrolled page.
class RepairPage : public QScrollArea {
  public:
    // What the page needs of the window beyond PageHost.
    struct Window {
        // The selected volume's own disk, as the enumeration recorded it.
        std::function<std::optional<int>()> selected_disk_number;
        std::function<void()> refresh_usb;
        std::function<void()> launch_testdisk;
        std::function<void()> open_diskmgmt;
        // The window's flag that keeps the formats and the erase apart.
        bool* format_busy = nullptr;
    };

    RepairPage(PageHost& host, Window window, QWidget* parent = nullptr);

    // Diagnosis and repairs, on the disk of the page's choice (repair_disk_combo,
    // preselected from the selected volume's disk).
    void repair_diagnose();
    void repair_diagnose_done(const platform::DiskList& disks);
    void repair_apply_recommended();
    // Shows the verdict on the disk chosen now, from the last diagnosis.
    void repair_show_chosen_disk();
    // The disk the repairs act on: the choice, else the selected volume's disk.
    std::optional<int> repair_disk_number();
    // The action of the last diagnosis on the chosen disk; none.
    std::optional<engine::RepairAction> recommended() const { return recommended_; }
    void assign_drive_letter();
    void assign_drive_letter_done(const platform::DiskOutcome& outcome);
    void make_online();
    void clear_readonly();
    void op_result(const QString& name, const platform::DiskOutcome& outcome);

    // The three buttons of the format group: the selected volume's own disk, named by
    // number, model, size, serial and volumes, a confirmation, and the run on a worker.
    void quick_format_usb() { start_format(platform::FormatMode::Quick); }
    void full_format_usb() { start_format(platform::FormatMode::Full); }
    void secure_erase_usb() { start_format(platform::FormatMode::Secure); }
    void start_format(platform::FormatMode mode);
    void set_format_busy(bool busy);
    // Worker function: the run of mode on the confirmed disk, which checks right before its
    // first write that it is still a safe USB disk with that identity.
    platform::DiskOutcome run_format(const platform::DiskIdentity& target,
                                     platform::FormatMode mode, const platform::FormatWatch& watch);
    void format_done(const QString& title, const platform::DiskOutcome& outcome);
    // Stops a running full format or erase where the system allows it (Linux).
    void cancel_format();

  private:
    void fill_repair_diag(const QList<QPair<QString, QString>>& rows);
    // The bar and stop button of a run that reports progress, under the format buttons;
    // hidden until one runs.
    void add_format_progress(QWidget* group);
    void end_format_progress();

    PageHost& host_;
    Window window_;
    std::optional<engine::RepairAction> recommended_;
    // The disks of the last diagnosis, in the order of the choice.
    platform::DiskList repair_disks_;
    QComboBox* repair_disk_combo_ = nullptr;
    QPushButton* repair_detect_btn_ = nullptr;
    QPushButton* repair_auto_btn_ = nullptr;
    QTableWidget* repair_diag_table_ = nullptr;
    QLabel* repair_recommend_ = nullptr;
    QPushButton* quick_format_btn_ = nullptr;
    QPushButton* full_format_btn_ = nullptr;
    QPushButton* secure_erase_btn_ = nullptr;
    QProgressBar* format_progress_ = nullptr;
    QPushButton* format_cancel_btn_ = nullptr;
    // The stop request of the run under way.
    std::shared_ptr<std::atomic<bool>> format_cancel_;
};

}  // namespace ui
