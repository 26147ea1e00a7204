// The launchers through the window: warnings, what is started, log lines, the PhotoRec
// folder; and the Windows start request reaching a stand-in PowerShell intact.
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>

#include "platform/windows_backend.h"
#include "tests/support/page_widgets.h"
#include "tests/support/window_harness.h"
#include "ui/classic_full.h"

using namespace testing_support::page_widgets;

using testing_support::FixtureBackend;
using testing_support::ScriptedDialogs;

namespace {

// Gives the window a temporary tools folder of its own. Tests put files there with ship() before
// they call open(), and this open() hides the base one to point the window at that folder and
// empty the log.
struct Harness : testing_support::WindowHarness<> {
    QTemporaryDir program;

    ui::ClassicFull& open() {
        testing_support::WindowHarness<>::open().set_tools_folder(program.path());
        // The start-up self-check has written its line by now; the log is the tools' own.
        testing_support::named<QTextEdit>(*window, "logbox")->clear();
        return *window;
    }
    // The file is empty and gets no execute bit, and QFile's destructor closes it. The tests still
    // expect such a file to be found and started, so the lookup in the tools folder must not
    // depend on permissions.
    void ship(const QString& relative) {
        const QString path = program.filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
};

using testing_support::log_messages;

// QPushButton::click() emits its signal before it returns, so callers can check the backend, the
// dialogs and the log on the next line. It does nothing on a disabled button.
void click(ui::ClassicFull& w, const char* name) {
    auto* button = w.findChild<QPushButton*>(QString::fromLatin1(name));
    QVERIFY2(button != nullptr, name);
    button->click();
}

}  // namespace

// Presses the Tools page's buttons by object name and compares three records: the starts noted by
// the fixture backend, the scripted dialogs and the window's log. The last test leaves the window
// out and runs the Windows backend against a shell script found through PATH.
class TestToolsPage : public QObject {
    Q_OBJECT

  private slots:
    void testdisk_not_found() {
        Harness h;
        ui::ClassicFull& w = h.open();
        click(w, "tools_testdisk");
        QCOMPARE(h.dialogs->texts("warning"),
                 QStringList{"TestDisk غير موجود داخل حزمة البرنامج."});
        QVERIFY(h.backend->started.isEmpty());
        QVERIFY(log_messages(w).isEmpty());
    }

    // Both names are shipped, and the one in the subfolder must be started. Two clicks must give
    // two starts and two log lines, so a tool already started does not block the next click.
    void testdisk_twice_starts_twice() {
        Harness h;
        h.ship(QStringLiteral("testdisk.exe"));
        h.ship(QStringLiteral("bundle/testdisk_win.exe"));
        ui::ClassicFull& w = h.open();
        click(w, "tools_testdisk");
        click(w, "tools_testdisk");
        const QString expected =
            QStringLiteral("elevated ") +
            QDir::toNativeSeparators(h.program.filePath("bundle/testdisk_win.exe"));
        QCOMPARE(h.backend->started, (QStringList{expected, expected}));
        QCOMPARE(log_messages(w), (QStringList{"تشغيل TestDisk", "تشغيل TestDisk"}));
        QVERIFY(h.dialogs->shown.isEmpty());
    }

    void photorec_folder_data() {
        QTest::addColumn<bool>("shipped");
        QTest::newRow("not found: folder not created") << false;
        QTest::newRow("found: folder and parents created") << true;
    }

    void photorec_folder() {
        QFETCH(bool, shipped);
        Harness h;
        if (shipped) {
            h.ship(QStringLiteral("photorec_win.exe"));
        }
        ui::ClassicFull& w = h.open();
        QVERIFY(rec_dest(w) != nullptr);
        QTemporaryDir out;
        // None of a, b or Recovered exists yet, so the found case needs the whole chain to be
        // created.
        const QString folder = out.filePath(QStringLiteral("a/b/Recovered"));
        rec_dest(w)->setText(folder);
        click(w, "tools_photorec");
        // One comparison serves both rows: the folder exists exactly when the tool was found, so
        // the lookup has to come before the folder is made.
        QCOMPARE(QFileInfo(folder).isDir(), shipped);
        if (shipped) {
            QCOMPARE(h.backend->started.size(), 1);
            QCOMPARE(log_messages(w), QStringList{"تشغيل PhotoRec"});
        } else {
            QCOMPARE(h.dialogs->texts("warning"),
                     QStringList{"PhotoRec غير موجود داخل حزمة البرنامج."});
            QVERIFY(h.backend->started.isEmpty());
        }
    }

    // A folder that cannot be made is reported with its reason, and PhotoRec is not started.
    void photorec_folder_cannot_be_made() {
        Harness h;
        h.ship(QStringLiteral("photorec_win.exe"));
        ui::ClassicFull& w = h.open();
        QTemporaryDir out;
        // A regular file stands where a folder is needed, so creating taken/Recovered fails even
        // for root, which a folder without write permission would not ensure.
        QFile blocker(out.filePath(QStringLiteral("taken")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        rec_dest(w)->setText(out.filePath(QStringLiteral("taken/Recovered")));
        click(w, "tools_photorec");
        const QStringList warnings = h.dialogs->texts("warning");
        QCOMPARE(warnings.size(), 1);
        QVERIFY2(warnings.first().startsWith(QStringLiteral("تعذر إنشاء المجلد: ")),
                 qPrintable(warnings.first()));
        QVERIFY(h.backend->started.isEmpty());
        QVERIFY(log_messages(w).isEmpty());
    }

    void disk_windows() {
        Harness h;
        ui::ClassicFull& w = h.open();
        click(w, "tools_diskmgmt");
        click(w, "tools_powershell_disk");
        QCOMPARE(h.backend->started, (QStringList{"diskmgmt", "disklist"}));
        // From here the fixture refuses to start anything and gives this text, which must reach
        // the user unchanged as the warning.
        h.backend->start_failure = QStringLiteral("GNOME Disks غير مثبت.");
        click(w, "tools_diskmgmt");
        QCOMPARE(h.dialogs->texts("warning"), QStringList{"GNOME Disks غير مثبت."});
    }

    // The hidden PowerShell gets the Start-Process text with the apostrophe doubled.
    void windows_start_request_keeps_apostrophe() {
        QTemporaryDir dir;
        const QString log = dir.filePath(QStringLiteral("args.log"));
        const QString bin = dir.filePath(QStringLiteral("bin"));
        QDir().mkpath(bin);
        QFile stand_in(bin + QStringLiteral("/powershell"));
        QVERIFY(stand_in.open(QIODevice::WriteOnly));
        // Each argument is written with a NUL after it, the one byte an argument cannot contain,
        // so spaces and quotes survive. The output goes to a .tmp file and is then renamed, so
        // once the log exists it is complete.
        stand_in.write(
            "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > "
            "\"$ZELM_FAKE_PS_LOG.tmp\"\n"
            "mv \"$ZELM_FAKE_PS_LOG.tmp\" \"$ZELM_FAKE_PS_LOG\"\n");
        stand_in.close();
        stand_in.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        const QByteArray saved = qgetenv("PATH");
        // The script's folder goes first so that "powershell" resolves to it; the saved PATH stays
        // behind it because the script itself needs mv.
        qputenv("PATH", bin.toUtf8() + ':' + saved);
        qputenv("ZELM_FAKE_PS_LOG", log.toUtf8());
        platform::WindowsBackend backend;
        backend.launch_elevated(QStringLiteral("/opt/Bob's tools/testdisk_win.exe"));
        qputenv("PATH", saved);
        // The script runs as a separate process, so the log is waited for. The process keeps the
        // environment it was started with, which lets PATH be restored before this.
        QTRY_VERIFY(QFile::exists(log));
        QFile f(log);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QList<QByteArray> args = f.readAll().split('\0');
        // The last argument also ends in NUL, so the split leaves an empty item at the end: three
        // arguments give four parts.
        args.removeLast();
        QCOMPARE(args.size(), 3);
        QCOMPARE(args[0], QByteArray("-NoProfile"));
        QCOMPARE(args[1], QByteArray("-Command"));
        // Inside a single-quoted PowerShell string an apostrophe is written twice, so Bob's
        // becomes Bob''s, in the file path and in the working folder alike.
        QCOMPARE(QString::fromUtf8(args[2]),
                 QStringLiteral("Start-Process -FilePath '/opt/Bob''s tools/testdisk_win.exe' "
                                "-WorkingDirectory '/opt/Bob''s tools' -Verb RunAs"));
    }
};

QTEST_MAIN(TestToolsPage)
#include "test_tools_page.moc"
