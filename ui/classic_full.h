#pragma once

#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <memory>

#include "engine/update_check.h"
#include "ui/engine_v220.h"

class QAction;
class QGroupBox;
class QLabel;
class QMenu;
class QShortcut;
class QPushButton;
class QTabWidget;
class QToolBar;

namespace ui {

class HomePage;
class LogPage;

// The main window: menus, toolbar, device box, information panel, the page stack with its
// tab bar hidden, and the status bar. Each page is built in its own file.
class ClassicFull : public QMainWindow, public EngineV220 {
    Q_OBJECT
  public:
    ClassicFull(std::shared_ptr<platform::Backend> backend, std::shared_ptr<UserDialogs> dialogs,
                QWidget* parent = nullptr);
    ~ClassicFull() override;

    // "Zelm USB Inspector <version> - Classic Windows UI".
    static QString title_text();

    void set_status(const QString& msg) override;
    void warn(const QString& msg) override;
    void log(const QString& msg) override;
    void fill(QTableWidget* table, const QList<QStringList>& rows) override;
    QString root_path() const override;
    void refresh_usb() override;
    void drive_changed() override;
    QWidget* host() override { return this; }

    void apply_language(const QString& code);
    void toggle_language();
    // The first text in Arabic, the second in English.
    QString _t(const QString& arabic, const QString& english) const;
    void show_page(int index);

    // Health report, start-up self-check, Help dialogs and the update check.
    void show_usb_health();
    bool self_check_ui();
    void show_settings();
    void show_about();
    void show_detailed_help();
    void check_for_updates();
    // The update-state label of the most recently opened About dialog.
    QPointer<QLabel> about_update_state;
    engine::UpdateCheckSettings update_settings;

    QMenu* menu_file = nullptr;
    QMenu* menu_tools = nullptr;
    QMenu* menu_view = nullptr;
    QMenu* menu_help = nullptr;
    QToolBar* toolbar = nullptr;
    QAction* lang_action = nullptr;
    QGroupBox* device_group = nullptr;
    QLabel* device_label = nullptr;
    QComboBox* drive_combo = nullptr;
    QPushButton* refresh_button = nullptr;
    QLabel* admin_label = nullptr;
    QGroupBox* info_group = nullptr;
    QLabel* lbl_model = nullptr;
    QLabel* lbl_drive = nullptr;
    QLabel* lbl_fs = nullptr;
    QLabel* lbl_size = nullptr;
    QLabel* lbl_free = nullptr;
    QLabel* lbl_health = nullptr;
    QList<QLabel*> form_labels;
    QTabWidget* tabs = nullptr;
    QLabel* status_device = nullptr;
    QLabel* status_message = nullptr;

  protected:
    // With work still running, asks whether to stop it; stops it and closes, or stays open.
    void closeEvent(QCloseEvent* event) override;

  private:
    // Pages the frame itself writes to.
    HomePage* home_page_ = nullptr;
    LogPage* log_page_ = nullptr;

    // Alt+F, Alt+T, Alt+V and Alt+H open the menus while their titles are Arabic (the
    // English titles carry their own mnemonics).
    QList<QShortcut*> menu_keys_;

    // "USB: " and the drive and model of current, isolated as one Latin run.
    QString connected_device_text(const QString& drive) const;
    void build_menu();
    void build_toolbar();
    void build_ui();
    void build_status();
    void link_tab_orders();
    void apply_classic_light();
    void usb_health_done(const QVariant& result);
    void update_check_done(const QVariant& result);

    QWidget* make_home_tab();
    QWidget* make_scan_tab();
    QWidget* make_files_tab();
    QWidget* make_recovery_tab();
    QWidget* make_repair_tab();
    QWidget* make_tools_tab();
    QWidget* make_log_tab();
};

}  // namespace ui
