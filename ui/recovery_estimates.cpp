/*
 * Marks each row of the recovery table with its estimate and lets the user sort or filter by it.
 * show_estimates() runs after the table is filled and stores the estimate, the original position
 * and the deleted-folder flag on the cell in column 0. From then on apply_estimate_view() and
 * retext_estimates() read only those cells, so a new view or language needs no new search. Because
 * the data sits on the item, it moves with the row when rows are reordered.
 */
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QTableWidget>
#include <algorithm>
#include <vector>

#include "engine/recovery_search.h"
#include "engine/recovery_table_row.h"
#include "ui/language_tables.h"
#include "ui/page_host.h"
#include "ui/recovery_page.h"

namespace ui {

namespace {

// Kept on a row's state cell, so the view can be changed, and the language switched, long
// after the search's rows are gone.
constexpr int kEstimateRole = Qt::UserRole + 1;
// The row's position in the search's result, recorded before any sorting; without it the first
// order could not be restored.
constexpr int kPlaceRole = Qt::UserRole + 2;
constexpr int kInDeletedFolderRole = Qt::UserRole + 3;

// The values are the combo box's indexes, in the order of the estimate_views lists.
enum EstimateView { kAllRows = 0, kIntactFirst = 1, kIntactOnly = 2 };

// Pale backgrounds, green, yellow and red for the first three; all other estimates share the grey.
QColor estimate_colour(fat32::RecoveryEstimate estimate) {
    switch (estimate) {
        case fat32::RecoveryEstimate::intact:
            return QColor(0xE3, 0xF4, 0xE3);
        case fat32::RecoveryEstimate::partial:
            return QColor(0xFB, 0xF1, 0xD9);
        case fat32::RecoveryEstimate::overwritten:
            return QColor(0xF8, 0xE0, 0xE0);
        default:
            return QColor(0xEE, 0xEE, 0xEE);
    }
}

// How early a row stands when intact rows come first. A file that exists is copied whole,
// so it stands with the intact ones.
int rank(fat32::RecoveryEstimate estimate) {
    switch (estimate) {
        case fat32::RecoveryEstimate::unknown:
        case fat32::RecoveryEstimate::intact:
            return 0;
        case fat32::RecoveryEstimate::partial:
            return 1;
        case fat32::RecoveryEstimate::overwritten:
        case fat32::RecoveryEstimate::beyond_volume:
            return 2;
        case fat32::RecoveryEstimate::empty:
        case fat32::RecoveryEstimate::no_location:
            return 3;
    }
    // Reached only by a number outside the enum, which the cast from stored data allows; such a
    // row goes last.
    return 3;
}

// A missing cell or missing data reads as unknown, which rank() places with the intact rows, so an
// unmarked row is not hidden by the intact-only view.
fat32::RecoveryEstimate row_estimate(const QTableWidget* table, int row) {
    const QTableWidgetItem* state = table->item(row, 0);
    const QVariant value = state != nullptr ? state->data(kEstimateRole) : QVariant();
    return value.isValid() ? static_cast<fat32::RecoveryEstimate>(value.toInt())
                           : fat32::RecoveryEstimate::unknown;
}

int row_place(const QTableWidget* table, int row) {
    const QTableWidgetItem* state = table->item(row, 0);
    const QVariant value = state != nullptr ? state->data(kPlaceRole) : QVariant();
    // A row without a stored place counts as standing where it is now.
    return value.isValid() ? value.toInt() : row;
}

QString estimate_label(const QString& ui_lang, fat32::RecoveryEstimate estimate) {
    const QString arabic = engine::estimate_text(estimate);
    if (ui_lang == QLatin1String("en")) {
        // The second argument is the fallback: an estimate missing from the table is shown in
        // Arabic instead of as an empty label.
        return language_tables().recovery_estimates.value(arabic, arabic);
    }
    return arabic;
}

// The row's estimate, and a note when it was found inside a deleted folder.
QString row_tooltip(const QTableWidget* table, int row, const QString& ui_lang) {
    QStringList parts;
    const QString estimate = estimate_label(ui_lang, row_estimate(table, row));
    if (!estimate.isEmpty()) {
        parts << estimate;
    }
    const QTableWidgetItem* state = table->item(row, 0);
    // Independent of the estimate, so a tooltip can have two lines, one, or none.
    if (state != nullptr && state->data(kInDeletedFolderRole).toBool()) {
        const QString note = QStringLiteral("داخل مجلد محذوف");
        parts << (ui_lang == QLatin1String("en")
                      ? language_tables().recovery_row_notes.value(note, note)
                      : note);
    }
    return parts.join(QLatin1Char('\n'));
}

void set_row_tooltip(QTableWidget* table, int row, const QString& text) {
    for (int c = 0; c < table->columnCount(); ++c) {
        if (QTableWidgetItem* item = table->item(row, c)) {
            item->setToolTip(text);
        }
    }
}

void fill_views(QComboBox* combo, const QStringList& items) {
    // Read before clear(), which resets the index to -1.
    const int position = combo->currentIndex();
    // Refilling changes the index several times; unblocked, each change would run
    // apply_estimate_view() with a view the user did not pick.
    const QSignalBlocker blocker(combo);
    combo->clear();
    combo->addItems(items);
    // The language lists run in parallel, so index 2 stays the same view after the switch; an
    // index out of range falls back to 0.
    combo->setCurrentIndex(position >= 0 && position < items.size() ? position : 0);
}

}  // namespace

// Table row r has to hold rows[r], so this must run right after filling and before any reorder;
// otherwise estimates would land on other files.
void RecoveryPage::show_estimates(const QList<engine::RecoveryTableRow>& rows) {
    QTableWidget* table = rec_table_;
    for (int r = 0; r < table->rowCount(); ++r) {
        QTableWidgetItem* state = table->item(r, 0);
        if (state == nullptr) {
            continue;
        }
        // Table rows beyond the end of the list are marked unknown: with 5 table rows and 3
        // entries, rows 3 and 4.
        const fat32::RecoveryEstimate estimate =
            r < rows.size() ? rows[r].estimate : fat32::RecoveryEstimate::unknown;
        state->setData(kPlaceRole, r);
        state->setData(kEstimateRole, static_cast<int>(estimate));
        state->setData(kInDeletedFolderRole, r < rows.size() && rows[r].inside_deleted_folder);
        // Has to follow the setData calls, because row_tooltip reads the values back from the
        // cell.
        const QString text = row_tooltip(table, r, host_.language());
        if (!text.isEmpty()) {
            set_row_tooltip(table, r, text);
        }
        if (!estimate_label(host_.language(), estimate).isEmpty()) {
            state->setBackground(estimate_colour(estimate));
        }
    }
    // New rows take on the view already chosen in the combo box, which sends no signal for them.
    apply_estimate_view();
}

// Each part starts with the separator, so the result can be appended to another text. Counts of
// zero are kept, and the other estimates are left out, so the three numbers may add up to less
// than the number of rows.
QString RecoveryPage::estimate_summary_text(const QList<engine::RecoveryTableRow>& rows) const {
    QString text;
    for (const fat32::RecoveryEstimate estimate :
         {fat32::RecoveryEstimate::intact, fat32::RecoveryEstimate::partial,
          fat32::RecoveryEstimate::overwritten}) {
        const auto count = std::count_if(
            rows.begin(), rows.end(),
            [estimate](const engine::RecoveryTableRow& row) { return row.estimate == estimate; });
        text += QStringLiteral(" | ") + estimate_label(host_.language(), estimate) +
                QStringLiteral(": ") + QString::number(count);
    }
    return text;
}

void RecoveryPage::apply_estimate_view() {
    QTableWidget* table = rec_table_;
    if (table == nullptr) {
        return;
    }
    // Without the combo box all rows are shown in the search's order.
    const int view = rec_estimate_view_ != nullptr ? rec_estimate_view_->currentIndex() : kAllRows;
    const int count = table->rowCount();
    std::vector<int> order(static_cast<std::size_t>(count));
    for (int r = 0; r < count; ++r) {
        order[static_cast<std::size_t>(r)] = r;
    }
    // The search's order, or that order within each estimate.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        // Worked example: rows at places 0 to 3 with ranks 2, 0, 1, 0 come out as 1, 3, 2, 0.
        // Equal ranks fall through to the place below, which keeps the search's order among them.
        if (view == kIntactFirst) {
            const int ra = rank(row_estimate(table, a));
            const int rb = rank(row_estimate(table, b));
            if (ra != rb) {
                return ra < rb;
            }
        }
        // The other two views sort by place alone, which undoes an earlier intact-first order.
        return row_place(table, a) < row_place(table, b);
    });
    bool moved = false;
    for (int r = 0; r < count; ++r) {
        // order[r] is the present row that belongs at r; if each row is already in place, the
        // items and the selection are left alone.
        moved = moved || order[static_cast<std::size_t>(r)] != r;
    }
    if (moved) {
        // The selection names rows by position; after a reorder it would name other files.
        table->clearSelection();
        const int columns = table->columnCount();
        // All items are taken out before any is put back, because setItem() on an occupied cell
        // deletes the item there.
        std::vector<std::vector<QTableWidgetItem*>> items(static_cast<std::size_t>(count));
        for (int r = 0; r < count; ++r) {
            for (int c = 0; c < columns; ++c) {
                // takeItem() gives up ownership without deleting; an empty cell yields null and
                // stays empty when put back.
                items[static_cast<std::size_t>(r)].push_back(table->takeItem(r, c));
            }
        }
        for (int r = 0; r < count; ++r) {
            const auto& from = items[static_cast<std::size_t>(order[static_cast<std::size_t>(r)])];
            for (int c = 0; c < columns; ++c) {
                table->setItem(r, c, from[static_cast<std::size_t>(c)]);
            }
        }
    }
    for (int r = 0; r < count; ++r) {
        // Hiding belongs to the position, not to the items, so it is set again for each row after
        // a move, including false for rows that an earlier view hid.
        table->setRowHidden(r, view == kIntactOnly && rank(row_estimate(table, r)) != 0);
    }
}

// Needs only the stored roles, so it works long after the search; order, colours and hidden rows
// do not depend on the language and stay as they are.
void RecoveryPage::retext_estimates() {
    const LanguageTables& t = language_tables();
    const bool arabic = host_.language() != QLatin1String("en");
    if (rec_estimate_view_ != nullptr) {
        fill_views(rec_estimate_view_, arabic ? t.estimate_views_ar : t.estimate_views_en);
    }
    if (rec_table_ == nullptr) {
        return;
    }
    for (int r = 0; r < rec_table_->rowCount(); ++r) {
        const QString text = row_tooltip(rec_table_, r, host_.language());
        // An empty text is skipped, so a tooltip set elsewhere is not wiped.
        if (!text.isEmpty()) {
            set_row_tooltip(rec_table_, r, text);
        }
    }
}

// The returned box owns the controls, while the page keeps plain pointers to the check box and the
// combo box. The texts start in Arabic; retext_estimates() changes the combo box's entries later.
QWidget* RecoveryPage::make_estimate_controls(QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    // On by default: a file whose first cluster belongs to another file now would come back
    // as that file's bytes under this one's name.
    rec_skip_overwritten_ = new QCheckBox(QStringLiteral("تخطي الملفات المكتوب فوقها"), box);
    rec_skip_overwritten_->setObjectName(QStringLiteral("rec_skip_overwritten"));
    rec_skip_overwritten_->setChecked(true);
    rec_estimate_view_ = new QComboBox(box);
    rec_estimate_view_->setObjectName(QStringLiteral("rec_estimate_view"));
    rec_estimate_view_->addItems(language_tables().estimate_views_ar);
    rec_estimate_view_->setCurrentIndex(kAllRows);
    // Room for the longest entry of either language ("Intact first").
    rec_estimate_view_->setMinimumContentsLength(13);
    row->addWidget(rec_skip_overwritten_);
    row->addSpacing(12);
    row->addWidget(new QLabel(QStringLiteral("العرض حسب التقدير:"), box));
    row->addWidget(rec_estimate_view_);
    // Connected after filling, so the setup above does not trigger a pass over the table. With the
    // combo box as context, the connection ends when it is destroyed.
    QObject::connect(rec_estimate_view_, &QComboBox::currentIndexChanged, rec_estimate_view_,
                     [this]() { apply_estimate_view(); });
    return box;
}

}  // namespace ui
