// Not a test: draws the seven pages in both languages at 1024x600 over a fixture stick into
// PNG files for the documentation.
// Usage: window_screens OUT_FOLDER (under Xvfb, or with QT_QPA_PLATFORM=offscreen).
#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

#include "tests/support/window_harness.h"
#include "ui/classic_full.h"

// Opens one window over a fixture volume, then goes through both languages and every page, saving
// a picture of each and a second one of the lower end where a page scrolls. It returns 0 when all
// were written, 1 at the first picture that cannot be saved and 2 for a wrong call.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: window_screens OUT_FOLDER\n");
        return 2;
    }
    // The folder is not created here, so it must exist or the first save fails.
    const QDir out(QString::fromLocal8Bit(argv[1]));
    // Gives the volume a real, empty folder as its root. Declared before the harness, it is
    // deleted only after the window is gone.
    QTemporaryDir stick;
    testing_support::WindowHarness<> h;
    testing_support::FixtureBackend::Volume volume;
    volume.root = stick.path();
    volume.model = QStringLiteral("SanDisk Cruzer Blade");
    h.backend->add_volume(volume);
    ui::ClassicFull& w = h.open();
    w.resize(1024, 600);
    const struct {
        int index;
        const char* name;
    } pages[] = {{0, "home"},   {1, "scan"},  {2, "files"}, {3, "recovery"},
                 {4, "repair"}, {5, "tools"}, {6, "log"}};
    for (const char* language : {"ar", "en"}) {
        w.apply_language(QString::fromLatin1(language));
        for (const auto& page : pages) {
            w.show_page(page.index);
            // Runs the event loop for a moment, so the new page is laid out before it is grabbed.
            QTest::qWait(200);
            // Gives names such as page_home_ar.png. The suffix also tells save() which image
            // format to write.
            const QString file =
                out.filePath(QStringLiteral("page_%1_%2.png").arg(page.name, language));
            if (!w.grab().save(file)) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
                return 1;
            }
            // A scrolled page once more at its end.
            if (auto* scroll = qobject_cast<QScrollArea*>(w.tabs->widget(page.index))) {
                QScrollBar* bar = scroll->verticalScrollBar();
                bar->setValue(bar->maximum());
                QTest::qWait(200);
                const QString end =
                    out.filePath(QStringLiteral("page_%1_%2_end.png").arg(page.name, language));
                const bool saved = w.grab().save(end);
                // The same window serves the next language, whose first picture of this page has
                // to start at the top again.
                bar->setValue(0);
                if (!saved) {
                    std::fprintf(stderr, "cannot write %s\n", qPrintable(end));
                    return 1;
                }
            }
        }
    }
    return 0;
}
