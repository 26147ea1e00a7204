/*
 * Gives the main window its colours, font and control sizes through one style sheet, which Qt
 * hands down to the child widgets.
 */
#include "ui/classic_full.h"

namespace ui {

// The classic light look, on top of the platform style; later rules refine earlier ones.
void ClassicFull::apply_classic_light() {
    // Type selectors also match subclasses and weigh the same, so where two rules set one property
    // the later rule wins; the general QWidget rule therefore has to stay first. Heights count the
    // content alone: a button's 22 to 30 px, plus 2 px padding and 1 px border above and below,
    // comes to 28 to 36 px on screen.
    setStyleSheet(QStringLiteral(
        "QMainWindow,QWidget{background:#f0f0f0;color:#000;font-family:'Segoe UI';font-size:9pt;}"
        "QMenuBar,QMenu,QToolBar,QStatusBar{background:#f5f5f5;color:#000;}"
        "QToolBar{spacing:1px;padding:1px;}"
        "QToolButton{padding:1px 5px;margin:0px;min-height:20px;max-height:28px;}"
        "QGroupBox{border:1px solid #d7d7d7;margin-top:7px;padding-top:7px;}"
        "QGroupBox::title{subcontrol-origin:margin;left:8px;padding:0px 3px;}"
        "QTreeWidget,QTableWidget,QTextEdit,QLineEdit,QComboBox{background:#fff;color:#000;"
        "border:1px solid #aeb4bc;}"
        "QHeaderView::section{background:#f7f7f7;color:#000;border:1px solid #d7d7d7;"
        "padding:4px;}"
        "QPushButton{background:#f7f7f7;color:#000;border:1px solid #b7bcc3;padding:2px 8px;"
        "min-height:22px;max-height:30px;}"
        "QLineEdit, QComboBox{min-height:24px;max-height:28px;}"
        "QPushButton:hover{background:#eaf2fb;border-color:#7aa7d9;}"
        "QTabWidget::pane{border:1px solid #c8ccd2;background:#f0f0f0;}"
        "QTabBar::tab{background:#f5f5f5;color:#000;border:1px solid #c8ccd2;padding:5px 12px;}"
        "QTabBar::tab:selected{background:#fff;}"
        "QProgressBar{background:#fff;color:#000;border:1px solid #aeb4bc;text-align:center;}"
        "QProgressBar::chunk{background:#6aa7e8;}"
        "QScrollArea, QScrollArea > QWidget > QWidget{background:#f0f0f0;border:none;}"));
}

}  // namespace ui
