/*
 * Builds the repair tab as three stacked groups (diagnosis, repair steps, formatting) inside one
 * scrolled widget, and wires each button to a page method or to a function supplied by the window.
 * The window passes those functions and its format flag in a struct, so the page does not call the
 * window class directly. Choosing another disk shows a verdict from the last reading, while the
 * diagnose button reads the disks again. The recommended action stays disabled until a diagnosis
 * has named one.
 */
#include "ui/repair_page.h"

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
#include <functional>
#include <utility>

#include "ui/classic_full.h"
#include "ui/page_host.h"

namespace ui {

namespace {

// The box belongs to the page and the returned layout to the box, so callers only add to the
// layout and never delete either.
QVBoxLayout* add_group(QWidget* page, QVBoxLayout* page_layout, const QString& title) {
    auto* group = new QGroupBox(title, page);
    auto* layout = new QVBoxLayout(group);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setSpacing(5);
    page_layout->addWidget(group);
    return layout;
}

// Plain text keeps Qt from interpreting angle brackets as markup, and word wrap lets long hints
// fit a narrow window. The label gets its parent once the layout belongs to a widget.
QLabel* add_label(QVBoxLayout* layout, const QString& text) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    layout->addWidget(label);
    return label;
}

// width x 28, and wider only where a text needs more ("Run recommended action").
QPushButton* fixed_button(const QString& text, int width) {
    // A Fixed policy makes the button take its size hint, and the minimum width raises it where
    // the text is short: with width 170, a hint of 120 gives 170 and a hint of 200 gives 200.
    auto* button = new QPushButton(text);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    button->setFixedHeight(28);
    button->setMinimumWidth(width);
    return button;
}

}  // namespace

RepairPage::RepairPage(PageHost& host, Window window, QWidget* parent)
    : QScrollArea(parent), host_(host), window_(std::move(window)) {
    // Created without a parent; setWidget at the end hands it, with everything laid out on it, to
    // the scroll area.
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
    repair_disk_combo_ = new QComboBox;
    repair_disk_combo_->setObjectName(QStringLiteral("repair_disk_combo"));
    disk_label->setBuddy(repair_disk_combo_);
    repair_disk_combo_->setMinimumWidth(320);
    disk_row->addWidget(disk_label);
    disk_row->addWidget(repair_disk_combo_, 1);
    diag->addLayout(disk_row);
    // activated comes only from the user's choice, not from setCurrentIndex, so refilling the list
    // in code does not trigger this. The slot judges the stored disks again without reading the
    // hardware.
    connect(repair_disk_combo_, qOverload<int>(&QComboBox::activated), this,
            [this](int) { repair_show_chosen_disk(); });
    auto* row1 = new QHBoxLayout;
    repair_detect_btn_ = fixed_button(QStringLiteral("تشخيص الآن"), 130);
    repair_auto_btn_ = fixed_button(QStringLiteral("تنفيذ الإجراء المقترح"), 170);
    // There is no recommendation before the first diagnosis; repair_show_chosen_disk decides the
    // state from then on.
    repair_auto_btn_->setEnabled(false);
    row1->addWidget(repair_detect_btn_);
    row1->addWidget(repair_auto_btn_);
    row1->addStretch(1);
    diag->addLayout(row1);
    // Two columns, item and result, match the pairs fill_repair_diag writes; it starts without
    // rows.
    repair_diag_table_ = new QTableWidget(0, 2);
    repair_diag_table_->setHorizontalHeaderLabels(
        {QStringLiteral("العنصر"), QStringLiteral("النتيجة")});
    repair_diag_table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    repair_diag_table_->setMinimumHeight(180);
    repair_diag_table_->setMaximumHeight(230);
    repair_diag_table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    diag->addWidget(repair_diag_table_);
    // This label is reused for the waiting text and for each verdict, so it is kept as a member
    // while the other hints are not.
    repair_recommend_ = add_label(diag, QStringLiteral("لم يتم التشخيص بعد."));
    connect(repair_detect_btn_, &QPushButton::clicked, this, [this]() { repair_diagnose(); });
    connect(repair_auto_btn_, &QPushButton::clicked, this,
            [this]() { repair_apply_recommended(); });

    // The repairs, in the order in which they are worth trying.
    QVBoxLayout* steps = add_group(page, layout, QStringLiteral("خطوات الإصلاح"));
    add_label(steps,
              QStringLiteral("1) حرف قرص عند الحاجة.  2) Online إذا كان Offline.  3) إزالة "
                             "Read Only.  4) RAW/Unknown → TestDisk.  5) التهيئة آخر خيار."));
    auto* row2 = new QHBoxLayout;
    // The last two entries copy the functions from window_, the member, because the constructor
    // parameter has already been moved from. The others go through this page's own methods, which
    // check the disk first.
    const std::pair<const char*, std::function<void()>> repairs[] = {
        {"إعطاء حرف قرص", [this]() { assign_drive_letter(); }},
        {"جعل Online", [this]() { make_online(); }},
        {"إزالة Read Only", [this]() { clear_readonly(); }},
        {"فتح TestDisk", window_.launch_testdisk},
        {"إدارة الأقراص", window_.open_diskmgmt},
    };
    for (const auto& [text, slot] : repairs) {
        // The table holds narrow string literals, so they are decoded as UTF-8 here; a Latin-1
        // conversion would garble the Arabic.
        auto* button = new QPushButton(QString::fromUtf8(text));
        button->setFixedHeight(28);
        button->setMaximumWidth(150);
        connect(button, &QPushButton::clicked, this, slot);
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
    quick_format_btn_ = fixed_button(QStringLiteral("تهيئة سريعة"), 145);
    full_format_btn_ = fixed_button(QStringLiteral("تهيئة كاملة"), 145);
    secure_erase_btn_ = fixed_button(QStringLiteral("مسح آمن USB"), 145);
    row3->addWidget(quick_format_btn_);
    row3->addWidget(full_format_btn_);
    row3->addWidget(secure_erase_btn_);
    row3->addStretch(1);
    // Adding the row to the group's layout is also what gives the three buttons their parent, the
    // group box.
    format->addLayout(row3);
    add_label(format, QStringLiteral("المسح الآمن نهائي ويتطلب كتابة ZELM."));
    // The window finds its widgets by their field names (the start-up self-check).
    repair_detect_btn_->setObjectName(QStringLiteral("repair_detect_btn"));
    repair_auto_btn_->setObjectName(QStringLiteral("repair_auto_btn"));
    repair_diag_table_->setObjectName(QStringLiteral("repair_diag_table"));
    repair_recommend_->setObjectName(QStringLiteral("repair_recommend"));
    quick_format_btn_->setObjectName(QStringLiteral("quick_format_btn"));
    full_format_btn_->setObjectName(QStringLiteral("full_format_btn"));
    secure_erase_btn_->setObjectName(QStringLiteral("secure_erase_btn"));
    connect(quick_format_btn_, &QPushButton::clicked, this, [this]() { quick_format_usb(); });
    connect(full_format_btn_, &QPushButton::clicked, this, [this]() { full_format_usb(); });
    connect(secure_erase_btn_, &QPushButton::clicked, this, [this]() { secure_erase_usb(); });
    // The parent is the format group's box and exists only after the row was added above; any
    // earlier, parentWidget would return null.
    add_format_progress(quick_format_btn_->parentWidget());

    // The stretch takes up spare height at the bottom, so the groups stay together at the top of a
    // tall window.
    layout->addStretch(1);
    // Lets the page follow the width of the scroll area; otherwise it would keep its own size and
    // the wrapped labels would not adapt.
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setWidget(page);
}

// The lambdas capture the window itself, so it has to outlive the page that calls them.
QWidget* ClassicFull::make_repair_tab() {
    RepairPage::Window window;
    window.selected_disk_number = [this]() { return selected_disk_number(); };
    window.refresh_usb = [this]() { refresh_usb(); };
    window.launch_testdisk = [this]() { launch_testdisk(); };
    window.open_diskmgmt = [this]() { open_diskmgmt(); };
    // A pointer to the window's own flag, not a copy, so the page and the window see the same busy
    // state.
    window.format_busy = &_format_busy;
    repair_page_ = new RepairPage(*this, std::move(window));
    // The page has no parent yet; the container it is added to takes ownership.
    return repair_page_;
}

}  // namespace ui
