#pragma once

#include <QByteArray>
#include <QList>
#include <QScrollArea>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include "engine/drive_record.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;

namespace engine {
struct RecoveryTableRow;
}

namespace ui {

class PageHost;

// Page 3: the three searches of the selected volume (and the quick search of an image
// file), their results table with each row's estimate, and the copy that restores deleted
// files and copies existing ones. A scrolled page.
class RecoveryPage : public QScrollArea {
  public:
    // What the page reads of the window beyond PageHost: the selection, the volumes of the
    // last refresh, and the outside tools.
    struct Window {
        std::function<std::optional<engine::DriveRecord>()> current;
        std::function<engine::DriveList()> drives;
        std::function<void()> launch_testdisk;
        std::function<void()> launch_photorec;
        // The window's disk image box, placed under the built-in searches.
        std::function<QWidget*(QWidget* parent)> make_image_box;
    };

    RecoveryPage(PageHost& host, Window window, QWidget* parent = nullptr);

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
    void copy_recovery_selected() { do_recovery_copy(true); }
    void copy_recovery_all() { do_recovery_copy(false); }
    void choose_recovery();
    // Every copy under way ends after its current file, keeps what it wrote and reports
    // what remains.
    void stop_recovery_copy();
    // The quick deleted search in the image file named on the page.
    void choose_recovery_image();
    void quick_deleted_scan_image();

    // The folder copies go to (the Settings dialog and PhotoRec read and set it).
    QString destination() const;
    void set_destination(const QString& folder);
    // The image a disk image run wrote, ready for the image search.
    void set_image_path(const QString& path);
    // Tooltips, view list and option in the window's language; called by the switch.
    void retext_estimates();

  private:
    // Adds the search of an image file to the disk image box.
    void add_image_search(QWidget* box);
    QWidget* make_estimate_controls(QWidget* parent);
    // After a search: each deleted row's estimate as the tooltip of its cells (in the
    // window's language) and a tint of its state cell, remembered on the state cell with the
    // row's place; then the order or filter chosen in rec_estimate_view.
    void show_estimates(const QList<engine::RecoveryTableRow>& rows);
    // " | سليم: N | مكتوب فوقه جزئيًا: M | مكتوب فوقه: K" in the window's language.
    QString estimate_summary_text(const QList<engine::RecoveryTableRow>& rows) const;
    // Orders the table as the search gave it, intact rows first, or hides all but rows that
    // come back whole (intact deleted rows and files that exist).
    void apply_estimate_view();

    PageHost& host_;
    Window window_;
    QComboBox* rec_type_ = nullptr;
    QLineEdit* rec_dest_ = nullptr;
    QLabel* quick_scan_note_ = nullptr;
    QProgressBar* rec_progress_ = nullptr;
    QLabel* rec_action_status_ = nullptr;
    QTableWidget* rec_table_ = nullptr;
    QLineEdit* rec_image_ = nullptr;
    // The copy's Stop (enabled while a copy runs), the stop requests of the copies under way,
    // and the option to keep each row's folders below the recovery folder (off at start).
    QPushButton* rec_copy_stop_ = nullptr;
    QList<std::shared_ptr<std::atomic<bool>>> rec_copy_stops_;
    QCheckBox* rec_keep_folders_ = nullptr;
    QComboBox* rec_estimate_view_ = nullptr;
    QCheckBox* rec_skip_overwritten_ = nullptr;
};

}  // namespace ui
