#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "engine/drive_record.h"
#include "engine/malware_scan_outcome.h"
#include "engine/repair_diagnosis.h"
#include "platform/disk_outcome.h"
#include "platform/disk_record.h"
#include "platform/format_request.h"
#include "platform/ps_result.h"
#include "ui/page_host.h"
#include "ui/table_rows.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QWidget;

namespace engine {
class Worker;
struct ExplorerRow;
struct SourcePath;
}  // namespace engine
namespace platform {
class Backend;
}

namespace ui {

class FilesPage;
class RecoveryPage;
class RepairPage;
class ScanPage;
class ToolsPage;
class UserDialogs;

// The operations the window shares: the named operations of every page, each handing over
// to the page that owns its widgets and state, the window state, background work, and the
// operations several pages share (disk safety, the disk image). The window supplies the
// helpers and makes the pages.
class EngineV220 : public PageHost {
  public:
    EngineV220(std::shared_ptr<platform::Backend> backend, std::shared_ptr<UserDialogs> dialogs);
    virtual ~EngineV220();
    EngineV220(const EngineV220&) = delete;
    EngineV220& operator=(const EngineV220&) = delete;

    // Window helpers, provided by the main window.
    virtual void set_status(const QString& msg) = 0;
    virtual void warn(const QString& msg) = 0;
    virtual void log(const QString& msg) = 0;
    virtual void fill(QTableWidget* table, const QList<QStringList>& rows) = 0;
    // Empty when there is no current drive or its Drive is empty.
    virtual QString root_path() const = 0;
    virtual void refresh_usb() = 0;
    virtual void drive_changed() = 0;
    virtual QWidget* host() = 0;

    platform::Backend& backend() const override { return *backend_; }
    UserDialogs& dialogs() const override { return *dialogs_; }
    QString language() const override { return ui_lang; }

    // Background work. fn runs on its own thread; done and after_failure on this one.
    void run_worker(std::function<QVariant()> fn, std::function<void(const QVariant&)> done,
                    std::function<void()> after_failure = {}) override;
    // Asks every running worker to stop, drops their results and waits until they have
    // ended; the long loops see the request within a moment.
    void stop_workers();

    // Outside tools.
    std::optional<QString> tool_exe(const QStringList& names) const;
    void launch_testdisk();
    void launch_photorec();
    void launch_elevated(const QString& path);
    void open_diskmgmt();
    void open_powershell_disk();
    // Where tool_exe looks first; empty means the program's own folder.
    void set_tools_folder(const QString& folder);

    // Files page.
    void explore();
    void show_explorer(const QList<engine::ExplorerRow>& rows);
    QStringList explorer_rows(bool selected_only) const;
    static QList<int> selected_table_rows(const QTableWidget* table) {
        return ui::selected_table_rows(table);
    }
    // The selected rows, or every row of the table; rows a filter hides are left out.
    static QList<int> chosen_table_rows(const QTableWidget* table, bool selected_only) {
        return ui::chosen_table_rows(table, selected_only);
    }
    void copy_paths(const QStringList& paths, const QString& dest, QProgressBar* progress,
                    QLabel* summary, const QString& title);
    // The rows' files as copy_paths takes them, with the bytes the system names each by
    // where the shown path cannot spell them; and that copy.
    QList<engine::SourcePath> explorer_sources(bool selected_only) const;
    void copy_sources(const QList<engine::SourcePath>& sources, const QString& dest,
                      QProgressBar* progress, QLabel* summary, const QString& title);
    void copy_explorer_selected();
    void copy_explorer_all();
    void choose_explorer_dest();

    // Recovery page.
    void recovery_existing();
    void quick_deleted_scan();
    void combined_recovery_scan();
    void recovery_rows_done(const QVariant& rows);
    void quick_deleted_done(const QVariant& result);
    void combined_done(const QVariant& result);
    QList<QStringList> recovery_table_entries(bool selected_only) const;
    // For the same rows: the path as the system spells it, empty where the text does.
    QList<QByteArray> recovery_native_paths(bool selected_only) const;
    void do_recovery_copy(bool selected_only);
    void copy_recovery_selected();
    void copy_recovery_all();
    void choose_recovery();
    // Stop beside the copy buttons: every copy under way ends after its current file, keeps
    // what it wrote and reports what remains.
    void stop_recovery_copy();
    // The quick deleted search in the image file named on the Recovery page.
    void choose_recovery_image();
    void quick_deleted_scan_image();

    // Disk safety, on the interface thread (the window waits for the answer); shared by the
    // repairs, the formats, the disk image and the capacity probe. A runner's time-out or
    // start failure passes through as platform::Error.
    //   selected_disk_number(): the selected volume's own disk, as the enumeration recorded it.
    //   verify_usb_disk(): that disk read now, after the safety test; throws platform::Error
    //     with "تعذر تحديد رقم قرص USB." or "تم إيقاف العملية: القرص لم يجتز حماية USB/System.".
    std::optional<int> selected_disk_number();
    platform::DiskRecord verify_usb_disk();

    // Repair page: diagnosis and repairs on the disk of the page's choice.
    void repair_diagnose();
    void repair_apply_recommended();
    // The action of the last diagnosis on the chosen disk; none.
    std::optional<engine::RepairAction> repair_recommended() const;
    void assign_drive_letter();
    void make_online();
    void clear_readonly();
    void op_result(const QString& name, const platform::DiskOutcome& outcome);

    // Formatting, on the selected volume's own disk.
    void quick_format_usb();
    void full_format_usb();
    void secure_erase_usb();
    void _set_format_busy(bool busy);
    platform::DiskOutcome _run_diskpart_format(const platform::DiskIdentity& target,
                                               platform::FormatMode mode,
                                               const platform::FormatWatch& watch);
    void _format_done(const QString& title, const platform::DiskOutcome& outcome);
    void cancel_format();

    // --- Scan page ---
    void scan_suspicious();
    void defender_quick();
    void defender_custom();
    void run_defender(const platform::MalwareScan& scan, const QString& label);
    void defender_done(const engine::MalwareScanOutcome& outcome, const QString& label);
    // How long a malware scan may run before it is stopped.
    int defender_timeout_seconds() const;
    void set_defender_timeout_seconds(int seconds);

    // --- Health, help and updates ---

    // --- Disk images ---
    // "Save disk image" on the Tools and Recovery pages: the selected volume's disk after
    // verify_usb_disk, into an image file (never on that disk) with its map, on a worker;
    // one run at a time, stopped by the stop buttons (image and map kept for a resume).
    void save_disk_image();
    void cancel_disk_image();

    // Window state.
    engine::DriveList drives;
    std::optional<engine::DriveRecord> current;
    QList<engine::Worker*> workers;
    QString ui_lang = QStringLiteral("ar");
    bool _format_busy = false;

  protected:
    // The pages that own their widgets, made by the window's page builders.
    ScanPage* scan_page_ = nullptr;
    FilesPage* files_page_ = nullptr;
    RecoveryPage* recovery_page_ = nullptr;
    RepairPage* repair_page_ = nullptr;
    ToolsPage* tools_page_ = nullptr;

  private:
    // The shared disk image boxes register their bars and stop buttons here.
    friend QWidget* make_disk_image_box(EngineV220& engine, QWidget* parent, bool image_search);
    void _end_disk_image();
    bool _image_busy = false;
    engine::Worker* _image_worker = nullptr;
    QList<QProgressBar*> image_progress_bars;
    QList<QPushButton*> image_stop_buttons;

    std::shared_ptr<platform::Backend> backend_;
    std::shared_ptr<UserDialogs> dialogs_;
};

}  // namespace ui
