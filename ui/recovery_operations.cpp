/*
 * Runs the page's file searches and the copy of what they find, reporting through one results
 * table, one progress bar, the status line and the log. A search checks its input, sets the bar
 * busy, copies what it needs out of the widgets and gives run_worker three callbacks: the work, a
 * success step that refills the table, and a failure step that empties the bar. The copy reads its
 * rows back from the table: the cell texts, plus native path bytes and volume roots stored as data
 * on the path cells. Each running copy has a stop flag in a list that the stop button works on.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>

#include "engine/existing_files_listing.h"
#include "engine/file_categories.h"
#include "engine/file_copy.h"
#include "engine/image_recovery.h"
#include "engine/recovery_copy.h"
#include "engine/recovery_destination.h"
#include "engine/recovery_search.h"
#include "platform/backend.h"
#include "platform/error.h"
#include "ui/display_text.h"
#include "ui/page_host.h"
#include "ui/recovery_page.h"
#include "ui/table_rows.h"
#include "ui/user_dialogs.h"

namespace ui {

namespace {

// Has to match the column count the page gives rec_table_. Copied entries are read by position, so
// a new column needs a change in both places.
const int kCells = 6;

// An equal minimum and maximum put a QProgressBar into its busy animation, which suits a search
// whose length is not known beforehand.
void set_busy(QProgressBar* bar) {
    bar->setRange(0, 0);
}

// Restoring a real range is what ends the busy animation; a value alone would leave minimum and
// maximum equal.
void set_full(QProgressBar* bar) {
    bar->setRange(0, 100);
    bar->setValue(100);
}

// Both positions follow the order of the header labels set in the page's constructor, so moving a
// column there means changing these too.
constexpr int kPathColumn = 4;
constexpr int kSourceColumn = 5;
// On a path cell of a file that exists: the volume root it was listed under.
constexpr int kSearchRootRole = Qt::UserRole + 4;

// Remembered with the rows, as the table outlives the drive that was selected.
void attach_search_root(QTableWidget* table, const QString& root) {
    // Only rows whose source cell reads exactly "Windows" are marked. The mark sits on the cell
    // itself, so this has to run after the table has been filled; cells that do not exist yet are
    // skipped.
    for (int r = 0; r < table->rowCount(); ++r) {
        QTableWidgetItem* path = table->item(r, kPathColumn);
        const QTableWidgetItem* source = table->item(r, kSourceColumn);
        if (path != nullptr && source != nullptr && source->text() == QLatin1String("Windows")) {
            path->setData(kSearchRootRole, root);
        }
    }
}

// Returns one entry per requested row, in the same order, so a caller can pair the lists by index.
// A row without a path cell or without a stored root gives an empty string instead of being left
// out.
QStringList search_roots(const QTableWidget* table, const QList<int>& rows) {
    QStringList roots;
    for (int r : rows) {
        const QTableWidgetItem* item = table->item(r, kPathColumn);
        roots << (item != nullptr ? item->data(kSearchRootRole).toString() : QString());
    }
    return roots;
}

// The text shows the path; a name the text cannot spell is copied by its own bytes.
void attach_native_paths(QTableWidget* table, const QList<engine::RecoveryTableRow>& rows) {
    // Relies on table row r showing rows[r], so it is called straight after the fill. The shorter
    // of the two counts ends the loop. A row without native bytes stores nothing, and
    // recovery_native_paths() then returns an empty array for it.
    for (int r = 0; r < rows.size() && r < table->rowCount(); ++r) {
        QTableWidgetItem* cell = table->item(r, kPathColumn);
        if (cell != nullptr && !rows[r].native_path.isEmpty()) {
            cell->setData(Qt::UserRole, rows[r].native_path);
        }
    }
}

// Where a search or a copy that ended on the failure path leaves the bar: idle, empty.
void set_idle(QProgressBar* bar) {
    bar->setRange(0, 100);
    // reset() drops the value below the minimum, so the bar shows no progress at all instead of a
    // running 0 percent.
    bar->reset();
}

}  // namespace

// Root and extensions are captured by value. Picking another drive or category while the worker
// runs therefore changes neither the listing nor the root recorded with its rows.
void RecoveryPage::recovery_existing() {
    const QString root = host_.root_path();
    if (root.isEmpty() || !QFileInfo::exists(root)) {
        host_.warn(QStringLiteral("لا يوجد USB قابل للقراءة."));
        return;
    }
    set_busy(rec_progress_);
    host_.set_status(QStringLiteral("جاري عرض الملفات الموجودة…"));
    const std::optional<QSet<QString>> extensions =
        engine::recovery_extensions(rec_type_->currentIndex());
    host_.run_worker(
        [root, extensions]() {
            // The plain listing is wrapped in the result type the searches return, with an empty
            // note, because recovery_rows_done() unpacks that type.
            return QVariant::fromValue(engine::RecoverySearchResult{
                engine::list_existing_recovery_rows(root, extensions, engine::kExistingRowLimit),
                QString()});
        },
        [this, root](const QVariant& result) {
            // The refill has to come first: roots attached before it would land on the cells of
            // the previous listing.
            recovery_rows_done(result);
            attach_search_root(rec_table_, root);
        },
        [this]() { set_idle(rec_progress_); });
}

void RecoveryPage::recovery_rows_done(const QVariant& rows) {
    const auto result = rows.value<engine::RecoverySearchResult>();
    set_full(rec_progress_);
    host_.fill(rec_table_, engine::recovery_table_cells(result.rows));
    attach_native_paths(rec_table_, result.rows);
    show_estimates(result.rows);
    host_.set_status(QStringLiteral("الملفات الموجودة: ") + QString::number(result.rows.size()));
    host_.log(QStringLiteral("Existing recovery view: ") + QString::number(result.rows.size()));
}

void RecoveryPage::quick_deleted_scan() {
    // Checked before the bar or the status line is touched, so a refusal leaves the page as it
    // was.
    if (!host_.backend().is_admin()) {
        host_.warn(
            QStringLiteral("البحث السريع عن المحذوف يحتاج تشغيل Zelm بصلاحية المسؤول للوصول إلى "
                           "بيانات نظام الملفات."));
        return;
    }
    set_busy(rec_progress_);
    host_.set_status(QStringLiteral("جاري البحث السريع عن سجلات المحذوف…"));
    // The worker gets a bare pointer, so the backend has to live until the work ends. The drive
    // record is a copy and stays empty when no drive is selected; the search is started in that
    // case as well.
    platform::Backend* machine = &host_.backend();
    const std::optional<engine::DriveRecord> drive = window_.current();
    host_.run_worker(
        [machine, drive]() {
            return QVariant::fromValue(engine::quick_deleted_search(*machine, drive));
        },
        [this](const QVariant& result) { quick_deleted_done(result); },
        [this]() { set_idle(rec_progress_); });
}

// Serves the drive scan and the disk image scan alike, so nothing here may assume that a drive was
// selected.
void RecoveryPage::quick_deleted_done(const QVariant& result) {
    const auto found = result.value<engine::RecoverySearchResult>();
    set_full(rec_progress_);
    host_.fill(rec_table_, engine::recovery_table_cells(found.rows));
    attach_native_paths(rec_table_, found.rows);
    show_estimates(found.rows);
    quick_scan_note_->setText(found.note);
    const QString count = QString::number(found.rows.size());
    host_.set_status(QStringLiteral("البحث السريع: ") + count + QStringLiteral(" سجل محذوف مرشح"));
    host_.log(QStringLiteral("Quick deleted scan: ") + count + QStringLiteral(" rows; ") +
              found.note + estimate_summary_text(found.rows));
}

// Needs a readable root, like the listing of existing files, but not administrator rights: the
// right is looked up here and handed to the engine as a flag.
void RecoveryPage::combined_recovery_scan() {
    const QString root = host_.root_path();
    if (root.isEmpty() || !QFileInfo::exists(root)) {
        host_.warn(QStringLiteral("لا يوجد USB قابل للقراءة."));
        return;
    }
    set_busy(rec_progress_);
    host_.set_status(QStringLiteral("جاري البحث الشامل…"));
    const std::optional<QSet<QString>> extensions =
        engine::recovery_extensions(rec_type_->currentIndex());
    platform::Backend* machine = &host_.backend();
    const std::optional<engine::DriveRecord> drive = window_.current();
    const bool admin = machine->is_admin();
    host_.run_worker(
        [machine, drive, root, extensions, admin]() {
            return QVariant::fromValue(
                engine::combined_recovery_search(*machine, drive, root, extensions, admin));
        },
        [this, root](const QVariant& result) {
            // combined_done() fills the table before the roots are attached. Results from other
            // sources in the same table stay without a root.
            combined_done(result);
            attach_search_root(rec_table_, root);
        },
        [this]() { set_idle(rec_progress_); });
}

void RecoveryPage::combined_done(const QVariant& result) {
    const auto found = result.value<engine::RecoverySearchResult>();
    set_full(rec_progress_);
    host_.fill(rec_table_, engine::recovery_table_cells(found.rows));
    attach_native_paths(rec_table_, found.rows);
    show_estimates(found.rows);
    quick_scan_note_->setText(found.note);
    host_.set_status(QStringLiteral("البحث الشامل: ") + QString::number(found.rows.size()) +
                     QStringLiteral(" نتيجة"));
    host_.log(QStringLiteral("Combined recovery: ") + QString::number(found.rows.size()) +
              QStringLiteral(" results") + estimate_summary_text(found.rows));
}

// Each entry has exactly kCells texts in column order, with an empty string for a missing cell, so
// later code can index the columns without checking the length.
QList<QStringList> RecoveryPage::recovery_table_entries(bool selected_only) const {
    const QList<int> rows = ui::chosen_table_rows(rec_table_, selected_only);
    QList<QStringList> entries;
    entries.reserve(rows.size());
    for (int r : rows) {
        QStringList cells;
        for (int c = 0; c < kCells; ++c) {
            const QTableWidgetItem* item = rec_table_->item(r, c);
            cells << (item != nullptr ? item->text() : QString());
        }
        entries.append(cells);
    }
    return entries;
}

// Chooses rows with the same call as recovery_table_entries(), so for an unchanged table entry i
// of both lists describes the same row. An empty array means that no separate bytes were stored.
QList<QByteArray> RecoveryPage::recovery_native_paths(bool selected_only) const {
    const QList<int> rows = ui::chosen_table_rows(rec_table_, selected_only);
    QList<QByteArray> paths;
    paths.reserve(rows.size());
    for (int r : rows) {
        const QTableWidgetItem* item = rec_table_->item(r, kPathColumn);
        paths.append(item != nullptr ? item->data(Qt::UserRole).toByteArray() : QByteArray());
    }
    return paths;
}

// The order matters: rows are collected, the destination is confirmed, the folder is made, and
// only then are the bar and the stop flag set up. An early return therefore leaves no flag behind
// for a copy that never started.
void RecoveryPage::do_recovery_copy(bool selected_only) {
    const QList<QStringList> rows = recovery_table_entries(selected_only);
    const QList<QByteArray> native_paths = recovery_native_paths(selected_only);
    if (rows.isEmpty()) {
        host_.warn(QStringLiteral("لا توجد نتائج."));
        return;
    }
    const QString folder = rec_dest_->text();
    // Writing onto the stick being recovered may overwrite what is being recovered: ask
    // before anything is written there, the folder included.
    const std::optional<engine::DriveRecord> drive = window_.current();
    QList<engine::KnownVolume> volumes;
    // Pairs the volume root of each known drive with its disk number, so the destination can be
    // compared with the disks the rows came from and not only with the selected root.
    for (const engine::DriveRecord& record : window_.drives()) {
        volumes.append({host_.backend().volume_root(record.drive()), record.disk_number()});
    }
    const engine::DestinationPlace place = engine::recovery_destination_place(
        folder, host_.root_path(), volumes,
        engine::recovery_source_disks(rows, drive ? drive->disk_number() : std::nullopt));
    if (place != engine::DestinationPlace::Elsewhere &&
        !host_.dialogs().question(host_.host(), QStringLiteral("النسخ والاسترجاع"),
                                  engine::recovery_destination_question(place), false)) {
        return;
    }
    try {
        // Failure arrives as an exception; its text is shown and the copy is given up before a
        // worker exists.
        engine::make_destination_folder(folder);
    } catch (const std::exception& e) {
        host_.warn(platform::error_text(e));
        return;
    }
    // A copy reports on its own bar, even over a search that is still busy.
    rec_progress_->setRange(0, 100);
    rec_progress_->setValue(0);
    platform::Backend* machine = &host_.backend();
    engine::RecoveryCopyOptions options;
    options.native_paths = native_paths;
    options.roots = search_roots(rec_table_, ui::chosen_table_rows(rec_table_, selected_only));
    // A missing checkbox counts as ticked here, but as unticked for keep_folders below.
    options.skip_overwritten =
        rec_skip_overwritten_ == nullptr || rec_skip_overwritten_->isChecked();
    options.keep_folders = rec_keep_folders_ != nullptr && rec_keep_folders_->isChecked();
    // One flag per copy, since several can run at once. The options hold only a raw pointer to it;
    // the shared pointers in the list and in the callbacks own it.
    auto stop = std::make_shared<std::atomic<bool>>(false);
    options.stop = stop.get();
    rec_copy_stops_.append(stop);
    rec_copy_stop_->setEnabled(true);
    // Runs first on success and on failure. It drops this copy's flag and keeps the button enabled
    // only while some remaining copy has not been told to stop. With two copies both stopped, the
    // end of the first leaves one flag that is true, so the button stays disabled; a copy started
    // after the stop has a false flag and keeps it enabled.
    const auto finished = [this, stop]() {
        rec_copy_stops_.removeAll(stop);
        rec_copy_stop_->setEnabled(!rec_copy_stops_.isEmpty() &&
                                   std::any_of(rec_copy_stops_.begin(), rec_copy_stops_.end(),
                                               [](const auto& s) { return !s->load(); }));
    };
    // The work callback captures stop without reading it: that share keeps the flag alive for as
    // long as options.stop may be used.
    host_.run_worker(
        [machine, rows, folder, options, stop]() {
            return QVariant::fromValue(engine::copy_recovery_rows(*machine, rows, folder, options));
        },
        [this, finished](const QVariant& result) {
            finished();
            const auto copy = result.value<engine::RecoveryCopyResult>();
            set_full(rec_progress_);
            const QString summary = engine::recovery_copy_summary(copy);
            rec_action_status_->setText(summary);
            host_.log(summary);
            for (const QString& line : copy.errors + copy.notes) {
                host_.log(line);
            }
            // Rows the copy did not get to are logged one by one, apart from the errors and notes.
            for (const QString& row : copy.remaining) {
                host_.log(engine::not_reached_text(row));
            }
            if (!copy.index_path.isEmpty()) {
                host_.log(QStringLiteral("فهرس الاسترجاع: ") +
                          QDir::toNativeSeparators(copy.index_path));
            }
            host_.dialogs().information(
                host_.host(), QStringLiteral("النسخ والاسترجاع"),
                summary + QStringLiteral("\n\n") +
                    QStringLiteral("ملاحظة: الاسترجاع السريع لمحذوف FAT32 يفترض أن بيانات الملف ما "
                                   "زالت متجاورة؛ افتح الملف وتحقق من سلامته. للملفات المهمة أو "
                                   "المتضررة استخدم TestDisk/PhotoRec."));
        },
        [this, finished]() {
            finished();
            set_idle(rec_progress_);
        });
}

// Only raises the flags. The entries stay in the list until each copy's finished step removes its
// own, and the button is disabled at once because no unstopped copy is left.
void RecoveryPage::stop_recovery_copy() {
    for (const auto& stop : rec_copy_stops_) {
        stop->store(true);
    }
    rec_copy_stop_->setEnabled(false);
}

void RecoveryPage::choose_recovery() {
    const std::optional<QString> folder = host_.dialogs().pick_folder(
        host_.host(), QStringLiteral("مجلد الاسترجاع"), rec_dest_->text());
    // A cancelled dialog gives no value and leaves the typed folder alone.
    if (folder) {
        rec_dest_->setText(QDir::toNativeSeparators(*folder));
    }
}

void RecoveryPage::choose_recovery_image() {
    const std::optional<QString> picked =
        host_.dialogs().pick_file(host_.host(), QStringLiteral("اختيار صورة قرص"),
                                  rec_image_ != nullptr ? rec_image_->text() : QString(), false);
    // The image field exists only if add_image_search() could build its row, hence the null checks
    // here and in quick_deleted_scan_image().
    if (picked && rec_image_ != nullptr) {
        rec_image_->setText(QDir::toNativeSeparators(*picked));
    }
}

void RecoveryPage::quick_deleted_scan_image() {
    const QString image = rec_image_ != nullptr ? rec_image_->text().trimmed() : QString();
    if (image.isEmpty()) {
        host_.warn(QStringLiteral("اختر ملف صورة قرص أولًا."));
        return;
    }
    // isFile() is false for a folder as well as for a missing path, so both end here.
    if (!QFileInfo(image).isFile()) {
        host_.warn(QStringLiteral("ملف الصورة غير موجود: ") + isolated(image));
        return;
    }
    set_busy(rec_progress_);
    host_.set_status(QStringLiteral("جاري البحث السريع في الصورة…"));
    host_.run_worker(
        [image]() { return QVariant::fromValue(engine::quick_deleted_search_image(image)); },
        [this](const QVariant& result) { quick_deleted_done(result); },
        [this]() { set_idle(rec_progress_); });
}

}  // namespace ui
