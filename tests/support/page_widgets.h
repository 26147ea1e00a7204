/*
 * Gives tests one typed accessor function per widget, so a test names the widget's type and object
 * name nowhere itself.
 */
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>

#include "tests/support/window_harness.h"

// The Recovery and Repair pages' widgets, found below the window by their object names.
namespace testing_support::page_widgets {

// The function's name doubles as the object name through #name, so it must match the name set in
// the window exactly. A mismatch still compiles and ends the run in named() when the accessor is
// called.
#define ZELM_PAGE_WIDGET(type, name)      \
    inline type* name(const QObject& w) { \
        return named<type>(w, #name);     \
    }

// Expands to a function rec_type(w) that returns named<QComboBox>(w, "rec_type").
ZELM_PAGE_WIDGET(QComboBox, rec_type)
ZELM_PAGE_WIDGET(QLineEdit, rec_dest)
ZELM_PAGE_WIDGET(QLabel, quick_scan_note)
ZELM_PAGE_WIDGET(QProgressBar, rec_progress)
ZELM_PAGE_WIDGET(QLabel, rec_action_status)
ZELM_PAGE_WIDGET(QTableWidget, rec_table)
ZELM_PAGE_WIDGET(QPushButton, rec_copy_stop)
ZELM_PAGE_WIDGET(QCheckBox, rec_keep_folders)
ZELM_PAGE_WIDGET(QComboBox, rec_estimate_view)
ZELM_PAGE_WIDGET(QCheckBox, rec_skip_overwritten)
ZELM_PAGE_WIDGET(QLineEdit, rec_image)
ZELM_PAGE_WIDGET(QComboBox, repair_disk_combo)
ZELM_PAGE_WIDGET(QPushButton, repair_detect_btn)
ZELM_PAGE_WIDGET(QPushButton, repair_auto_btn)
ZELM_PAGE_WIDGET(QTableWidget, repair_diag_table)
ZELM_PAGE_WIDGET(QLabel, repair_recommend)
ZELM_PAGE_WIDGET(QPushButton, quick_format_btn)
ZELM_PAGE_WIDGET(QPushButton, full_format_btn)
ZELM_PAGE_WIDGET(QPushButton, secure_erase_btn)
ZELM_PAGE_WIDGET(QProgressBar, format_progress)

#undef ZELM_PAGE_WIDGET

}  // namespace testing_support::page_widgets
