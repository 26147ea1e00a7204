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
#include "ui/engine_v220.h"
#include "ui/user_dialogs.h"

namespace ui {

namespace {
constexpr int path_column = 4;
}  // namespace

void EngineV220::explore() {
    const QString root = root_path();
    if (root.isEmpty() || !QFileInfo(root).isDir()) {
        warn(QStringLiteral("لا يوجد USB قابل للقراءة."));
        return;
    }
    const std::optional<QSet<QString>> extensions =
        engine::explorer_extensions(exp_filter->currentIndex());
    set_status(QStringLiteral("جاري البحث…"));
    run_worker(
        [root, extensions]() {
            return QVariant::fromValue(engine::list_explorer_rows(root, extensions));
        },
        [this](const QVariant& result) {
            show_explorer(result.value<QList<engine::ExplorerRow>>());
        });
}

void EngineV220::show_explorer(const QList<engine::ExplorerRow>& rows) {
    QList<QStringList> cells;
    cells.reserve(rows.size());
    for (const engine::ExplorerRow& row : rows) {
        cells.append({row.name, row.type, engine::fmt_size(row.size), row.modified, row.path});
    }
    fill(exp_table, cells);
    // The text shows the path; a name the text cannot spell is opened by its own bytes.
    for (int r = 0; r < rows.size(); ++r) {
        QTableWidgetItem* cell = exp_table->item(r, path_column);
        if (cell != nullptr && !rows[r].native_path.isEmpty()) {
            cell->setData(Qt::UserRole, rows[r].native_path);
        }
    }
    const QString count = QString::number(rows.size());
    set_status(QStringLiteral("تم العثور على ") + count + QStringLiteral(" ملف"));
    log(QStringLiteral("مستكشف USB: ") + count + QStringLiteral(" نتيجة"));
}

QStringList EngineV220::explorer_rows(bool selected_only) const {
    const QList<int> rows = chosen_table_rows(exp_table, selected_only);
    QStringList paths;
    for (int r : rows) {
        if (const QTableWidgetItem* cell = exp_table->item(r, path_column)) {
            paths.append(cell->text());
        }
    }
    return paths;
}

QList<engine::SourcePath> EngineV220::explorer_sources(bool selected_only) const {
    const QList<int> rows = chosen_table_rows(exp_table, selected_only);
    QList<engine::SourcePath> sources;
    for (int r : rows) {
        if (const QTableWidgetItem* cell = exp_table->item(r, path_column)) {
            sources.append({cell->text(), cell->data(Qt::UserRole).toByteArray()});
        }
    }
    return sources;
}

QList<int> EngineV220::selected_table_rows(const QTableWidget* table) {
    QList<int> rows;
    if (table == nullptr || table->selectionModel() == nullptr) {
        return rows;
    }
    for (const QModelIndex& index : table->selectionModel()->selectedIndexes()) {
        rows.append(index.row());
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

QList<int> EngineV220::chosen_table_rows(const QTableWidget* table, bool selected_only) {
    QList<int> rows;
    if (selected_only) {
        rows = selected_table_rows(table);
    } else {
        for (int r = 0; table != nullptr && r < table->rowCount(); ++r) {
            rows.append(r);
        }
    }
    // A row a filter hides is not among the rows the user sees and picks from.
    rows.erase(
        std::remove_if(rows.begin(), rows.end(), [table](int r) { return table->isRowHidden(r); }),
        rows.end());
    return rows;
}

void EngineV220::copy_paths(const QStringList& paths, const QString& dest, QProgressBar* progress,
                            QLabel* summary, const QString& title) {
    QList<engine::SourcePath> sources;
    for (const QString& path : paths) {
        sources.append(path);
    }
    copy_sources(sources, dest, progress, summary, title);
}

void EngineV220::copy_sources(const QList<engine::SourcePath>& paths, const QString& dest,
                              QProgressBar* progress, QLabel* summary, const QString& title) {
    QList<engine::SourcePath> sources;
    for (const engine::SourcePath& path : paths) {
        if (!path.shown.isEmpty()) {
            sources.append(path);
        }
    }
    // The folder comes first, so it exists even when there is nothing to copy; when it
    // cannot be made, the system's reason is shown and no copy starts.
    try {
        engine::make_destination_folder(dest);
    } catch (const std::exception& e) {
        warn(platform::error_text(e));
        return;
    }
    if (sources.isEmpty()) {
        warn(QStringLiteral("لا توجد ملفات للنسخ."));
        return;
    }
    progress->setValue(0);
    run_worker(
        [sources, dest]() { return QVariant::fromValue(engine::copy_files(sources, dest)); },
        [this, dest, title, progress = QPointer<QProgressBar>(progress),
         summary = QPointer<QLabel>(summary)](const QVariant& value) {
            const auto result = value.value<engine::CopyResult>();
            if (progress) {
                progress->setValue(100);
            }
            const QString text = QStringLiteral("تم النسخ: ") + QString::number(result.copied) +
                                 QStringLiteral(" | موجود مسبقًا: ") +
                                 QString::number(result.skipped) + QStringLiteral(" | أخطاء: ") +
                                 QString::number(result.errors.size());
            if (summary) {
                summary->setText(text);
            }
            log(text);
            // The summary only counts the failures; the log keeps what each one was.
            for (const QString& error : result.errors) {
                log(error);
            }
            dialogs().information(host(), title, text + QStringLiteral("\n\nالمجلد:\n") + dest);
        });
}

void EngineV220::copy_explorer_selected() {
    copy_sources(explorer_sources(true), exp_dest->text(), exp_copy_progress, exp_copy_status,
                 QStringLiteral("نسخ المحدد"));
}

void EngineV220::copy_explorer_all() {
    copy_sources(explorer_sources(false), exp_dest->text(), exp_copy_progress, exp_copy_status,
                 QStringLiteral("نسخ كل النتائج"));
}

void EngineV220::choose_explorer_dest() {
    const std::optional<QString> folder =
        dialogs().pick_folder(host(), QStringLiteral("مكان نسخ الملفات"), exp_dest->text());
    if (folder && !folder->isEmpty()) {
        exp_dest->setText(*folder);
    }
}

}  // namespace ui
