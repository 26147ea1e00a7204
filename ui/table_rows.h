#pragma once

#include <QList>

class QTableWidget;

namespace ui {

// The rows of table that hold a selected cell, ascending, each once.
QList<int> selected_table_rows(const QTableWidget* table);
// The selected rows, or every row of the table; rows a filter hides are left out.
QList<int> chosen_table_rows(const QTableWidget* table, bool selected_only);

}  // namespace ui
