#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>
#include <QVBoxLayout>

#include "ui/classic_full.h"

namespace ui {

namespace {

QVBoxLayout* add_group(QWidget* page, QVBoxLayout* page_layout, const QString& title) {
    auto* group = new QGroupBox(title, page);
    auto* layout = new QVBoxLayout(group);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setSpacing(5);
    page_layout->addWidget(group);
    return layout;
}

QLabel* add_label(QVBoxLayout* layout, const QString& text) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    layout->addWidget(label);
    return label;
}

QPushButton* fixed_button(const QString& text, int width) {
    auto* button = new QPushButton(text);
    button->setFixedSize(width, 28);
    return button;
}

}  // namespace

QWidget* ClassicFull::make_repair_tab() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(6);

    // Diagnosis of a stick that is plugged in but not shown.
    QVBoxLayout* diag = add_group(page, layout, QStringLiteral("تشخيص USB غير الظاهر"));
    add_label(diag, QStringLiteral("إذا كان USB موصولًا ولا يظهر في Explorer، اضغط «تشخيص الآن» "
                                   "لتحديد السبب والإجراء الأنسب."));
    // The disk the diagnosis and the repairs work on; filled by each diagnosis with every USB
    // disk, those without a volume included.
    auto* disk_row = new QHBoxLayout;
    auto* disk_label = new QLabel(QStringLiteral("قرص USB:"));
    disk_label->setTextFormat(Qt::PlainText);
    repair_disk_combo = new QComboBox;
    repair_disk_combo->setObjectName(QStringLiteral("repair_disk_combo"));
    repair_disk_combo->setMinimumWidth(320);
    disk_row->addWidget(disk_label);
    disk_row->addWidget(repair_disk_combo, 1);
    diag->addLayout(disk_row);
    connect(repair_disk_combo, qOverload<int>(&QComboBox::activated), this,
            [this](int) { repair_show_chosen_disk(); });
    auto* row1 = new QHBoxLayout;
    repair_detect_btn = fixed_button(QStringLiteral("تشخيص الآن"), 130);
    repair_auto_btn = fixed_button(QStringLiteral("تنفيذ الإجراء المقترح"), 170);
    repair_auto_btn->setEnabled(false);
    row1->addWidget(repair_detect_btn);
    row1->addWidget(repair_auto_btn);
    row1->addStretch(1);
    diag->addLayout(row1);
    repair_diag_table = new QTableWidget(0, 2);
    repair_diag_table->setHorizontalHeaderLabels(
        {QStringLiteral("العنصر"), QStringLiteral("النتيجة")});
    repair_diag_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    repair_diag_table->setMinimumHeight(180);
    repair_diag_table->setMaximumHeight(230);
    repair_diag_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    diag->addWidget(repair_diag_table);
    repair_recommend = add_label(diag, QStringLiteral("لم يتم التشخيص بعد."));
    connect(repair_detect_btn, &QPushButton::clicked, this, [this]() { repair_diagnose(); });
    connect(repair_auto_btn, &QPushButton::clicked, this, [this]() { repair_apply_recommended(); });

    // The repairs, in the order in which they are worth trying.
    QVBoxLayout* steps = add_group(page, layout, QStringLiteral("خطوات الإصلاح"));
    add_label(steps,
              QStringLiteral("1) حرف قرص عند الحاجة.  2) Online إذا كان Offline.  3) إزالة "
                             "Read Only.  4) RAW/Unknown → TestDisk.  5) التهيئة آخر خيار."));
    auto* row2 = new QHBoxLayout;
    const std::pair<const char*, void (EngineV220::*)()> repairs[] = {
        {"إعطاء حرف قرص", &EngineV220::assign_drive_letter},
        {"جعل Online", &EngineV220::make_online},
        {"إزالة Read Only", &EngineV220::clear_readonly},
        {"فتح TestDisk", &EngineV220::launch_testdisk},
        {"إدارة الأقراص", &EngineV220::open_diskmgmt},
    };
    for (const auto& [text, slot] : repairs) {
        auto* button = new QPushButton(QString::fromUtf8(text));
        button->setFixedHeight(28);
        button->setMaximumWidth(150);
        connect(button, &QPushButton::clicked, this, [this, slot = slot]() { (this->*slot)(); });
        row2->addWidget(button);
    }
    row2->addStretch(1);
    steps->addLayout(row2);
    add_label(steps,
              QStringLiteral("مهم: إذا كانت الملفات مهمة، لا تستخدم التهيئة قبل الاسترجاع."));

    // Formatting and secure erase; their operations connect the buttons.
    QVBoxLayout* format = add_group(page, layout, QStringLiteral("التهيئة والمسح الآمن"));
    add_label(format, QStringLiteral(
                          "سريعة: استخدام عادي.  كاملة: أبطأ.  مسح آمن: قبل بيع أو إعطاء الفلاش."));
    auto* row3 = new QHBoxLayout;
    quick_format_btn = fixed_button(QStringLiteral("تهيئة سريعة"), 145);
    full_format_btn = fixed_button(QStringLiteral("تهيئة كاملة"), 145);
    secure_erase_btn = fixed_button(QStringLiteral("مسح آمن USB"), 145);
    row3->addWidget(quick_format_btn);
    row3->addWidget(full_format_btn);
    row3->addWidget(secure_erase_btn);
    row3->addStretch(1);
    format->addLayout(row3);
    add_label(format, QStringLiteral("المسح الآمن نهائي ويتطلب كتابة ZELM."));
    // The window finds its widgets by their field names (the start-up self-check).
    repair_detect_btn->setObjectName(QStringLiteral("repair_detect_btn"));
    repair_auto_btn->setObjectName(QStringLiteral("repair_auto_btn"));
    repair_diag_table->setObjectName(QStringLiteral("repair_diag_table"));
    repair_recommend->setObjectName(QStringLiteral("repair_recommend"));
    quick_format_btn->setObjectName(QStringLiteral("quick_format_btn"));
    full_format_btn->setObjectName(QStringLiteral("full_format_btn"));
    secure_erase_btn->setObjectName(QStringLiteral("secure_erase_btn"));
    connect_format_buttons();

    layout->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(page);
    return scroll;
}

}  // namespace ui
