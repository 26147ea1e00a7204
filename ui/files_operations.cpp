/*
 * Lists a drive's files into the table and copies chosen ones to a folder. Both jobs read the
 * widgets first, hand plain values to a worker through the host, and touch the widgets again only
 * in the callback. The table is the link between them: show_explorer stores each path there, with
 * its native bytes where needed, and the copy operations read it back. Every copy ends up in
 * copy_sources, which prepares the folder, runs the copy and reports the counts.
 */
#include <QComboBox>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QTableWidget>
#include <algorithm>
#include <exception>

#include "engine/explorer_listing.h"
#include "engine/file_categories.h"
#include "engine/file_copy.h"
#include "engine/size_text.h"
#include "platform/error.h"
#include "ui/files_page.h"
#include "ui/page_host.h"
#include "ui/table_rows.h"
#include "ui/user_dialogs.h"

namespace ui {

namespace {
// Position of the path in the cells show_explorer builds and in the headers the page sets; all
// three must change together.
constexpr int path_column = 4;
}  // namespace

void FilesPage::explore() {
    // An empty root is tested before QFileInfo, and a root that is no longer a directory gets the
    // same warning, so no worker starts without a readable folder.
    const QString root = host_.root_path();
    if (root.isEmpty() || !QFileInfo(root).isDir()) {
        host_.warn(QStringLiteral("لا يوجد USB قابل للقراءة."));
        return;
    }
    // Read here because the worker must not touch widgets; the lambda takes copies of root and
    // extensions, so changing the filter during a search does not affect it.
    const std::optional<QSet<QString>> extensions =
        engine::explorer_extensions(exp_filter_->currentIndex());
    host_.set_status(QStringLiteral("جاري البحث…"));
    host_.run_worker(
        [root, extensions]() {
            return QVariant::fromValue(engine::list_explorer_rows(root, extensions));
        },
        [this](const QVariant& result) {
            show_explorer(result.value<QList<engine::ExplorerRow>>());
        });
}

// Replaces the table's content with rows, one table row for each in the same order.
void FilesPage::show_explorer(const QList<engine::ExplorerRow>& rows) {
    QList<QStringList> cells;
    cells.reserve(rows.size());
    for (const engine::ExplorerRow& row : rows) {
        cells.append({row.name, row.type, engine::fmt_size(row.size), row.modified, row.path});
    }
    // The table must be filled first: the loop below attaches data to items that fill creates, and
    // pairs them with rows by index.
    host_.fill(exp_table_, cells);
    // The text shows the path; a name the text cannot spell is opened by its own bytes.
    for (int r = 0; r < rows.size(); ++r) {
        QTableWidgetItem* cell = exp_table_->item(r, path_column);
        if (cell != nullptr && !rows[r].native_path.isEmpty()) {
            cell->setData(Qt::UserRole, rows[r].native_path);
        }
    }
    const QString count = QString::number(rows.size());
    host_.set_status(QStringLiteral("تم العثور على ") + count + QStringLiteral(" ملف"));
    host_.log(QStringLiteral("مستكشف USB: ") + count + QStringLiteral(" نتيجة"));
}

// Gives only the shown text of each path; explorer_sources is the variant that also carries the
// native bytes.
QStringList FilesPage::explorer_rows(bool selected_only) const {
    const QList<int> rows = chosen_table_rows(exp_table_, selected_only);
    QStringList paths;
    for (int r : rows) {
        if (const QTableWidgetItem* cell = exp_table_->item(r, path_column)) {
            paths.append(cell->text());
        }
    }
    return paths;
}

QList<engine::SourcePath> FilesPage::explorer_sources(bool selected_only) const {
    const QList<int> rows = chosen_table_rows(exp_table_, selected_only);
    QList<engine::SourcePath> sources;
    for (int r : rows) {
        if (const QTableWidgetItem* cell = exp_table_->item(r, path_column)) {
            // For a row without stored bytes the data is an invalid QVariant, which toByteArray
            // turns into an empty array, so an empty array means the shown path is enough.
            sources.append({cell->text(), cell->data(Qt::UserRole).toByteArray()});
        }
    }
    return sources;
}

// Wraps plain paths as sources and leaves every check and report to copy_sources.
void FilesPage::copy_paths(const QStringList& paths, const QString& dest, QProgressBar* progress,
                           QLabel* summary, const QString& title) {
    QList<engine::SourcePath> sources;
    for (const QString& path : paths) {
        sources.append(path);
    }
    copy_sources(sources, dest, progress, summary, title);
}

// progress must not be null, since it is reset at once; summary may be null and is then skipped.
// The copy itself runs on a worker, so this returns before it ends.
void FilesPage::copy_sources(const QList<engine::SourcePath>& paths, const QString& dest,
                             QProgressBar* progress, QLabel* summary, const QString& title) {
    QList<engine::SourcePath> sources;
    for (const engine::SourcePath& path : paths) {
        // Entries without a shown path are dropped here, so a list made up only of these counts as
        // empty below.
        if (!path.shown.isEmpty()) {
            sources.append(path);
        }
    }
    // The folder comes first, so it exists even when there is nothing to copy; when it
    // cannot be made, the system's reason is shown and no copy starts.
    try {
        engine::make_destination_folder(dest);
    } catch (const std::exception& e) {
        host_.warn(platform::error_text(e));
        return;
    }
    if (sources.isEmpty()) {
        host_.warn(QStringLiteral("لا توجد ملفات للنسخ."));
        return;
    }
    progress->setValue(0);
    host_.run_worker(
        [sources, dest]() { return QVariant::fromValue(engine::copy_files(sources, dest)); },
        [this, dest, title, progress = QPointer<QProgressBar>(progress),
         summary = QPointer<QLabel>(summary)](const QVariant& value) {
            const auto result = value.value<engine::CopyResult>();
            if (progress) {
                // The bar goes from 0 straight to 100 when the worker returns, even if some files
                // failed; the counts tell the outcome.
                progress->setValue(100);
            }
            // With 3 files copied, 1 already there and 2 failures, the text shows 3, 1 and 2, and
            // the log gets this line followed by 2 error lines.
            const QString text = QStringLiteral("تم النسخ: ") + QString::number(result.copied) +
                                 QStringLiteral(" | موجود مسبقًا: ") +
                                 QString::number(result.skipped) + QStringLiteral(" | أخطاء: ") +
                                 QString::number(result.errors.size());
            if (summary) {
                summary->setText(text);
            }
            host_.log(text);
            // The summary only counts the failures; the log keeps what each one was.
            for (const QString& error : result.errors) {
                host_.log(error);
            }
            // Comes last because a message box may hold up this callback until it is closed; the
            // summary and log are complete by then.
            host_.dialogs().information(host_.host(), title,
                                        text + QStringLiteral("\n\nالمجلد:\n") + dest);
        });
}

void FilesPage::copy_explorer_selected() {
    // The destination is read at the click, so a folder typed by hand counts as much as a picked
    // one.
    copy_sources(explorer_sources(true), exp_dest_->text(), exp_copy_progress_, exp_copy_status_,
                 QStringLiteral("نسخ المحدد"));
}

void FilesPage::copy_explorer_all() {
    // Passing false takes every row that a filter does not hide, whatever is selected.
    copy_sources(explorer_sources(false), exp_dest_->text(), exp_copy_progress_, exp_copy_status_,
                 QStringLiteral("نسخ كل النتائج"));
}

void FilesPage::choose_explorer_dest() {
    const std::optional<QString> folder = host_.dialogs().pick_folder(
        host_.host(), QStringLiteral("مكان نسخ الملفات"), exp_dest_->text());
    // No value or an empty folder leaves the current destination as it is.
    if (folder && !folder->isEmpty()) {
        exp_dest_->setText(*folder);
    }
}

}  // namespace ui
