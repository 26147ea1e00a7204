/*
 * Switches Qt's own texts and the layout direction together, using one translator that is loaded
 * at the first need and then reused. The direction changes even when no Arabic file is found; only
 * the return value tells the difference.
 */
#include "ui/qt_translations.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTranslator>

namespace ui {

namespace {

// One translator for the whole run; installed while the window is Arabic.
QTranslator& arabic_translator() {
    // Owned by the application object, so apply_qt_language checks that one exists before the
    // first call.
    static QTranslator* translator = new QTranslator(QCoreApplication::instance());
    return *translator;
}

}  // namespace

QString qt_arabic_translation_file() {
    const QStringList folders = {
        QLibraryInfo::path(QLibraryInfo::TranslationsPath),
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations")),
    };
    for (const QString& folder : folders) {
        const QFileInfo file(QDir(folder).filePath(QStringLiteral("qtbase_ar.qm")));
        if (file.isFile()) {
            return file.absoluteFilePath();
        }
    }
    return QString();
}

bool apply_qt_language(bool arabic) {
    if (QCoreApplication::instance() == nullptr) {
        return false;
    }
    QApplication::setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
    QTranslator& translator = arabic_translator();
    // Removed first on both paths, so repeated Arabic calls do not install it twice.
    QCoreApplication::removeTranslator(&translator);
    if (!arabic) {
        return false;
    }
    // The file is read only while the translator is empty; a failed load is tried again next time.
    if (translator.isEmpty()) {
        const QString file = qt_arabic_translation_file();
        if (file.isEmpty() || !translator.load(file)) {
            return false;
        }
    }
    return QCoreApplication::installTranslator(&translator);
}

}  // namespace ui
