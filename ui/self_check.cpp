/*
 * Checks that the built window holds the widgets and toolbar entries listed here, and logs the
 * outcome. Problems are collected first, so one log line names all that were found missing. The
 * window and its pages must exist before the check runs.
 */
#include <QAction>
#include <QToolBar>

#include "ui/classic_full.h"

namespace ui {

namespace {

// The widgets the page operations rely on, by the field names their pages give them; each
// page builder names its widgets after their fields.
const char* const kRequiredWidgets[] = {
    "tabs",
    "drive_combo",
    "scan_progress",
    "scan_status",
    "scan_table",
    "exp_table",
    "rec_table",
    "rec_progress",
    "repair_diag_table",
    "repair_detect_btn",
    "repair_auto_btn",
};

struct ToolbarEntry {
    const char* arabic;
    const char* english;
};

// An entry counts under either language's text.
const ToolbarEntry kToolbarEntries[] = {
    {"الرئيسية", "Home"},
    {"الفحص", "Scan"},
    {"الملفات", "Files"},
    {"الاسترجاع", "Recovery"},
    {"إصلاح USB", "USB Repair"},
    {"الأدوات", "Tools"},
    {"السجل", "Logs"},
    {"صحة USB", "USB Health"},
    {"TestDisk", "TestDisk"},
    {"PhotoRec", "PhotoRec"},
    {"إدارة الأقراص", "Disk Management"},
};

}  // namespace

bool ClassicFull::self_check_ui() {
    QStringList problems;
    for (const char* name : kRequiredWidgets) {
        // findChild searches the whole tree below the window, so a widget nested deep in a page is
        // found too.
        if (findChild<QObject*>(QString::fromLatin1(name)) == nullptr) {
            problems << QString::fromLatin1(name);
        }
    }
    if (toolbar == nullptr) {
        problems << QStringLiteral("toolbar-check");
    } else {
        QStringList texts;
        for (const QAction* action : toolbar->actions()) {
            // Actions without text, such as separators, have nothing to compare.
            if (!action->text().isEmpty()) {
                texts << action->text();
            }
        }
        for (const ToolbarEntry& entry : kToolbarEntries) {
            const QString arabic = QString::fromUtf8(entry.arabic);
            // A toolbar showing only "Scan" satisfies the second entry. When both texts are
            // absent, the Arabic one goes into the report, after "toolbar:".
            if (!texts.contains(arabic) && !texts.contains(QString::fromUtf8(entry.english))) {
                problems << QStringLiteral("toolbar:") + arabic;
            }
        }
    }
    if (!problems.isEmpty()) {
        log(QStringLiteral("UI SELF-CHECK missing: ") + problems.join(QStringLiteral(", ")));
        return false;
    }
    log(QStringLiteral("UI SELF-CHECK: OK"));
    return true;
}

}  // namespace ui
