#include <QApplication>
#include <QStyleFactory>
#include <memory>

#include "platform/admin_rights.h"
#include "platform/default_backend.h"
#include "ui/classic_full.h"
#include "ui/qt_user_dialogs.h"

int main(int argc, char** argv) {
#ifdef Q_OS_WIN
    if (!legacy_engine::is_admin() && engine_v220::ensure_admin()) {
        return 0;
    }
#endif
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zelm USB Inspector"));
    if (QStyle* style = QStyleFactory::create(QStringLiteral("windowsvista"))) {
        QApplication::setStyle(style);
    }
    ui::ClassicFull window(platform::make_default_backend(), std::make_shared<ui::QtUserDialogs>());
    window.show();
    return app.exec();
}
