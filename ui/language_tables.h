#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

namespace ui {

// Arabic and English texts of the window's chrome, looked up by the whole Arabic text.
struct LanguageTables {
    QHash<QString, QString> toolbar;
    QHash<QString, QString> group_boxes;
    QHash<QString, QString> buttons;
    QList<QPair<QString, QString>> labels;
    QStringList page_titles_ar;
    QStringList page_titles_en;
    QStringList explorer_categories_ar;
    QStringList explorer_categories_en;
    QStringList recovery_categories_ar;
    QStringList recovery_categories_en;
    QStringList explorer_headers_ar;
    QStringList explorer_headers_en;
    QStringList recovery_headers_ar;
    QStringList recovery_headers_en;
    QStringList scan_headers_ar;
    QStringList scan_headers_en;
    QStringList threat_headers_ar;
    QStringList threat_headers_en;
    // Fixed texts the operations write into result cells, by their Arabic text.
    QHash<QString, QString> result_cells;
    // Why a malware scan or the listing of its findings did not complete, by Arabic text
    // (with the scanner's name and the reason as %1, %2).
    QHash<QString, QString> scan_failures;
    QStringList repair_headers_ar;
    QStringList repair_headers_en;
    // Check boxes, by their Arabic text.
    QHash<QString, QString> check_boxes;
    // What the FAT says of a deleted row (its tooltip, the search's log line), by Arabic text.
    QHash<QString, QString> recovery_estimates;
    // Where a deleted row was found, when that is not plain from its path (its tooltip).
    QHash<QString, QString> recovery_row_notes;
    // The Recovery table's views by estimate, in list order.
    QStringList estimate_views_ar;
    QStringList estimate_views_en;
    // What a screen reader calls the main controls that show no caption of their own, by the
    // control's object name: Arabic, English.
    struct AccessibleName {
        const char* object;
        QString arabic;
        QString english;
    };
    QList<AccessibleName> accessible_names;
};

const LanguageTables& language_tables();

}  // namespace ui
