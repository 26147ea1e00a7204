/*
 * Turns a table's selection or contents into a list of row numbers.
 */
#include "ui/table_rows.h"

#include <QItemSelectionModel>
#include <QTableWidget>
#include <algorithm>

namespace ui {

QList<int> selected_table_rows(const QTableWidget* table) {
    QList<int> rows;
    if (table == nullptr || table->selectionModel() == nullptr) {
        return rows;
    }
    for (const QModelIndex& index : table->selectionModel()->selectedIndexes()) {
        rows.append(index.row());
    }
    // std::unique drops only neighbouring repeats, so the sort must come first: cells in rows 2,
    // 0, 2 become 0, 2, 2 and then 0, 2.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

QList<int> chosen_table_rows(const QTableWidget* table, bool selected_only) {
    QList<int> rows;
    if (selected_only) {
        rows = selected_table_rows(table);
    } else {
        // A null table leaves the list empty, so the filter below never dereferences it.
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

}  // namespace ui
