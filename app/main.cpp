#include <QApplication>
#include <QGuiApplication>
#include <QStyleFactory>
#include <memory>

#include "platform/admin_rights.h"
#include "platform/default_backend.h"
#include "platform/linux_elevation.h"
#include "ui/classic_full.h"
#include "ui/qt_user_dialogs.h"
#include "ui/rights_notice.h"

int main(int argc, char** argv) {
#ifdef Q_OS_WIN
    if (!legacy_engine::is_admin() && engine_v220::ensure_admin()) {
        return 0;
    }
#else
    // The elevated copy gets the display settings pkexec would have dropped; a copy that
    // ran as root has done the work, and refused or missing rights leave this one running.
    platform::take_forwarded_environment(argc, argv);
    const platform::ElevationResult elevated =
        platform::ensure_admin_linux(platform::current_elevation_request(argc, argv));
    if (elevated.elevated_copy_ran) {
        return elevated.exit_code;
    }
#endif
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zelm USB Inspector"));
    // Wayland names the window after the menu entry it belongs to.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.zelm.UsbInspector"));
    if (QStyle* style = QStyleFactory::create(QStringLiteral("windowsvista"))) {
        QApplication::setStyle(style);
    }
    const std::shared_ptr<platform::Backend> backend = platform::make_default_backend();
    ui::ClassicFull window(backend, std::make_shared<ui::QtUserDialogs>());
    ui::show_missing_rights_notice(window, backend->is_admin());
    window.show();
    return app.exec();
}
