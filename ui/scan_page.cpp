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

QWidget* ClassicFull::make_scan_tab() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);

    auto* group = new QGroupBox(QStringLiteral("خيارات الفحص"), page);
    auto* row = new QHBoxLayout(group);
    const struct {
        const char* name;
        QString text;
        void (EngineV220::*run)();
    } buttons[] = {
        {"scan_defender_quick", QStringLiteral("Defender سريع"), &EngineV220::defender_quick},
        {"scan_defender_custom", QStringLiteral("فحص USB كامل"), &EngineV220::defender_custom},
        {"scan_suspicious", QStringLiteral("تحليل ملفات مشبوهة"), &EngineV220::scan_suspicious},
    };
    for (const auto& b : buttons) {
        auto* button = new QPushButton(b.text, group);
        button->setObjectName(QString::fromLatin1(b.name));
        connect(button, &QPushButton::clicked, this, [this, run = b.run]() { (this->*run)(); });
        row->addWidget(button);
    }
    row->addStretch(1);
    layout->addWidget(group);

    scan_progress = new QProgressBar(page);
    scan_progress->setObjectName(QStringLiteral("scan_progress"));
    scan_progress->setRange(0, 100);
    scan_progress->setValue(0);
    scan_progress->setMinimumHeight(22);
    layout->addWidget(scan_progress);

    scan_status = new QLabel(QStringLiteral("جاهز للفحص."), page);
    scan_status->setObjectName(QStringLiteral("scan_status"));
    scan_status->setWordWrap(true);
    // Operations write their messages here; none of them is markup.
    scan_status->setTextFormat(Qt::PlainText);
    layout->addWidget(scan_status);

    scan_table = new QTableWidget(0, 3, page);
    scan_table->setObjectName(QStringLiteral("scan_table"));
    scan_table->setHorizontalHeaderLabels(
        {QStringLiteral("النوع"), QStringLiteral("المسار"), QStringLiteral("الحجم")});
    scan_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    scan_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    scan_table->setMinimumHeight(240);
    layout->addWidget(scan_table, 1);

    return page;
}

}  // namespace ui
