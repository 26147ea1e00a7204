/*
 * Builds the main window and keeps its device panel in step with the USB volume chosen in the
 * drive box. Menus, toolbar buttons and shortcuts call methods of this class and of its EngineV220
 * base, or show_page, which switches a tab stack by position. Device data takes one path:
 * refresh_usb reads the volumes into drives and fills the box, then drive_changed copies the
 * chosen record into current and from there into the labels. The widgets must exist before the
 * first refresh, so a timer started at the end of the constructor triggers it. The destructor
 * waits for workers that are still running.
 */
#include "ui/classic_full.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QShortcut>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include "engine/drive_reselection.h"
#include "engine/size_text.h"
#include "engine/usb_enumeration.h"
#include "engine/worker.h"
#include "platform/backend.h"
#include "ui/display_text.h"
#include "ui/display_views.h"
#include "ui/home_page.h"
#include "ui/log_page.h"
#include "ui/scan_page.h"
#include "ui/user_dialogs.h"
#include "zelm_version.h"

namespace ui {

namespace {
const QString kBoxTitle = QStringLiteral("Zelm USB Inspector");
}  // namespace

// The order matters: build_ui creates the labels and pages that drive_changed writes to,
// build_status adds the status labels, and link_tab_orders walks the finished pages. The passes
// over tables and labels follow, because they reach just the children that exist when they run.
ClassicFull::ClassicFull(std::shared_ptr<platform::Backend> backend,
                         std::shared_ptr<UserDialogs> dialogs, QWidget* parent)
    : QMainWindow(parent), EngineV220(std::move(backend), std::move(dialogs)) {
    setWindowTitle(title_text());
    resize(1050, 650);
    setMinimumSize(920, 580);
    const QString icon_path =
        QCoreApplication::applicationDirPath() + QStringLiteral("/assets/zelm_usb.ico");
    // A missing icon file is no error: the window then keeps the default icon.
    if (QFileInfo::exists(icon_path)) {
        setWindowIcon(QIcon(icon_path));
    }
    build_menu();
    build_toolbar();
    build_ui();
    build_status();
    link_tab_orders();
    // Every table and label is built by now: device text shown later is plain, isolated text.
    for (QTableWidget* table : findChildren<QTableWidget*>()) {
        isolate_cells(table);
    }
    make_labels_plain(this);
    apply_classic_light();
    apply_language(QStringLiteral("ar"));
    // Both timers fire once the event loop runs, so the window can show before the volume search
    // blocks this thread. The refresh is due at 150 ms, ahead of the self-check at 400 ms. With
    // this as the context object, a call is dropped if the window is destroyed first.
    QTimer::singleShot(150, this, [this]() { refresh_usb(); });
    QTimer::singleShot(400, this, [this]() { self_check_ui(); });
}

QString ClassicFull::title_text() {
    // The compiler joins adjacent string literals, so ZELM_VERSION has to be a macro for a plain
    // string literal; a variable would not compile here.
    return QStringLiteral("Zelm USB Inspector " ZELM_VERSION " - Classic Windows UI");
}

ClassicFull::~ClassicFull() {
    // A thread object must not be destroyed while it runs; every worker ends by itself
    // (each request has its own time-out), so wait rather than cut a copy or a scan short.
    for (engine::Worker* worker : workers) {
        // Cuts the worker's signals to this window first, so that a worker ending during the wait
        // calls no handler of an object that is being torn down. wait() then blocks until the
        // thread has finished.
        worker->disconnect(this);
        worker->wait();
    }
}

void ClassicFull::build_menu() {
    menu_file = menuBar()->addMenu(QStringLiteral("ملف"));
    QAction* refresh = menu_file->addAction(QStringLiteral("تحديث وحدات USB"));
    connect(refresh, &QAction::triggered, this, [this]() { refresh_usb(); });
    menu_file->addSeparator();
    QAction* quit = menu_file->addAction(QStringLiteral("خروج"));
    // Leaves through close() rather than by quitting the application directly, so that closeEvent
    // can still ask about running work.
    connect(quit, &QAction::triggered, this, &QWidget::close);

    // Each entry does what it names: the scan shows the Scan page, where its result lands.
    menu_tools = menuBar()->addMenu(QStringLiteral("أدوات"));
    QAction* malware_scan = menu_tools->addAction(QStringLiteral("فحص Defender"));
    connect(malware_scan, &QAction::triggered, this, [this]() {
        // The page is switched before the scan starts because set_status passes its text on to the
        // Scan page only while tab 1 is current.
        show_page(1);
        defender_quick();
    });
    QAction* testdisk = menu_tools->addAction(QStringLiteral("TestDisk"));
    connect(testdisk, &QAction::triggered, this, [this]() { launch_testdisk(); });
    QAction* photorec = menu_tools->addAction(QStringLiteral("PhotoRec"));
    connect(photorec, &QAction::triggered, this, [this]() { launch_photorec(); });
    menu_tools->addSeparator();
    QAction* disk_management = menu_tools->addAction(QStringLiteral("إدارة الأقراص"));
    connect(disk_management, &QAction::triggered, this, [this]() { open_diskmgmt(); });

    menu_view = menuBar()->addMenu(QStringLiteral("عرض"));
    // The numbers are the tab positions from build_ui: 0 home, 2 files, 3 recovery, 6 log. If a
    // tab moves there, they must change here too.
    const QList<QPair<QString, int>> views = {{QStringLiteral("الرئيسية"), 0},
                                              {QStringLiteral("مستكشف USB"), 2},
                                              {QStringLiteral("البحث والاسترجاع"), 3},
                                              {QStringLiteral("السجل"), 6}};
    for (const auto& [text, page] : views) {
        QAction* view = menu_view->addAction(text);
        // The copy page = page is needed because a C++17 lambda cannot capture a structured
        // binding directly. It is taken by value, as the loop variable is gone when the action
        // fires.
        connect(view, &QAction::triggered, this, [this, page = page]() { show_page(page); });
    }

    menu_help = menuBar()->addMenu(QStringLiteral("مساعدة"));
    QAction* help = menu_help->addAction(QStringLiteral("شرح مفصل"));
    help->setShortcut(QKeySequence(Qt::Key_F1));
    connect(help, &QAction::triggered, this, [this]() { show_detailed_help(); });
    QAction* about = menu_help->addAction(QStringLiteral("حول البرنامج"));
    connect(about, &QAction::triggered, this, [this]() { show_about(); });
    QAction* settings = menu_help->addAction(QStringLiteral("الإعدادات"));
    connect(settings, &QAction::triggered, this, [this]() { show_settings(); });

    // An Arabic title has no Latin letter to underline: the same Alt+letter as in English
    // opens it.
    const QList<QPair<Qt::Key, QMenu*>> keys = {{Qt::Key_F, menu_file},
                                                {Qt::Key_T, menu_tools},
                                                {Qt::Key_V, menu_view},
                                                {Qt::Key_H, menu_help}};
    for (const auto& [key, menu] : keys) {
        auto* shortcut = new QShortcut(QKeySequence(Qt::ALT | key), this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this,
                [this, menu = menu]() { menuBar()->setActiveAction(menu->menuAction()); });
        // Kept so that the shortcuts can be reached later: if a menu title claims the same
        // Alt+letter through a mnemonic, Qt treats the key as ambiguous and does not emit
        // activated.
        menu_keys_.append(shortcut);
    }
}

void ClassicFull::build_toolbar() {
    toolbar = addToolBar(QStringLiteral("Main"));
    toolbar->setObjectName(QStringLiteral("toolbar"));
    toolbar->setMovable(false);
    // Adds one button to toolbar, which must already be set. An empty target leaves the action
    // unconnected; the action is returned so that the caller can give it a shortcut or keep it.
    auto add = [this](const QString& text, std::function<void()> target) {
        QAction* action = toolbar->addAction(text);
        if (target) {
            connect(action, &QAction::triggered, this, std::move(target));
        }
        return action;
    };
    add(QStringLiteral("تحديث USB"), [this]() { refresh_usb(); });
    toolbar->addSeparator();
    const QStringList pages = {QStringLiteral("الرئيسية"),  QStringLiteral("الفحص"),
                               QStringLiteral("الملفات"),   QStringLiteral("الاسترجاع"),
                               QStringLiteral("إصلاح USB"), QStringLiteral("الأدوات"),
                               QStringLiteral("السجل")};
    // The list must follow the tab order of build_ui, since the position goes to show_page and
    // also picks the key. Index 2 is the files page and Key_1 + 2 is Key_3, so Ctrl+3 opens it.
    for (int index = 0; index < pages.size(); ++index) {
        QAction* page = add(pages[index], [this, index]() { show_page(index); });
        // Ctrl+1 ... Ctrl+7 reach every page from the keyboard.
        page->setShortcut(QKeySequence(Qt::CTRL | static_cast<Qt::Key>(Qt::Key_1 + index)));
        page->setShortcutContext(Qt::WindowShortcut);
    }
    add(QStringLiteral("صحة USB"), [this]() { show_usb_health(); });
    add(QStringLiteral("TestDisk"), [this]() { launch_testdisk(); });
    add(QStringLiteral("PhotoRec"), [this]() { launch_photorec(); });
    add(QStringLiteral("إدارة الأقراص"), [this]() { open_diskmgmt(); });
    toolbar->addSeparator();
    lang_action = add(QStringLiteral("English"), [this]() { toggle_language(); });
}

void ClassicFull::build_ui() {
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(6);

    device_group = new QGroupBox(QStringLiteral("الجهاز"), central);
    auto* device_row = new QHBoxLayout(device_group);
    device_label = new QLabel(QStringLiteral("محرك USB:"), device_group);
    drive_combo = new QComboBox(device_group);
    drive_combo->setObjectName(QStringLiteral("drive_combo"));
    device_label->setBuddy(drive_combo);
    refresh_button = new QPushButton(QStringLiteral("تحديث"), device_group);
    refresh_button->setObjectName(QStringLiteral("refresh_button"));
    admin_label = new QLabel(
        backend().is_admin() ? QStringLiteral("Administrator") : QStringLiteral("Standard User"),
        device_group);
    device_row->addWidget(device_label);
    device_row->addWidget(drive_combo, 1);
    device_row->addWidget(refresh_button);
    device_row->addWidget(admin_label);
    // Connected while the box is still empty, so nothing fires yet. A change of index at this
    // point would run drive_changed, which writes to labels and to a home page that are created
    // further down.
    connect(drive_combo, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this]() { drive_changed(); });
    connect(refresh_button, &QPushButton::clicked, this, [this]() { refresh_usb(); });
    layout->addWidget(device_group);

    auto* body = new QWidget(central);
    auto* body_layout = new QVBoxLayout(body);
    body_layout->setContentsMargins(0, 0, 0, 0);
    info_group = new QGroupBox(QStringLiteral("معلومات الجهاز"), body);
    info_group->setMaximumHeight(140);
    auto* form = new QFormLayout(info_group);
    const QStringList captions = {QStringLiteral("الموديل:"),       QStringLiteral("حرف القرص:"),
                                  QStringLiteral("نظام الملفات:"),  QStringLiteral("السعة:"),
                                  QStringLiteral("المساحة الحرة:"), QStringLiteral("الحالة:")};
    // Addresses of the member pointers, so that the loop can create each value label and store it
    // in its member. The order must match captions: row 3 is the capacity caption and fills
    // lbl_size.
    QLabel** values[] = {&lbl_model, &lbl_drive, &lbl_fs, &lbl_size, &lbl_free, &lbl_health};
    for (int row = 0; row < captions.size(); ++row) {
        auto* caption = new QLabel(captions[row], info_group);
        *values[row] = new QLabel(QStringLiteral("-"), info_group);
        form_labels.append(caption);
        form->addRow(caption, *values[row]);
    }
    body_layout->addWidget(info_group);

    tabs = new QTabWidget(body);
    tabs->setObjectName(QStringLiteral("tabs"));
    // The order of these calls fixes the page numbers used by the View menu, the toolbar and
    // set_status, which takes 1 to be the Scan page.
    tabs->addTab(make_home_tab(), QStringLiteral("الرئيسية"));
    tabs->addTab(make_scan_tab(), QStringLiteral("الفحص"));
    tabs->addTab(make_files_tab(), QStringLiteral("الملفات"));
    tabs->addTab(make_recovery_tab(), QStringLiteral("الاسترجاع"));
    tabs->addTab(make_repair_tab(), QStringLiteral("إصلاح USB"));
    tabs->addTab(make_tools_tab(), QStringLiteral("الأدوات"));
    tabs->addTab(make_log_tab(), QStringLiteral("السجل"));
    tabs->tabBar()->hide();
    body_layout->addWidget(tabs, 1);
    layout->addWidget(body, 1);
    setCentralWidget(central);
}

void ClassicFull::build_status() {
    status_device = new QLabel(QStringLiteral("USB: غير متصل"), this);
    status_message = new QLabel(QStringLiteral("جاهز"), this);
    statusBar()->addWidget(status_device);
    statusBar()->addPermanentWidget(status_message);
}

void ClassicFull::link_tab_orders() {
    // One chain: the device row, then every page's controls in reading order, back to the
    // device row. Qt passes over hidden pages, so Tab cycles through the device row and the
    // page shown. The page stack itself, whose tab bar is hidden, takes no focus.
    tabs->setFocusPolicy(Qt::NoFocus);
    tabs->tabBar()->setFocusPolicy(Qt::NoFocus);
    // setTabOrder(a, b) puts b right after a, so the chain is linked pair by pair from its start;
    // previous holds the last widget linked.
    QWidget::setTabOrder(drive_combo, refresh_button);
    QWidget* previous = refresh_button;
    for (int index = 0; index < tabs->count(); ++index) {
        // findChildren goes depth first through the children in the order their parent holds them,
        // so Tab follows the order in which a page creates its controls, not their place in the
        // layout.
        for (QWidget* widget : tabs->widget(index)->findChildren<QWidget*>()) {
            // True for a child to which its parent hands on the focus. The parent already leads to
            // it, so linking the child as well would give one control two places in the chain.
            const bool proxy =
                widget->parentWidget() != nullptr && widget->parentWidget()->focusProxy() == widget;
            if ((widget->focusPolicy() & Qt::TabFocus) == 0 || proxy) {
                continue;
            }
            // Tab leaves a table or the log instead of walking its cells.
            if (auto* view = qobject_cast<QAbstractItemView*>(widget)) {
                view->setTabKeyNavigation(false);
            }
            if (auto* text = qobject_cast<QTextEdit*>(widget)) {
                text->setTabChangesFocus(true);
            }
            QWidget::setTabOrder(previous, widget);
            previous = widget;
        }
    }
    // Closes the ring. If no page had a control to link, previous is still refresh_button and the
    // ring holds just the two device controls.
    QWidget::setTabOrder(previous, drive_combo);
}

void ClassicFull::show_page(int index) {
    tabs->setCurrentIndex(index);
}

void ClassicFull::set_status(const QString& msg) {
    status_message->setText(msg);
    // The text is repeated on the Scan page while that page is shown. The null checks cover calls
    // made before the pages and the tab stack exist.
    if (scan_page_ != nullptr && tabs != nullptr && tabs->currentIndex() == 1) {
        scan_page_->show_status(msg);
    }
    // Lets the new text be painted before the caller goes on with work that blocks this thread.
    // Clicks and timers are handled here too, so a caller must have its busy flags set before it
    // calls set_status.
    QCoreApplication::processEvents();
}

void ClassicFull::warn(const QString& msg) {
    dialogs().warning(this, kBoxTitle, msg);
}

void ClassicFull::log(const QString& msg) {
    // Messages that come before the log page exists are dropped.
    if (log_page_ != nullptr) {
        log_page_->append(msg);
    }
}

// Replaces the table's rows. The column count is not touched, so the table must already have as
// many columns as the widest row. A row shorter than that leaves the cells to its right as they
// were, so pass full rows.
void ClassicFull::fill(QTableWidget* table, const QList<QStringList>& rows) {
    isolate_cells(table);
    // Rows must exist before setItem can place anything in them; shrinking the count also deletes
    // the items of the surplus rows. The table owns the items set below.
    table->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < rows[r].size(); ++c) {
            table->setItem(r, c, new QTableWidgetItem(rows[r][c]));
        }
    }
}

// Empty when no volume is chosen or the chosen one has no drive letter, so callers must be ready
// for an empty path.
QString ClassicFull::root_path() const {
    if (!current || current->drive().isEmpty()) {
        return QString();
    }
    return backend().volume_root(current->drive());
}

void ClassicFull::refresh_usb() {
    status_message->setText(QStringLiteral("جاري البحث عن USB..."));
    // The search below runs on this thread, so the message has to be painted now or it would not
    // be seen until the search is over.
    QCoreApplication::processEvents();
    // After a format or a repair the list is read again; the person's volume stays chosen.
    const std::optional<engine::DriveRecord> before = current;
    drives = engine::get_usb_drives(backend());
    {
        // clear, addItem and setCurrentIndex can each emit currentIndexChanged. Blocking them
        // keeps drive_changed from running on a half-filled list; the blocker ends with this
        // scope, and one explicit call follows.
        const QSignalBlocker blocker(drive_combo);
        drive_combo->clear();
        if (drives.isEmpty()) {
            drive_combo->addItem(QStringLiteral("لا يوجد USB"));
        } else {
            for (const engine::DriveRecord& record : drives) {
                const QString name = record.friendly_name();
                // The item carries the whole record as its data, and drive_changed reads it back
                // from there. The placeholder for an empty list has no data, which is how it comes
                // to mean that no volume is chosen.
                drive_combo->addItem(isolated(record.drive() + QStringLiteral("  ") +
                                              (name.isEmpty() ? QStringLiteral("USB") : name)),
                                     QVariant::fromValue(record));
            }
        }
        // Item i of the box is drives[i], so an index into drives can be used for the box as it
        // is.
        drive_combo->setCurrentIndex(engine::reselected_drive_index(drives, before));
    }
    drive_changed();
    status_message->setText(QStringLiteral("جاهز"));
}

// Shows the record stored at the last refresh and does not ask the device again, so free space and
// health are as old as that refresh.
void ClassicFull::drive_changed() {
    const QVariant data = drive_combo->currentData();
    if (data.canConvert<engine::DriveRecord>() && data.isValid()) {
        current = data.value<engine::DriveRecord>();
    } else {
        current.reset();
    }
    if (!current) {
        for (QLabel* label : {lbl_model, lbl_drive, lbl_fs, lbl_size, lbl_free, lbl_health}) {
            label->setText(QStringLiteral("-"));
        }
        home_page_->show_connected(false);
        status_device->setText(QStringLiteral("USB: غير متصل"));
        return;
    }
    // Values from the device, each isolated so a Latin name keeps its order on the
    // right-to-left panel.
    auto value = [](const QString& text, const QString& fallback) {
        return text.isEmpty() ? fallback : isolated(text);
    };
    lbl_model->setText(value(current->friendly_name(), QStringLiteral("USB")));
    // The volume as Explorer names it: its label, then where it is.
    const QString label = current->label();
    // With label DATA and drive E: this shows "DATA (E:)". Without a label it shows the drive
    // alone, and without a drive it shows "-", even if there is a label.
    lbl_drive->setText(
        value(current->drive().isEmpty() || label.isEmpty()
                  ? current->drive()
                  : label + QStringLiteral(" (") + current->drive() + QLatin1Char(')'),
              QStringLiteral("-")));
    lbl_fs->setText(value(current->file_system(), QStringLiteral("-")));
    lbl_size->setText(isolated(engine::fmt_size(current->size())));
    lbl_free->setText(isolated(engine::fmt_size(current->free())));
    lbl_health->setText(value(current->health(), QStringLiteral("-")));
    home_page_->show_connected(true);
    status_device->setText(connected_device_text(current->drive()));
}

// Reads current without a check, so a volume must be chosen when this is called. Drive E: and
// model Stick give "USB: " followed by "E: Stick" in one isolate.
QString ClassicFull::connected_device_text(const QString& drive) const {
    return QStringLiteral("USB: ") + isolated(drive + QLatin1Char(' ') + current->friendly_name());
}

}  // namespace ui
