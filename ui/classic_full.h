#pragma once

#include <QList>
#include <QMainWindow>
#include <memory>

#include "ui/engine_v220.h"

class QAction;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;
class QTabWidget;
class QTextEdit;
class QToolBar;

namespace ui {

// The main window: menus, toolbar, device box, information panel, the page stack with its
// tab bar hidden, and the status bar. Each page is built in its own file.
class ClassicFull : public QMainWindow, public EngineV220 {
    Q_OBJECT
  public:
    ClassicFull(std::shared_ptr<platform::Backend> backend, std::shared_ptr<UserDialogs> dialogs,
                QWidget* parent = nullptr);
    ~ClassicFull() override;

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
    QLabel* home_status = nullptr;
    QTextEdit* logbox = nullptr;
    QLabel* status_device = nullptr;
    QLabel* status_message = nullptr;

  protected:
    // With work still running, asks whether to stop it; stops it and closes, or stays open.
    void closeEvent(QCloseEvent* event) override;

  private:
    void build_menu();
    void build_toolbar();
    void build_ui();
    void build_status();
    void apply_classic_light();

    QWidget* make_home_tab();
    QWidget* make_scan_tab();
    QWidget* make_files_tab();
    QWidget* make_recovery_tab();
    QWidget* make_repair_tab();
    QWidget* make_tools_tab();
    QWidget* make_log_tab();
};

}  // namespace ui
