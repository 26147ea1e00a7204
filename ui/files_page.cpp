/*
 * Builds the files page from top to bottom: the category filter with its search button, the
 * results table, the destination row and the copy progress. The buttons only call the page's
 * operations, which read the filter, table and destination at that moment, so the widgets hold the
 * page's state. The order of the filter entries and of the table columns is shared with those
 * operations. The last function creates the page for the window and keeps a pointer to it.
 */
#include "ui/files_page.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QWidget>

#include "platform/invoking_user.h"
#include "ui/classic_full.h"

namespace ui {

namespace {

// Where listed files are copied until the person picks another folder.
QString default_files_destination() {
#ifdef Q_OS_WIN
    return QStringLiteral("C:\\RecoveredUSB_Current");
#else
    // Built with forward slashes and converted at the end, so the field shows the platform's own
    // separators.
    return QDir::toNativeSeparators(platform::user_home_folder() +
                                    QStringLiteral("/RecoveredUSB_Current"));
#endif
}

}  // namespace

// Keeps a reference to host, which must therefore outlive the page. Nothing is searched or copied
// here; that waits for the buttons.
FilesPage::FilesPage(PageHost& host, QWidget* parent) : QWidget(parent), host_(host) {
    auto* layout = new QVBoxLayout(this);

    auto* group = new QGroupBox(QStringLiteral("البحث والنسخ"), this);
    // Passing group to the constructor installs the row as the box's layout, so it needs no
    // addLayout call.
    auto* search_row = new QHBoxLayout(group);
    auto* filter_caption = new QLabel(QStringLiteral("نوع الملفات:"), group);
    search_row->addWidget(filter_caption);
    exp_filter_ = new QComboBox(group);
    // The buddy ties the caption to the field, which also lets assistive tools name the field by
    // it.
    filter_caption->setBuddy(exp_filter_);
    exp_filter_->setObjectName(QStringLiteral("exp_filter"));
    // The operations read the category by position, so the order here is the contract.
    exp_filter_->addItems({QStringLiteral("كل الملفات"), QStringLiteral("صور"),
                           QStringLiteral("فيديو"), QStringLiteral("مستندات"),
                           QStringLiteral("مضغوط"), QStringLiteral("تنفيذي")});
    // Position 0 is the entry for all files; images, for example, are position 1, and that number
    // is what explore passes on.
    exp_filter_->setCurrentIndex(0);
    // Room for the longest entry of either language: the list is sized once, in Arabic, and
    // the style sheet's frame takes a little of what Qt measures.
    exp_filter_->setMinimumContentsLength(13);
    search_row->addWidget(exp_filter_);
    auto* search = new QPushButton(QStringLiteral("بحث"), group);
    search->setObjectName(QStringLiteral("exp_search"));
    connect(search, &QPushButton::clicked, this, [this]() { explore(); });
    search_row->addWidget(search);
    search_row->addStretch(1);
    layout->addWidget(group);

    // Starts with no rows. The five columns follow the cell order in show_explorer: name, type,
    // size, modified, path. The path is therefore column 4, where the copy operations look for it.
    exp_table_ = new QTableWidget(0, 5, this);
    exp_table_->setObjectName(QStringLiteral("exp_table"));
    exp_table_->setHorizontalHeaderLabels({QStringLiteral("الاسم"), QStringLiteral("النوع"),
                                           QStringLiteral("الحجم"), QStringLiteral("آخر تعديل"),
                                           QStringLiteral("المسار")});
    exp_table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // A click on any cell selects its whole row, so a selection stands for files and not for
    // single cells.
    exp_table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Lets several rows be selected with Ctrl or Shift for one copy.
    exp_table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    layout->addWidget(exp_table_, 1);

    // Created without a parent; the addLayout call below hands it to the page's layout.
    auto* dest_row = new QHBoxLayout;
    auto* dest_caption = new QLabel(QStringLiteral("مكان النسخ:"), this);
    dest_row->addWidget(dest_caption);
    // Only a starting value: the field stays editable, and the folder is not created until a copy
    // starts.
    exp_dest_ = new QLineEdit(default_files_destination(), this);
    dest_caption->setBuddy(exp_dest_);
    exp_dest_->setObjectName(QStringLiteral("exp_dest"));
    dest_row->addWidget(exp_dest_, 1);
    auto* choose = new QPushButton(QStringLiteral("اختيار"), this);
    choose->setObjectName(QStringLiteral("exp_choose"));
    connect(choose, &QPushButton::clicked, this, [this]() { choose_explorer_dest(); });
    dest_row->addWidget(choose);
    auto* copy_selected = new QPushButton(QStringLiteral("نسخ المحدد"), this);
    copy_selected->setObjectName(QStringLiteral("exp_copy_selected"));
    connect(copy_selected, &QPushButton::clicked, this, [this]() { copy_explorer_selected(); });
    dest_row->addWidget(copy_selected);
    auto* copy_all = new QPushButton(QStringLiteral("نسخ الكل"), this);
    copy_all->setObjectName(QStringLiteral("exp_copy_all"));
    connect(copy_all, &QPushButton::clicked, this, [this]() { copy_explorer_all(); });
    dest_row->addWidget(copy_all);
    layout->addLayout(dest_row);

    exp_copy_progress_ = new QProgressBar(this);
    exp_copy_progress_->setObjectName(QStringLiteral("exp_copy_progress"));
    // Read as a percentage, though copy_sources sets only the two ends, 0 at the start and 100
    // when the copy is over.
    exp_copy_progress_->setRange(0, 100);
    // Empty until the first copy starts.
    exp_copy_progress_->reset();
    layout->addWidget(exp_copy_progress_);

    // Stays empty until the first copy ends, when copy_sources writes the counts here.
    exp_copy_status_ = new QLabel(this);
    exp_copy_status_->setObjectName(QStringLiteral("exp_copy_status"));
    layout->addWidget(exp_copy_status_);
}

QWidget* ClassicFull::make_files_tab() {
    // Made without a parent, so the caller has to put the returned widget into a container that
    // takes ownership. The window itself is the page's host, and files_page_ is a plain pointer
    // that does not own the page.
    files_page_ = new FilesPage(*this);
    return files_page_;
}

}  // namespace ui
