/*
 * Builds the scan page: a row of buttons, a progress bar, a status line and two result tables.
 * Each button runs one of the page's own operations, which report back through the bar, label and
 * tables created here. The object names set along the way let code outside the page find these
 * widgets by name.
 */
#include "ui/scan_page.h"

#include <QAbstractItemView>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QWidget>

#include "ui/classic_full.h"

namespace ui {

ScanPage::ScanPage(PageHost& host, QWidget* parent) : QWidget(parent), host_(host) {
    auto* layout = new QVBoxLayout(this);

    auto* group = new QGroupBox(QStringLiteral("خيارات الفحص"), this);
    auto* row = new QHBoxLayout(group);
    // Object name, caption and handler stay together, so a further scan button needs just one more
    // row here.
    const struct {
        const char* name;
        QString text;
        void (ScanPage::*run)();
    } buttons[] = {
        {"scan_defender_quick", QStringLiteral("Defender سريع"), &ScanPage::defender_quick},
        {"scan_defender_custom", QStringLiteral("فحص USB كامل"), &ScanPage::defender_custom},
        {"scan_suspicious", QStringLiteral("تحليل ملفات مشبوهة"), &ScanPage::scan_suspicious},
    };
    for (const auto& b : buttons) {
        auto* button = new QPushButton(b.text, group);
        button->setObjectName(QString::fromLatin1(b.name));
        // The handler pointer is copied into the lambda because b refers to an array that is gone
        // once the constructor returns, long before a click.
        connect(button, &QPushButton::clicked, this, [this, run = b.run]() { (this->*run)(); });
        row->addWidget(button);
    }
    row->addStretch(1);
    layout->addWidget(group);

    scan_progress_ = new QProgressBar(this);
    scan_progress_->setObjectName(QStringLiteral("scan_progress"));
    scan_progress_->setRange(0, 100);
    scan_progress_->setValue(0);
    scan_progress_->setMinimumHeight(22);
    layout->addWidget(scan_progress_);

    scan_status_ = new QLabel(QStringLiteral("جاهز للفحص."), this);
    scan_status_->setObjectName(QStringLiteral("scan_status"));
    scan_status_->setWordWrap(true);
    // Operations write their messages here; none of them is markup.
    scan_status_->setTextFormat(Qt::PlainText);
    layout->addWidget(scan_status_);

    // Columns are type, path and size, in that order; code that fills a row has to follow it.
    scan_table_ = new QTableWidget(0, 3, this);
    scan_table_->setObjectName(QStringLiteral("scan_table"));
    scan_table_->setHorizontalHeaderLabels(
        {QStringLiteral("النوع"), QStringLiteral("المسار"), QStringLiteral("الحجم")});
    scan_table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    scan_table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    scan_table_->setMinimumHeight(240);
    // Stretch factor 1 hands spare height to this table, while the widgets around it keep their
    // own height.
    layout->addWidget(scan_table_, 1);

    scan_threats_ = new QTableWidget(0, 2, this);
    scan_threats_->setObjectName(QStringLiteral("scan_threats"));
    scan_threats_->setHorizontalHeaderLabels({QStringLiteral("المسار"), QStringLiteral("التهديد")});
    scan_threats_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    scan_threats_->setSelectionBehavior(QAbstractItemView::SelectRows);
    scan_threats_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    scan_threats_->setMaximumHeight(160);
    // A hidden widget takes no room in the layout, so the page shows no gap until there are
    // findings.
    scan_threats_->hide();
    layout->addWidget(scan_threats_);
}

QWidget* ClassicFull::make_scan_tab() {
    // The page gets no parent here; whoever receives it must place it in one for Qt to delete it.
    // scan_page_ keeps a typed pointer to the same object.
    scan_page_ = new ScanPage(*this);
    return scan_page_;
}

}  // namespace ui
