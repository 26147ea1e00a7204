/*
 * Builds the recovery page as one scrollable column: category and destination, built-in searches,
 * an optional disk image box, outside tools, copy controls with bar and summary, the results table
 * and a guide. Button clicks are connected to the page's own methods, which do the work and report
 * back through the widgets created here. What the page needs from its window comes in as a set of
 * callbacks, filled by make_recovery_tab(). An event filter on the scroll viewport keeps the
 * table's minimum height in step with the visible area.
 */
#include "ui/recovery_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "platform/invoking_user.h"
#include "ui/classic_full.h"
#include "ui/disk_image_box.h"
#include "ui/page_host.h"

namespace ui {

namespace {

// Only the starting text of the destination field, which the user or set_destination() can
// replace. Windows gets a fixed folder on drive C, other systems a folder in the home directory
// that the platform layer reports.
QString default_recovery_folder() {
#ifdef Q_OS_WIN
    return QStringLiteral("C:\\RecoveredUSB_Deleted");
#else
    return QDir::toNativeSeparators(platform::user_home_folder() +
                                    QStringLiteral("/RecoveredUSB_Deleted"));
#endif
}

// A group that takes the page's width and only the height it needs.
QGroupBox* make_group(const QString& title, QWidget* parent) {
    auto* group = new QGroupBox(title, parent);
    // Maximum makes the size hint the upper limit for the height, so spare height in the page goes
    // to the table, which is added with a stretch factor.
    group->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    return group;
}

void set_group_margins(QLayout* layout) {
    layout->setContentsMargins(8, 6, 8, 6);
}

QLabel* wrapped_label(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

QLabel* rich_label(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // Set explicitly so that the markup is rendered without relying on Qt's detection. Wrapping
    // stays off; the guide text turns it on for itself.
    label->setTextFormat(Qt::RichText);
    return label;
}

// Any max_width of zero or less means no width limit, so the button may grow with its layout. The
// height is always fixed at 28.
QPushButton* button(const QString& text, QWidget* parent, int max_width = -1) {
    auto* b = new QPushButton(text, parent);
    b->setFixedHeight(28);
    if (max_width > 0) {
        b->setMaximumWidth(max_width);
    }
    return b;
}

// Keeps the table as tall as the visible page leaves below the copy row, its bar and its
// summary: scrolled to the copy buttons, the table fills the rest of the view, whatever the
// window's height (never under the page's 190 pixels).
class TableFillsView : public QObject {
  public:
    // Being a child of the table, the filter is deleted along with it and nobody has to keep the
    // pointer. The widgets in above are not owned and have to exist whenever the viewport is
    // resized.
    TableFillsView(QWidget* viewport, QTableWidget* table, QList<QWidget*> above, int spacing)
        : QObject(table),
          viewport_(viewport),
          table_(table),
          above_(std::move(above)),
          spacing_(spacing) {
        viewport_->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == viewport_ && event->type() == QEvent::Resize) {
            // With a viewport of 600, spacing 6 and widgets of 28, 20 and 17 pixels, this gives
            // 600 - 6 - 34 - 26 - 23 = 511. A viewport of 200 would give 111, so the minimum of
            // 190 is used and the page scrolls.
            int height = viewport_->height() - spacing_;
            for (const QWidget* widget : above_) {
                // Takes the larger of the current height and the hint, so a widget that is at
                // present lower than its hint still gets its full room.
                height -= std::max(widget->height(), widget->sizeHint().height()) + spacing_;
            }
            table_->setMinimumHeight(std::max(kTableMinimum, height));
        }
        // False passes the event on, so the scroll area still handles its own resize.
        return false;
    }

  private:
    // The same 190 is set on the table in the constructor, for the time before the first resize
    // arrives; change both together.
    static constexpr int kTableMinimum = 190;
    QWidget* viewport_;
    QTableWidget* table_;
    QList<QWidget*> above_;
    int spacing_;
};

const char* const kPhotoRecGuide =
    "<b>الأنواع:</b> صور: jpg, png, heic, tif &nbsp;&nbsp; | &nbsp;&nbsp; فيديو: mp4, mov "
    "&nbsp;&nbsp; | &nbsp;&nbsp; مستندات: pdf, doc, docx, xls, xlsx, txt &nbsp;&nbsp; | "
    "&nbsp;&nbsp; مضغوط: zip, 7z, rar<br><b>الخطوات:</b> File Formats → Reset → اختر الأنواع → "
    "OK → اختر القسم → FAT/NTFS/HFS+/ReiserFS/... → Whole → Browse إلى قرص آخر → "
    "Search.<br><b>مهم:</b> لا تحفظ الملفات المسترجعة على نفس USB المصدر.";

}  // namespace

// The host is kept by reference and has to outlive the page, while the callbacks are moved in and
// belong to it. Apart from make_image_box they are called without a check, so the creator has to
// set them.
RecoveryPage::RecoveryPage(PageHost& host, Window window, QWidget* parent)
    : QScrollArea(parent), host_(host), window_(std::move(window)) {
    // Lets the page widget follow the viewport's width and grow to fill its height; scrolling
    // starts once the minimum heights no longer fit.
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(6);

    // Category and destination.
    QGroupBox* search_group = make_group(QStringLiteral("البحث والاسترجاع"), page);
    auto* search_row = new QHBoxLayout(search_group);
    set_group_margins(search_row);
    search_row->setSpacing(6);
    rec_type_ = new QComboBox(search_group);
    rec_type_->setObjectName(QStringLiteral("rec_type"));
    // The searches pass the index of the chosen entry, not its text, to
    // engine::recovery_extensions(). The order is therefore part of the contract: adding or moving
    // an entry needs the matching change there.
    rec_type_->addItems({QStringLiteral("الكل"), QStringLiteral("صور"), QStringLiteral("فيديو"),
                         QStringLiteral("مستندات"), QStringLiteral("صوت"),
                         QStringLiteral("مضغوط")});
    rec_type_->setCurrentIndex(0);
    // Room for the longest entry of either language ("Documents"), with the frame's share,
    // within the list's 110 pixels.
    rec_type_->setMinimumContentsLength(10);
    rec_type_->setMaximumWidth(110);
    rec_dest_ = new QLineEdit(default_recovery_folder(), search_group);
    rec_dest_->setObjectName(QStringLiteral("rec_dest"));
    auto* choose = new QPushButton(QStringLiteral("اختيار"), search_group);
    choose->setFixedSize(74, 28);
    search_row->addWidget(new QLabel(QStringLiteral("النوع:"), search_group));
    search_row->addWidget(rec_type_);
    search_row->addWidget(new QLabel(QStringLiteral("الحفظ:"), search_group));
    // The only stretched item in the row, so the path field takes the width the others leave.
    search_row->addWidget(rec_dest_, 1);
    search_row->addWidget(choose);
    rec_keep_folders_ = new QCheckBox(QStringLiteral("الحفاظ على بنية المجلدات"), search_group);
    rec_keep_folders_->setObjectName(QStringLiteral("rec_keep_folders"));
    search_row->addWidget(rec_keep_folders_);
    // Passing the page as context object makes Qt drop the connection when the page is destroyed,
    // so the captured pointer is not used after that.
    connect(choose, &QPushButton::clicked, this, [this]() { choose_recovery(); });
    layout->addWidget(search_group);

    // Level 1: the built-in searches.
    QGroupBox* quick_group = make_group(QStringLiteral("المستوى 1 - البحث السريع"), page);
    auto* quick_layout = new QVBoxLayout(quick_group);
    set_group_margins(quick_layout);
    quick_layout->setSpacing(5);
    quick_layout->addWidget(wrapped_label(
        QStringLiteral("ابدأ هنا أولًا: بحث سريع وأقل تدخلاً من PhotoRec."), quick_group));
    auto* search_buttons = new QHBoxLayout;
    search_buttons->setSpacing(6);
    QPushButton* existing = button(QStringLiteral("عرض الموجود"), quick_group, 190);
    QPushButton* quick = button(QStringLiteral("بحث سريع عن المحذوف"), quick_group, 190);
    QPushButton* combined = button(QStringLiteral("بحث شامل"), quick_group, 190);
    search_buttons->addWidget(existing);
    search_buttons->addWidget(quick);
    search_buttons->addWidget(combined);
    search_buttons->addStretch(1);
    quick_layout->addLayout(search_buttons);
    // Starts empty and later shows the note that comes with a quick, image or combined search
    // result.
    quick_scan_note_ = wrapped_label(QString(), quick_group);
    quick_scan_note_->setObjectName(QStringLiteral("quick_scan_note"));
    quick_layout->addWidget(quick_scan_note_);
    connect(existing, &QPushButton::clicked, this, [this]() { recovery_existing(); });
    connect(quick, &QPushButton::clicked, this, [this]() { quick_deleted_scan(); });
    connect(combined, &QPushButton::clicked, this, [this]() { combined_recovery_scan(); });
    layout->addWidget(quick_group);
    // The disk image box is optional. Without it no image field is created, which is why the
    // methods using rec_image_ test it for null.
    if (window_.make_image_box) {
        QWidget* image_box = window_.make_image_box(page);
        add_image_search(image_box);
        layout->addWidget(image_box);
    }

    // Outside tools, two columns of equal width.
    QGroupBox* tools_group = make_group(QStringLiteral("أدوات الاسترجاع"), page);
    auto* tools_layout = new QHBoxLayout(tools_group);
    set_group_margins(tools_layout);
    tools_layout->setSpacing(12);
    auto* testdisk_column = new QVBoxLayout;
    testdisk_column->addWidget(rich_label(QStringLiteral("<b>TestDisk</b>"), tools_group));
    testdisk_column->addWidget(wrapped_label(
        QStringLiteral("للأقسام غير الظاهرة ومحاولة الحفاظ على الأسماء الأصلية."), tools_group));
    QPushButton* testdisk = button(QStringLiteral("تشغيل TestDisk"), tools_group);
    testdisk_column->addWidget(testdisk);
    auto* photorec_column = new QVBoxLayout;
    photorec_column->addWidget(rich_label(QStringLiteral("<b>PhotoRec</b>"), tools_group));
    photorec_column->addWidget(
        wrapped_label(QStringLiteral("استرجاع عميق حسب توقيع الملف عندما تكون بنية الملفات تالفة."),
                      tools_group));
    QPushButton* photorec = button(QStringLiteral("تشغيل PhotoRec"), tools_group);
    photorec_column->addWidget(photorec);
    // Equal stretch factors keep the two columns the same width although their texts differ in
    // length.
    tools_layout->addLayout(testdisk_column, 1);
    tools_layout->addLayout(photorec_column, 1);
    connect(testdisk, &QPushButton::clicked, this, [this]() { window_.launch_testdisk(); });
    connect(photorec, &QPushButton::clicked, this, [this]() { window_.launch_photorec(); });
    layout->addWidget(tools_group);

    // Copy buttons.
    auto* copy_row = new QHBoxLayout;
    copy_row->setSpacing(6);
    QPushButton* copy_selected = button(QStringLiteral("نسخ / استرجاع المحدد"), page, 180);
    QPushButton* copy_all = button(QStringLiteral("نسخ / استرجاع الكل"), page, 180);
    copy_row->addWidget(copy_selected);
    copy_row->addWidget(copy_all);
    rec_copy_stop_ = button(QStringLiteral("إيقاف"), page);
    rec_copy_stop_->setObjectName(QStringLiteral("rec_copy_stop"));
    // Disabled until do_recovery_copy() has registered a stop flag; from then on the copy's
    // finished step and stop_recovery_copy() decide its state.
    rec_copy_stop_->setEnabled(false);
    copy_row->addWidget(rec_copy_stop_);
    copy_row->addWidget(make_estimate_controls(page));
    copy_row->addStretch(1);
    connect(copy_selected, &QPushButton::clicked, this, [this]() { copy_recovery_selected(); });
    connect(copy_all, &QPushButton::clicked, this, [this]() { copy_recovery_all(); });
    connect(rec_copy_stop_, &QPushButton::clicked, this, [this]() { stop_recovery_copy(); });
    layout->addLayout(copy_row);

    rec_progress_ = new QProgressBar(page);
    rec_progress_->setObjectName(QStringLiteral("rec_progress"));
    rec_progress_->setFixedHeight(20);
    rec_progress_->setRange(0, 100);
    // Starts the bar in the same empty state that a failed search or copy returns it to.
    rec_progress_->reset();
    layout->addWidget(rec_progress_);

    rec_action_status_ = wrapped_label(QString(), page);
    rec_action_status_->setObjectName(QStringLiteral("rec_action_status"));
    layout->addWidget(rec_action_status_);

    // The column count and the label order below are relied on by the copy code, which reads six
    // cells per row and expects the path at index 4 and the source at index 5.
    rec_table_ = new QTableWidget(0, 6, page);
    rec_table_->setObjectName(QStringLiteral("rec_table"));
    rec_table_->setHorizontalHeaderLabels({QStringLiteral("الحالة"), QStringLiteral("الاسم"),
                                           QStringLiteral("النوع"), QStringLiteral("الحجم"),
                                           QStringLiteral("المسار"), QStringLiteral("المصدر")});
    rec_table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // Clicking a cell selects its whole row, and Ctrl or Shift extends the selection, which fits a
    // copy that works on complete rows.
    rec_table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    rec_table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    rec_table_->setMinimumHeight(190);
    // The only stretched entry in the page's column, so the table takes the height left over when
    // the page is taller than its contents need.
    layout->addWidget(rec_table_, 1);

    QGroupBox* guide_group = make_group(QStringLiteral("إرشادات PhotoRec"), page);
    auto* guide_layout = new QVBoxLayout(guide_group);
    set_group_margins(guide_layout);
    QLabel* guide = rich_label(QString::fromUtf8(kPhotoRecGuide), guide_group);
    guide->setWordWrap(true);
    guide_layout->addWidget(guide);
    layout->addWidget(guide_group);

    // Hands the page widget, created without a parent, to the scroll area, which then owns it.
    // This comes after the layout is set, as QScrollArea requires.
    setWidget(page);
    // Created last because it needs the finished widgets. The button copy_all stands for its whole
    // row, whose buttons share one fixed height, and the table owns the filter.
    new TableFillsView(viewport(), rec_table_, {copy_all, rec_progress_, rec_action_status_},
                       layout->spacing());
}

// Adds the path field and its two buttons to a box built elsewhere. A box with no layout, or one
// that is not a QBoxLayout, is left unchanged: no row appears and rec_image_ is not set.
void RecoveryPage::add_image_search(QWidget* box) {
    auto* box_layout = qobject_cast<QBoxLayout*>(box->layout());
    if (box_layout == nullptr) {
        return;
    }
    auto* search_row = new QHBoxLayout;
    search_row->addWidget(new QLabel(QStringLiteral("الصورة:"), box));
    rec_image_ = new QLineEdit(box);
    rec_image_->setObjectName(QStringLiteral("rec_image"));
    search_row->addWidget(rec_image_, 1);
    auto* choose = new QPushButton(QStringLiteral("اختيار صورة"), box);
    choose->setObjectName(QStringLiteral("rec_choose_image"));
    choose->setFixedHeight(28);
    auto* search = new QPushButton(QStringLiteral("بحث سريع في الصورة"), box);
    search->setObjectName(QStringLiteral("rec_search_image"));
    search->setFixedHeight(28);
    search_row->addWidget(choose);
    search_row->addWidget(search);
    box_layout->addLayout(search_row);
    connect(choose, &QPushButton::clicked, this, [this]() { choose_recovery_image(); });
    connect(search, &QPushButton::clicked, this, [this]() { quick_deleted_scan_image(); });
}

// Gives the text as typed, neither trimmed nor checked; do_recovery_copy() reads the same field
// when a copy starts.
QString RecoveryPage::destination() const {
    return rec_dest_->text();
}

void RecoveryPage::set_destination(const QString& folder) {
    rec_dest_->setText(folder);
}

void RecoveryPage::set_image_path(const QString& path) {
    // Without an image row the path is dropped silently, so callers need not know whether the box
    // was built.
    if (rec_image_ != nullptr) {
        rec_image_->setText(path);
    }
}

// The callbacks capture this window and the page keeps it as its host, so the window has to
// outlive the page.
QWidget* ClassicFull::make_recovery_tab() {
    RecoveryPage::Window window;
    // Reads the selection at the moment of the call and returns a copy. The page therefore sees a
    // later change of drive, while a search already started keeps the record it was given; drives
    // works the same way.
    window.current = [this]() { return current; };
    window.drives = [this]() { return drives; };
    window.launch_testdisk = [this]() { launch_testdisk(); };
    window.launch_photorec = [this]() { launch_photorec(); };
    window.make_image_box = [this](QWidget* parent) {
        return make_disk_image_box(*this, parent, true);
    };
    // The callbacks are moved into the page, so window must not be used after this line. The
    // pointer is kept for later calls as well as returned.
    recovery_page_ = new RecoveryPage(*this, std::move(window));
    return recovery_page_;
}

}  // namespace ui
