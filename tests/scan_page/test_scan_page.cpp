// The Scan page through the main window: the page as built, the file scan with its table
// and log line, Defender's two scripts against a stand-in powershell (exit codes, the kinds
// of failure its error records name, what it detected, the time-out), and ClamAV scans for
// real with a signature file the test writes.
#include <QAbstractItemView>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include "platform/defender_scripts.h"
#include "platform/linux_backend.h"
#include "platform/ps_runner.h"
#include "platform/windows_backend.h"
#include "tests/support/window_harness.h"
#include "ui/classic_full.h"
#include "ui/display_text.h"

using testing_support::FixtureBackend;

namespace {

// The page widgets, found by name as a person finds them.
QProgressBar* scan_progress(const ui::ClassicFull& w) {
    // The object name is the key here, so renaming the widget in the window means changing this
    // helper too.
    return testing_support::named<QProgressBar>(w, "scan_progress");
}
QLabel* scan_status(const ui::ClassicFull& w) {
    return testing_support::named<QLabel>(w, "scan_status");
}
QTableWidget* scan_table(const ui::ClassicFull& w) {
    return testing_support::named<QTableWidget>(w, "scan_table");
}
// Findings of malware scans have a table of their own, separate from scan_table, which holds the
// rows of the file scan.
QTableWidget* scan_threats(const ui::ClassicFull& w) {
    return testing_support::named<QTableWidget>(w, "scan_threats");
}

QList<QStringList> table_rows(const QTableWidget* t) {
    QList<QStringList> out;
    for (int r = 0; r < t->rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < t->columnCount(); ++c) {
            row << (t->item(r, c) ? t->item(r, c)->text() : QStringLiteral("<none>"));
        }
        out << row;
    }
    return out;
}

// Written into a file to be found and, in hex, into the signature that finds it. Both uses have to
// take the bytes from here.
const QByteArray kMarker = "ZELM-SCAN-PAGE-MARKER-93b1d2e4-not-malware";

// Stands in for Windows PowerShell: records each call's arguments (NUL after each, RS after
// each call), then answers a Start-MpScan (after the runner's first line) as told by
// ZELM_FAKE_SCAN_* and any other script
// (the detections listing) with the file ZELM_FAKE_DETECTIONS, CR LF line ends, and
// ZELM_FAKE_DETECTIONS_ERR/_EXIT.
const char kStandIn[] =
    "#!/bin/sh\n"
    "for a in \"$@\"; do printf '%s\\0' \"$a\"; done >> \"$ZELM_FAKE_PS_LOG\"\n"
    "printf '\\036' >> \"$ZELM_FAKE_PS_LOG\"\n"
    "for last in \"$@\"; do :; done\n"
    "case \"$last\" in\n"
    "*Start-MpScan*)\n"
    "  printf '%s' \"$ZELM_FAKE_SCAN_ERR\" >&2\n"
    "  case \"$last\" in *QuickScan) s=$ZELM_FAKE_QUICK_SLEEP;; *) s=$ZELM_FAKE_CUSTOM_SLEEP;; "
    "esac\n"
    "  [ -n \"$s\" ] && exec sleep \"$s\"\n"
    "  exit \"${ZELM_FAKE_SCAN_EXIT:-0}\";;\n"
    "*)\n"
    "  printf '%s' \"$ZELM_FAKE_DETECTIONS_ERR\" >&2\n"
    "  [ -n \"$ZELM_FAKE_DETECTIONS\" ] && sed 's/$/\\r/' \"$ZELM_FAKE_DETECTIONS\"\n"
    "  exit \"${ZELM_FAKE_DETECTIONS_EXIT:-0}\";;\n"
    "esac\n";

// Creates the parent folders and writes the bytes. A failed check returns from this helper alone,
// so the test goes on after it but is reported as failed.
void write(const QString& path, const QByteArray& bytes) {
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
    QCOMPARE(f.write(bytes), bytes.size());
}

QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// Puts a window on the Scan page and works it as a user would. A test sets up the backend first,
// calls open(), then press(), and wait_idle() before it reads rows, threats or log. What press()
// causes directly, such as a warning or the busy bar, can be checked before waiting.
struct Harness : testing_support::WindowHarness<> {
    // Opens the window on the Scan page once the start-up refresh has run.
    bool open(const QString& volume_root = QString()) {
        // The volume has to be added before the window opens, because the start-up refresh is what
        // reads the volumes. An empty root adds none.
        if (!volume_root.isEmpty()) {
            FixtureBackend::Volume v;
            v.root = volume_root;
            backend->add_volume(v);
        }
        WindowHarness::open();
        // The count rises above zero without a volume too: page_as_built opens that way and still
        // needs true here.
        const bool refreshed =
            QTest::qWaitFor([this]() { return window->drive_combo->count() > 0; });
        // Tab 1 is the Scan page; press() looks for its buttons under the same index.
        window->show_page(1);
        return refreshed;
    }

    // Finds the button by its visible text, so the text has to be in the window's current
    // language. A button that is not found gives false and not a crash, so callers check the
    // result. click() runs the connected code before it returns.
    bool press(const QString& text) const {
        QPushButton* b = testing_support::find_button(window->tabs->widget(1), text);
        if (b == nullptr) {
            return false;
        }
        b->click();
        return true;
    }

    bool wait_idle() const {
        // Runs the event loop while waiting, which lets results from the worker threads reach the
        // window. An empty list means that no work is left; after 60 seconds the result is false.
        return QTest::qWaitFor([this]() { return window->workers.isEmpty(); }, 60000);
    }

    QStringList log_messages() const {
        QStringList out;
        for (const QString& message : testing_support::log_messages(*window)) {
            // These lines are left out so that tests can compare the complete log with a fixed
            // list.
            if (!message.startsWith(QLatin1String("UI SELF-CHECK"))) {
                out << message;
            }
        }
        return out;
    }

    QList<QStringList> rows() const { return table_rows(scan_table(*window)); }
    QList<QStringList> threats() const { return table_rows(scan_threats(*window)); }

    // Qt draws a progress bar with minimum and maximum both 0 as busy, so a maximum of 0 is the
    // sign that a scan is running.
    bool busy() const { return scan_progress(*window)->maximum() == 0; }
};

}  // namespace

// Presses the page's buttons in a real window and compares tables, status, bar, log and dialogs
// with what each run should leave. Defender runs reach a shell script named powershell, which is
// put first in PATH and steered by environment variables; its log shows the commands that were
// sent. initTestCase installs it, and init clears its log and settings before each test or data
// row. Settings have to be in place before the button is pressed, since the child process inherits
// the environment at its start.
class TestScanPage : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // PATH as it was before initTestCase, put back at the end.
    QByteArray saved_path_;

    // Written by the script and read by ps_calls(); init deletes it, so its content belongs to the
    // current test or data row.
    QString ps_log() const { return dir_.filePath(QStringLiteral("ps.log")); }

    // The argument lists of the stand-in's calls, in order.
    QList<QStringList> ps_calls() const {
        QFile f(ps_log());
        QList<QStringList> calls;
        // Without a call the script never creates the log, so a file that cannot be opened counts
        // as no calls.
        if (!f.open(QIODevice::ReadOnly)) {
            return calls;
        }
        // The separator follows each call, so the split leaves an empty piece at the end, which is
        // passed over below.
        for (const QByteArray& call : f.readAll().split('\036')) {
            if (call.isEmpty()) {
                continue;
            }
            QStringList args;
            for (const QByteArray& a : call.split('\0')) {
                args << QString::fromUtf8(a);
            }
            // Each argument ends with NUL, so "a\0b\0" splits into "a", "b" and an empty string.
            // Just that last piece is dropped; an argument that is itself empty stays.
            args.removeLast();
            calls << args;
        }
        return calls;
    }

    // Sets what the script answers to the listing call. A second call within one test replaces the
    // first answer for later scans.
    void answer_detections(const QByteArray& json) {
        const QString path = dir_.filePath(QStringLiteral("detections.json"));
        write(path, json);
        qputenv("ZELM_FAKE_DETECTIONS", path.toUtf8());
    }

    // A ClamAV scanner that uses the given signature folder. Callers assign it to the window's
    // backend before open().
    static std::shared_ptr<platform::LinuxBackend> clamav(const QString& database) {
        auto scanner = std::make_shared<platform::LinuxBackend>();
        scanner->clamav.database = database;
        return scanner;
    }

  private slots:
    void initTestCase() {
        const QString bin = dir_.filePath(QStringLiteral("bin"));
        QVERIFY(QDir().mkpath(bin));
        QFile f(bin + QStringLiteral("/powershell"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(kStandIn);
        // The script has to be closed before it is run: the bytes must reach the disk, and Linux
        // refuses to execute a file that is still open for writing.
        f.close();
        // The owner needs the right to read as well as to execute, because sh opens the script to
        // read it.
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        saved_path_ = qgetenv("PATH");
        // The folder goes in front, so this powershell is found before an installed one, while sh,
        // sed and sleep are still found behind it.
        qputenv("PATH", bin.toUtf8() + ':' + saved_path_);
        qputenv("ZELM_FAKE_PS_LOG", ps_log().toUtf8());
    }

    void init() {
        // Lets ps_calls().size() count the calls of this run alone.
        QFile::remove(ps_log());
        for (const char* name :
             {"ZELM_FAKE_SCAN_ERR", "ZELM_FAKE_QUICK_SLEEP", "ZELM_FAKE_CUSTOM_SLEEP",
              "ZELM_FAKE_SCAN_EXIT", "ZELM_FAKE_DETECTIONS", "ZELM_FAKE_DETECTIONS_EXIT",
              "ZELM_FAKE_DETECTIONS_ERR"}) {
            // A value left by an earlier row, such as an exit code of 2, would otherwise change
            // the next one.
            qunsetenv(name);
        }
    }

    void cleanupTestCase() { qputenv("PATH", saved_path_); }

    void page_as_built() {
        Harness h;
        QVERIFY(h.open());
        ui::ClassicFull& w = *h.window;
        QWidget* page = w.tabs->widget(1);
        // Searching below the page and comparing with the helper's result shows that the named
        // widget sits on this tab.
        QCOMPARE(page->findChild<QProgressBar*>("scan_progress"), scan_progress(w));
        QCOMPARE(page->findChild<QLabel*>("scan_status"), scan_status(w));
        QCOMPARE(page->findChild<QTableWidget*>("scan_table"), scan_table(w));
        QCOMPARE(scan_progress(w)->minimum(), 0);
        QCOMPARE(scan_progress(w)->maximum(), 100);
        QCOMPARE(scan_progress(w)->value(), 0);
        QCOMPARE(scan_progress(w)->minimumHeight(), 22);
        QCOMPARE(scan_status(w)->text(), QStringLiteral("جاهز للفحص."));
        QVERIFY(scan_status(w)->wordWrap());
        QCOMPARE(scan_table(w)->rowCount(), 0);
        QCOMPARE(scan_table(w)->columnCount(), 3);
        QStringList headers;
        for (int c = 0; c < 3; ++c) {
            headers << scan_table(w)->horizontalHeaderItem(c)->text();
            // The three columns share the width of the table, whatever their texts are.
            QCOMPARE(scan_table(w)->horizontalHeader()->sectionResizeMode(c), QHeaderView::Stretch);
        }
        QCOMPARE(headers, (QStringList{"النوع", "المسار", "الحجم"}));
        QCOMPARE(scan_table(w)->selectionBehavior(), QAbstractItemView::SelectRows);
        QCOMPARE(scan_table(w)->minimumHeight(), 240);
        QStringList groups;
        for (QGroupBox* g : page->findChildren<QGroupBox*>()) {
            groups << g->title();
        }
        QCOMPARE(groups, QStringList{"خيارات الفحص"});
        QStringList buttons;
        for (QPushButton* b : page->findChildren<QPushButton*>()) {
            buttons << b->text();
            // The buttons have the group box as their direct parent, so one moved elsewhere on the
            // page would fail here.
            QVERIFY(qobject_cast<QGroupBox*>(b->parentWidget()) != nullptr);
        }
        QCOMPARE(buttons, (QStringList{"Defender سريع", "فحص USB كامل", "تحليل ملفات مشبوهة"}));

        // The language changes in the open window, so texts already on screen have to be replaced
        // and not just those made later.
        w.apply_language(QStringLiteral("en"));
        headers.clear();
        for (int c = 0; c < 3; ++c) {
            headers << scan_table(w)->horizontalHeaderItem(c)->text();
        }
        QCOMPARE(headers, (QStringList{"Type", "Path", "Size"}));
        QCOMPARE(scan_status(w)->text(), QStringLiteral("Ready to scan."));
    }

    void file_scan_lists_the_volume() {
        QTemporaryDir volume;
        const QString setup = volume.filePath(QStringLiteral("SETUP.EXE"));
        const QString hidden = volume.filePath(QStringLiteral(".sys/run.vbs"));
        // The sizes are chosen for the display text: 2048 bytes read "2.0 KB", 1 byte "1.0 B" and
        // 100 bytes "100.0 B".
        write(setup, QByteArray(2048, 'x'));
        write(hidden, "x");
        write(volume.filePath(QStringLiteral("photo.jpg")), "x");
        write(volume.filePath(QStringLiteral("lib.dll")), "x");
        // The worm's mark: a hidden folder and a shortcut of its name.
        write(volume.filePath(QStringLiteral(".Photos/a.jpg")), "x");
        const QString decoy = volume.filePath(QStringLiteral(".Photos.lnk"));
        write(decoy, QByteArray(100, 'l'));
        Harness h;
        QVERIFY(h.open(volume.path()));
        // A text of the test's own, so that a scan which wrote to the status line would be
        // noticed.
        h.window->set_status(QStringLiteral("قبل"));
        const int before = scan_progress(*h.window)->value();
        QVERIFY(h.press("تحليل ملفات مشبوهة"));
        QVERIFY(h.wait_idle());
        QList<QStringList> rows = h.rows();
        // Three files count by extension, and the decoy gives a further row as a pattern. The .jpg
        // files and lib.dll give none.
        QCOMPARE(rows.size(), 4);
        // The pattern comes after the files; taking it off leaves the file rows, whose order is
        // not checked.
        const QStringList pattern = rows.takeLast();
        // Cells hold the plain path, which a copy reads back; only the drawing isolates.
        QCOMPARE(pattern, (QStringList{"نمط اختصار مريب", native(decoy),
                                       native(volume.filePath(".Photos"))}));
        QVERIFY(rows.contains(QStringList({".exe", native(setup), "2.0 KB"})));
        QVERIFY(rows.contains(QStringList({".vbs", native(hidden), "1.0 B"})));
        QVERIFY(rows.contains(QStringList({".lnk", native(decoy), "100.0 B"})));
        // The decoy is counted twice, once among the three files and once as the pattern.
        QCOMPARE(h.log_messages(),
                 (QStringList{"ملفات تنفيذية/اختصارات: 3", "أنماط اختصار مريبة: 1"}));
        // The file scan leaves the bar and the status alone.
        QCOMPARE(scan_progress(*h.window)->value(), before);
        QCOMPARE(h.window->status_message->text(), QStringLiteral("قبل"));
        QVERIFY(h.dialogs->shown.isEmpty());

        // A volume without matches empties the table; in English the pattern reads in English.
        QFile::remove(setup);
        QFile::remove(hidden);
        QFile::remove(decoy);
        QVERIFY(h.press("تحليل ملفات مشبوهة"));
        QVERIFY(h.wait_idle());
        QCOMPARE(scan_table(*h.window)->rowCount(), 0);
        // This is the last line, so a scan without patterns writes no line about them.
        QCOMPARE(h.log_messages().last(), QStringLiteral("ملفات تنفيذية/اختصارات: 0"));
        // The hidden folder is still there, so a program of its name makes a pattern again without
        // a shortcut.
        write(volume.filePath(QStringLiteral(".Photos.exe")), "x");
        h.window->apply_language(QStringLiteral("en"));
        QVERIFY(h.press("Analyze suspicious files"));
        QVERIFY(h.wait_idle());
        QCOMPARE(h.rows().last().first(), QStringLiteral("Suspicious shortcut pattern"));
    }

    void file_scan_without_volume_data() {
        QTest::addColumn<bool>("with_volume");
        QTest::newRow("no volume") << false;
        QTest::newRow("volume folder gone") << true;
    }

    void file_scan_without_volume() {
        QFETCH(bool, with_volume);
        Harness h;
        // The folder "gone" is never created: the window lists a volume whose root no longer
        // exists.
        QVERIFY(h.open(with_volume ? dir_.filePath(QStringLiteral("gone")) : QString()));
        QVERIFY(h.press("تحليل ملفات مشبوهة"));
        // Read directly after the click, so the check comes before a worker is started. Both rows
        // give the same warning.
        QCOMPARE(h.dialogs->texts("warning"), QStringList{"لا يوجد USB."});
        QVERIFY(h.window->workers.isEmpty());
    }

    void defender_scripts_data() {
        QTest::addColumn<QString>("root");  // empty: no volume, the quick scan
        QTest::addColumn<QString>("script");
        QTest::newRow("quick, no volume") << ""
                                          << "Start-MpScan -ScanType QuickScan";
        QTest::newRow("custom E") << "E:\\"
                                  << "Start-MpScan -ScanType CustomScan -ScanPath 'E:\\'";
        // Inside a PowerShell string in single quotes an apostrophe is written twice, so E:\Bob's
        // becomes 'E:\Bob''s'. A single one would end the string in the middle of the path.
        QTest::newRow("custom, apostrophe in the path")
            << "E:\\Bob's"
            << "Start-MpScan -ScanType CustomScan -ScanPath 'E:\\Bob''s'";
    }

    void defender_scripts() {
        QFETCH(QString, root);
        QFETCH(QString, script);
        Harness h;
        // This backend starts powershell by name, which PATH leads to the script, so these tests
        // can run away from Windows.
        h.backend->malware_scanner = std::make_shared<platform::WindowsBackend>();
        QVERIFY(h.open(root));
        // One second earlier, because the time in the script may be cut to whole seconds: a scan
        // begun at 10:00:05.7 and written as 10:00:05 is still later than 10:00:04.7.
        const QDateTime started = QDateTime::currentDateTimeUtc().addSecs(-1);
        const QString label = root.isEmpty() ? QStringLiteral("فحص Defender السريع")
                                             : QStringLiteral("فحص Defender على USB");
        QVERIFY(h.press(root.isEmpty() ? "Defender سريع" : "فحص USB كامل"));
        // Checked before events run, so the bar and the label have to change in the click itself.
        QVERIFY(h.busy());
        QCOMPARE(scan_status(*h.window)->text(), label + QChar(0x2026));
        QVERIFY(h.wait_idle());
        const QList<QStringList> calls = ps_calls();
        // The scan is one call, and the listing of what it detected is a second one after it.
        QCOMPARE(calls.size(), 2);
        QCOMPARE(calls[0].mid(0, 4),
                 (QStringList{"-NoProfile", "-ExecutionPolicy", "Bypass", "-Command"}));
        // The scan command itself ends the script, which runs under Stop.
        QVERIFY(calls[0].value(4).startsWith(platform::utf8_output_preamble() +
                                             "$ErrorActionPreference = 'Stop'\n"));
        QVERIFY2(calls[0].value(4).endsWith("\n" + script), qPrintable(calls[0].value(4)));
        // Then what Defender detected since the scan started.
        QVERIFY(calls[1].value(4).startsWith(platform::utf8_output_preamble()));
        const QString listing = calls[1].value(4).mid(platform::utf8_output_preamble().size());
        // Captures the quoted time inside Parse('...') of the listing script. The group stops at
        // the next quote.
        const QRegularExpression since(QStringLiteral("Parse\\('([^']+)'"));
        const QString since_text = since.match(listing).captured(1);
        const QDateTime since_time = QDateTime::fromString(since_text, Qt::ISODate);
        QVERIFY2(since_time.isValid(), qPrintable(since_text));
        QVERIFY(since_time >= started && since_time <= QDateTime::currentDateTimeUtc());
        // Builds the listing again from the captured time, so the rest of the script is compared
        // in full although the time differs on each run.
        QCOMPARE(listing, platform::scripts::defender_detections_script(since_text));

        QVERIFY(!h.busy());
        QCOMPARE(scan_progress(*h.window)->value(), 100);
        // Nothing found: the plain completion text.
        QCOMPARE(h.window->status_message->text(), QStringLiteral("اكتمل ") + label);
        QCOMPARE(scan_status(*h.window)->text(), h.window->status_message->text());
        QVERIFY(scan_threats(*h.window)->isHidden());
        // The space after "rc=0" stays although the scan wrote no error text. The number of
        // threats is logged even when it is 0.
        QCOMPARE(h.log_messages(),
                 (QStringList{label + QStringLiteral(": rc=0 "),
                              QStringLiteral("التهديدات في ") + label + QStringLiteral(": 0")}));
        QVERIFY(h.dialogs->shown.isEmpty());
    }

    // A quick scan runs without a volume, but a custom one needs a path. The warning has to come
    // before the bar turns busy or PowerShell is started.
    void defender_custom_needs_a_volume() {
        Harness h;
        h.backend->malware_scanner = std::make_shared<platform::WindowsBackend>();
        QVERIFY(h.open());
        QVERIFY(h.press("فحص USB كامل"));
        QCOMPARE(h.dialogs->texts("warning"), QStringList{"اختر USB."});
        QVERIFY(!h.busy());
        QVERIFY(ps_calls().isEmpty());
    }

    void defender_detections_are_listed() {
        // The doubled backslashes are JSON escapes, since the text is a raw string: the paths read
        // E:\Photos.lnk and E:\x\setup.exe.
        answer_detections(R"([{"Path":"E:\\Photos.lnk","Name":"Trojan:Win32/Autorun!lnk"},)"
                          R"({"Path":"E:\\x\\setup.exe","Name":"Worm:Win32/Gamarue"}])"
                          "\n");
        Harness h;
        h.backend->malware_scanner = std::make_shared<platform::WindowsBackend>();
        QVERIFY(h.open(QStringLiteral("E:\\")));
        // The file scan's rows stay; the findings get their own list.
        const QList<QStringList> file_rows{{".exe", "E:\\x\\setup.exe", "10.0 B"},
                                           {".lnk", "E:\\Photos.lnk", "20.0 B"}};
        // Puts rows in place as an earlier file scan would, so that the checks below can tell
        // whether a malware scan changes them.
        h.window->fill(scan_table(*h.window), file_rows);
        QVERIFY(h.press("فحص USB كامل"));
        QVERIFY(h.wait_idle());
        QCOMPARE(h.rows(), file_rows);
        QVERIFY(!scan_threats(*h.window)->isHidden());
        QCOMPARE(h.threats(), (QList<QStringList>{{"E:\\Photos.lnk", "Trojan:Win32/Autorun!lnk"},
                                                  {"E:\\x\\setup.exe", "Worm:Win32/Gamarue"}}));
        // The count is added to the completion text when something was found; defender_scripts
        // shows the text without it.
        QCOMPARE(h.window->status_message->text(),
                 QStringLiteral("اكتمل فحص Defender على USB | التهديدات: 2"));
        QCOMPARE(h.log_messages().last(), QStringLiteral("التهديدات في فحص Defender على USB: 2"));

        // One object is a list of one; English fills the type in English.
        answer_detections(R"({"Path":"C:\\Users\\u\\a.exe","Name":"EICAR"})");
        h.window->apply_language(QStringLiteral("en"));
        QVERIFY(h.press("Quick Defender"));
        QVERIFY(h.wait_idle());
        // The new finding replaces the two from before and is not added to them.
        QCOMPARE(h.threats(), (QList<QStringList>{{"C:\\Users\\u\\a.exe", "EICAR"}}));
        QCOMPARE(scan_threats(*h.window)->horizontalHeaderItem(1)->text(),
                 QStringLiteral("Threat"));
        QCOMPARE(h.rows(), file_rows);
    }

    // Each kind of failure the scripts' error records name, as the window shows it: the
    // status keeps its words and adds the reason, in the window's language.
    void defender_failures_data() {
        // The first two columns choose the wording, the next four set what the script answers, and
        // the last two are what the window has to show.
        QTest::addColumn<QString>("system");
        QTest::addColumn<QString>("ui_lang");
        QTest::addColumn<int>("scan_exit");
        QTest::addColumn<QByteArray>("scan_kind");
        QTest::addColumn<int>("listing_exit");
        QTest::addColumn<QByteArray>("listing_kind");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QStringList>("log");
        const QString label = QStringLiteral("فحص Defender السريع");
        // The script writes 3000 letters to its error output, but the log line keeps 300 of them.
        // The line about the kind of error is not part of that text either.
        const QString rc2 = label + QStringLiteral(": rc=2 ") + QString(300, QLatin1Char('e'));
        const QString rc1 = label + QStringLiteral(": rc=1 ") + QString(300, QLatin1Char('e'));
        const QString rc0 = label + QStringLiteral(": rc=0 ") + QString(300, QLatin1Char('e'));
        const QString failed = QStringLiteral("أبلغ Defender عن خطأ؛ التفاصيل في السجل.");
        const QString refused =
            QStringLiteral("رفض Windows الطلب: أعد تشغيل البرنامج كمسؤول ثم جرّب مرة أخرى.");
        const QString off = QStringLiteral("Defender غير متاح أو متوقف على هذا الجهاز.");
        const QString refused_en = QStringLiteral(
            "Windows refused the request: restart the program as administrator and try again.");
        // Returns the address because a plain auto return would try to copy the row, while the
        // values must go into the row that Qt holds.
        const auto row = [](const char* name) { return &QTest::newRow(name); };
        // Rows in which the scan itself fails. The listing is set to succeed, yet the expected log
        // has two lines and none about threats: the findings are not reported after a failed scan.
        const auto failure = [&](const char* name, const QString& lang, int exit,
                                 const QByteArray& kind, const QString& reason, const QString& rc,
                                 const QString& system = "windows") {
            *row(name) << system << lang << exit << kind << 0 << QByteArray()
                       << QStringLiteral("تعذر إكمال ") + label + QStringLiteral(" — ") + reason
                       << QStringList{rc, label + QStringLiteral(": ") + reason};
        };
        // No kind is given, so the general reason is expected: Defender reported an error and the
        // details are in the log.
        failure("scan failed", "ar", 2, QByteArray(), failed, rc2);
        failure("scan refused", "ar", 1, "Permission", refused, rc1);
        failure("scan refused, English window", "en", 1, "Permission", refused_en, rc1);
        failure("Defender off", "ar", 1, "Unavailable", off, rc1);
        failure("Defender off, English window", "en", 1, "Unavailable",
                QStringLiteral("Defender is not available or is turned off on this computer."),
                rc1);
        // A kind that the window does not know falls back to the same general reason as no kind at
        // all.
        failure("unknown kind", "ar", 1, "Busy", failed, rc1);
        // The same kind of failure as above; the system alone differs, and with it the wording,
        // which may not mention Windows here.
        failure("refused on Linux", "ar", 1, "Permission",
                QStringLiteral("رُفض الطلب: أعد تشغيل البرنامج بصلاحيات المسؤول ثم جرّب مرة أخرى."),
                rc1, "linux");
        failure("refused on Linux, English window", "en", 1, "Permission",
                QStringLiteral("The request was refused: restart the program with administrator "
                               "rights and try again."),
                rc1, "linux");
        // Rows in which the scan succeeds but its findings cannot be read. The status says
        // completed and adds the reason, and the log has four lines: the scan's code, a threat
        // count of 0, the read error and the reason.
        const auto listing = [&](const char* name, const QString& lang, const QByteArray& kind,
                                 const QString& reason, const QString& error) {
            *row(name) << QStringLiteral("windows") << lang << 0 << QByteArray() << 1 << kind
                       << QStringLiteral("اكتمل ") + label + QStringLiteral(" — ") + reason
                       << QStringList{
                              rc0, QStringLiteral("التهديدات في ") + label + QStringLiteral(": 0"),
                              QStringLiteral("تعذرت قراءة نتائج ") + label + QStringLiteral(": ") +
                                  error,
                              label + QStringLiteral(": ") + reason};
        };
        // Without a kind the script writes no error text for the listing, so the log can name
        // nothing but the exit code.
        listing("findings unreadable", "ar", QByteArray(),
                QStringLiteral("تعذرت قراءة ما وجده Defender: ") + failed,
                QStringLiteral("exit code 1"));
        // The script writes the kind line and then "Access is denied."; the log shows the second
        // part alone.
        listing("findings refused", "ar", "Permission",
                QStringLiteral("تعذرت قراءة ما وجده Defender: ") + refused,
                QStringLiteral("Access is denied."));
        listing("findings refused, English window", "en", "Permission",
                QStringLiteral("Could not read what Defender found: ") + refused_en,
                QStringLiteral("Access is denied."));
    }

    void defender_failures() {
        QFETCH(QString, system);
        QFETCH(QString, ui_lang);
        QFETCH(int, scan_exit);
        QFETCH(QByteArray, scan_kind);
        QFETCH(int, listing_exit);
        QFETCH(QByteArray, listing_kind);
        QFETCH(QString, status);
        QFETCH(QStringList, log);
        // An error record as the scripts' trap leaves it: the kind line, then the record.
        const auto record = [](const QByteArray& kind, const QByteArray& text) {
            // Permission with "Access is denied." gives "ERROR_KIND=Permission", a line break and
            // the text. An empty kind leaves the text as it is.
            return kind.isEmpty() ? text : "ERROR_KIND=" + kind + "\n" + text;
        };
        qputenv("ZELM_FAKE_SCAN_EXIT", QByteArray::number(scan_exit));
        qputenv("ZELM_FAKE_SCAN_ERR", record(scan_kind, QByteArray(3000, 'e')));
        qputenv("ZELM_FAKE_DETECTIONS_EXIT", QByteArray::number(listing_exit));
        if (!listing_kind.isEmpty()) {
            qputenv("ZELM_FAKE_DETECTIONS_ERR", record(listing_kind, "Access is denied."));
        }
        Harness h;
        // Changes the system that the window's wording follows. The scanner stays the Windows one,
        // so the scan runs the same way in each row.
        h.backend->backend_name = system;
        h.backend->malware_scanner = std::make_shared<platform::WindowsBackend>();
        QVERIFY(h.open());
        // The button is looked up below by its text in ui_lang, so the language has to be right
        // before it is pressed.
        if (ui_lang != h.window->language()) {
            h.window->toggle_language();
        }
        h.window->fill(scan_table(*h.window), {{".exe", "E:\\a.exe", "1.0 B"}});
        QVERIFY(h.press(ui_lang == QLatin1String("en") ? "Quick Defender" : "Defender سريع"));
        QVERIFY(h.wait_idle());
        QCOMPARE(h.window->status_message->text(), status);
        QCOMPARE(h.log_messages(), log);
        // A run that ends with an error code still fills the bar; one that times out puts it back
        // to 0, as defender_time_out shows.
        QCOMPARE(scan_progress(*h.window)->value(), 100);
        // A malware scan never touches the last file scan's rows.
        QCOMPARE(scan_table(*h.window)->rowCount(), 1);
        QVERIFY(scan_threats(*h.window)->isHidden());
    }

    // ClamAV that cannot finish (its target is gone) gives the reason in Linux words.
    void clamav_failure_names_no_windows() {
        if (QStandardPaths::findExecutable(QStringLiteral("clamscan")).isEmpty()) {
            QSKIP("clamscan is not installed (Debian package clamav); ClamAV scans not run");
        }
        const QString database = dir_.filePath(QStringLiteral("signatures"));
        write(database + QStringLiteral("/zelm-test.ndb"),
              "ZelmPageMarker:0:*:" + kMarker.toHex() + "\n");
        // Held by pointer so that the folder can be deleted in the middle of the test.
        auto volume = std::make_unique<QTemporaryDir>();
        const QString root = volume->path();
        Harness h;
        h.backend->backend_name = QStringLiteral("linux");
        h.backend->malware_scanner = clamav(database);
        QVERIFY(h.open(root));
        // The folder has to exist while the window opens and be gone before the scan, as when a
        // stick is pulled out. The scan then starts and fails by itself.
        volume.reset();
        QVERIFY(!QFileInfo::exists(root));
        QVERIFY(h.press("فحص USB كامل"));
        QVERIFY(h.wait_idle());
        const QString status = h.window->status_message->text();
        QCOMPARE(status, QStringLiteral("تعذر إكمال فحص ClamAV على USB — أبلغ ClamAV عن خطأ؛ "
                                        "التفاصيل في السجل."));
        // The log is checked too, since reasons written for Defender could appear there even when
        // the status is right.
        for (const QString& line : h.log_messages()) {
            QVERIFY2(!line.contains(QLatin1String("Windows")), qPrintable(line));
        }
    }

    void defender_time_out() {
        // Far longer than the limit of one second. The script uses exec, so sleep takes over its
        // process, and ending that process leaves no sleeping child behind.
        qputenv("ZELM_FAKE_QUICK_SLEEP", "60");
        Harness h;
        h.backend->malware_scanner = std::make_shared<platform::WindowsBackend>();
        QVERIFY(h.open());
        // The default is one hour; it is checked before the test shortens it.
        QCOMPARE(h.window->defender_timeout_seconds(), 3600);
        h.window->set_defender_timeout_seconds(1);
        QVERIFY(h.press("Defender سريع"));
        QVERIFY(h.busy());
        QVERIFY(h.wait_idle());
        // The runner's own message is shown as it is, in English even though the window is in
        // Arabic.
        QCOMPARE(h.dialogs->texts("warning"),
                 QStringList{"PowerShell command timed out after 1 seconds."});
        QCOMPARE(h.window->status_message->text(), QStringLiteral("حدث خطأ"));
        // The bar leaves busy mode; no completion was reported.
        QVERIFY(!h.busy());
        // Back to 0 and not to 100, so a run that was broken off does not look like a finished
        // one.
        QCOMPARE(scan_progress(*h.window)->value(), 0);
        QVERIFY(h.log_messages().isEmpty());
        // A scan that timed out is not followed by the listing of detections.
        QCOMPARE(ps_calls().size(), 1);
    }

    void failed_run_leaves_the_bar_busy_while_another_runs() {
        // The custom scan needs about 6 seconds of its 60, while the quick one would need 60 and
        // gets 1.
        qputenv("ZELM_FAKE_CUSTOM_SLEEP", "6");
        qputenv("ZELM_FAKE_QUICK_SLEEP", "60");
        Harness h;
        h.backend->malware_scanner = std::make_shared<platform::WindowsBackend>();
        QVERIFY(h.open(QStringLiteral("E:\\")));
        h.window->set_defender_timeout_seconds(60);
        QVERIFY(h.press("فحص USB كامل"));
        // The limit is taken when a scan starts. Changing it here affects the quick scan, while
        // the running custom one keeps its 60 seconds.
        h.window->set_defender_timeout_seconds(1);
        QVERIFY(h.press("Defender سريع"));
        // The quick scan times out while the custom one still runs.
        QVERIFY(QTest::qWaitFor([&]() { return !h.dialogs->shown.isEmpty(); }, 30000));
        // One worker is left, the custom scan. The bar has to stay busy for it, so a failed run
        // may not reset the bar while another is going.
        QCOMPARE(h.window->workers.size(), 1);
        QVERIFY(h.busy());
        QVERIFY(h.wait_idle());
        QVERIFY(!h.busy());
        QCOMPARE(scan_progress(*h.window)->value(), 100);
        // The scan that ends last sets the status, so its completion replaces the error text of
        // the quick scan.
        QCOMPARE(h.window->status_message->text(), QStringLiteral("اكتمل فحص Defender على USB"));
    }

    void clamav_reports_what_it_found() {
        if (QStandardPaths::findExecutable(QStringLiteral("clamscan")).isEmpty()) {
            QSKIP("clamscan is not installed (Debian package clamav); ClamAV scans not run");
        }
        const QString database = dir_.filePath(QStringLiteral("signatures"));
        write(database + QStringLiteral("/zelm-test.ndb"),
              "ZelmPageMarker:0:*:" + kMarker.toHex() + "\n");
        QTemporaryDir volume;
        // A space in the path and two extensions, so the path has to come through the report and
        // into the table unchanged.
        const QString infected = volume.filePath(QStringLiteral("DCIM/IMG 0001.jpg.exe"));
        write(infected, "MZ " + kMarker);
        write(volume.filePath(QStringLiteral("clean.txt")), "clean");
        Harness h;
        h.backend->malware_scanner = clamav(database);
        QVERIFY(h.open(volume.path()));
        QVERIFY(h.press("فحص USB كامل"));
        // The label names ClamAV because the scanner was exchanged; the button is the same one
        // that starts Defender's scan.
        QCOMPARE(scan_status(*h.window)->text(), QStringLiteral("فحص ClamAV على USB…"));
        QVERIFY(h.wait_idle());
        QCOMPARE(h.dialogs->shown.size(), 0);
        QCOMPARE(h.threats(),
                 (QList<QStringList>{{infected, QStringLiteral("ZelmPageMarker.UNOFFICIAL")}}));
        QCOMPARE(h.window->status_message->text(),
                 QStringLiteral("اكتمل فحص ClamAV على USB | التهديدات: 1"));
        // The scan reports the file but neither deletes nor moves it.
        QVERIFY(QFileInfo::exists(infected));

        QFile::remove(infected);
        QVERIFY(h.press("فحص USB كامل"));
        QVERIFY(h.wait_idle());
        QCOMPARE(h.window->status_message->text(), QStringLiteral("اكتمل فحص ClamAV على USB"));
        // A scan without findings clears the row of the one before and hides the list, so an old
        // threat is not taken for a current one.
        QCOMPARE(scan_threats(*h.window)->rowCount(), 0);
        QVERIFY(scan_threats(*h.window)->isHidden());
        QCOMPARE(scan_progress(*h.window)->value(), 100);
    }

    void clamav_not_ready_is_a_warning() {
        Harness h;
        // This signature folder is never created. The volume is a real folder, so the scanner is
        // the one thing that is not ready.
        h.backend->malware_scanner = clamav(dir_.filePath(QStringLiteral("no-signatures")));
        QVERIFY(h.open(dir_.path()));
        QVERIFY(h.press("Defender سريع"));
        const QStringList warnings = h.dialogs->texts("warning");
        QCOMPARE(warnings.size(), 1);
        // Which text appears depends on the machine: without clamscan it tells how to install it,
        // otherwise how to get signatures. The test accepts either one and so runs with or without
        // ClamAV.
        QVERIFY2(warnings[0].contains(QLatin1String("freshclam")) ||
                     warnings[0].contains(QLatin1String("apt install clamav")),
                 qPrintable(warnings[0]));
        QVERIFY(!h.busy());
        QVERIFY(h.window->workers.isEmpty());
        // Still the text from the start, so the check comes before the window announces a scan.
        QCOMPARE(h.window->status_message->text(), QStringLiteral("جاهز"));
        QVERIFY(h.log_messages().isEmpty());
    }
};

// Creates a full QApplication, which widgets need.
QTEST_MAIN(TestScanPage)
#include "test_scan_page.moc"
