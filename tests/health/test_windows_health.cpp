// The Windows path of the health report and the update check, end to end in the window: the
// scripts go through the engine runner to a stand-in `powershell` on PATH that answers as
// Windows PowerShell does (CR LF line ends, [char]0 for a partition without letter).
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QToolBar>
#include <QtTest>

#include "engine/program_site.h"
#include "platform/health_scripts.h"
#include "platform/ps_runner.h"
#include "platform/windows_backend.h"
#include "tests/support/window_harness.h"
#include "zelm_version.h"

namespace {

using Harness = testing_support::WindowHarness<platform::WindowsBackend>;

// Records the script of each run (NUL-separated arguments, one file per kind of request) and
// answers the health report, the update request or the enumeration from files the test
// writes; ZELM_FAKE_UPDATE_SLEEP makes the update request hang.
const char kStandIn[] =
    "#!/bin/sh\n"
    "for last in \"$@\"; do :; done\n"
    "case \"$last\" in\n"
    "  *Format-List*) kind=health ;;\n"
    "  *Invoke-RestMethod*) kind=update ;;\n"
    "  *) kind=enumeration ;;\n"
    "esac\n"
    "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$ZELM_FAKE_DIR/$kind.args\"\n"
    "[ \"$kind\" = update ] && [ -n \"$ZELM_FAKE_UPDATE_SLEEP\" ] && sleep "
    "\"$ZELM_FAKE_UPDATE_SLEEP\"\n"
    "[ -f \"$ZELM_FAKE_DIR/$kind.out\" ] && sed 's/$/\\r/' \"$ZELM_FAKE_DIR/$kind.out\"\n"
    "[ -f \"$ZELM_FAKE_DIR/$kind.err\" ] && sed 's/$/\\r/' \"$ZELM_FAKE_DIR/$kind.err\" >&2\n"
    "exit \"$(cat \"$ZELM_FAKE_DIR/$kind.exit\" 2>/dev/null || echo 0)\"\n";

// What Windows PowerShell 5.1 prints for a GPT stick beside a RAW one.
const char kWindowsReportText[] =
    "\n"
    "\n"
    "Number            : 2\n"
    "FriendlyName      : Samsung Flash Drive FIT\n"
    "SerialNumber      : 0374517070009881\n"
    "BusType           : USB\n"
    "PartitionStyle    : GPT\n"
    "OperationalStatus : Online\n"
    "HealthStatus      : Healthy\n"
    "IsReadOnly        : False\n"
    "IsOffline         : False\n"
    "Size              : 256641603584\n"
    "\n"
    "Number            : 3\n"
    "FriendlyName      : Verbatim STORE N GO\n"
    "SerialNumber      : 07B5131D9A3C\n"
    "BusType           : USB\n"
    "PartitionStyle    : RAW\n"
    "OperationalStatus : Online\n"
    "HealthStatus      : Healthy\n"
    "IsReadOnly        : True\n"
    "IsOffline         : False\n"
    "Size              : 16008609792\n"
    "\n"
    "\n"
    "\n"
    "DiskNumber PartitionNumber DriveLetter Type     GptType                                       "
    " "
    "Size IsReadOnly IsOffline\n"
    "---------- --------------- ----------- ----     -------                                       "
    " "
    "---- ---------- ---------\n"
    "         2               1           \0 Reserved {e3c9e316-0b5c-4db8-817d-f92df00215ae}     "
    "16777216      False     False\n"
    "         2               2           G Basic    {ebd0a0a2-b9e5-4433-87c0-68b6b72699c7} "
    "256623771648      False     False\n"
    "\n"
    "\n";
// The length is passed by hand because the table holds a NUL where the first partition's drive
// letter would stand: built from the bare pointer, the array would end there and lose the rest.
// The -1 leaves out the literal's own terminator.
const QByteArray kWindowsReport(kWindowsReportText, sizeof(kWindowsReportText) - 1);

}  // namespace

// Each test writes the answers first, then drives a real window and checks what it showed. Test
// and fake powershell meet in one temporary directory: answer() fills in .out, .err and .exit for
// a kind of request, the script reads them and leaves .args, and recorded() reads that back. PATH
// and the program site belong to the whole process, so initTestCase() changes them once and
// cleanupTestCase() puts them back.
class TestWindowsHealth : public QObject {
    Q_OBJECT

  private:
    // Shared by all tests of the class: files of one test are still there in the next, until
    // answer() truncates them or a new run of the same kind overwrites its .args.
    QTemporaryDir dir_;
    QByteArray saved_path_;
    QString saved_site_;

    // Writes all three files on each call, so an error text or exit code of an earlier row can't
    // leak into this one: with the defaults .err becomes empty and .exit holds 0. Call it before
    // the request, because the script reads the files when it runs. The return type must stay
    // void, since a failing QVERIFY expands to a plain return.
    void answer(const QString& kind, const QByteArray& out, const QByteArray& err = {},
                int exit_code = 0) {
        for (const auto& [suffix, text] : {std::pair<const char*, QByteArray>{".out", out},
                                           {".err", err},
                                           {".exit", QByteArray::number(exit_code)}}) {
            QFile f(dir_.filePath(kind + QLatin1String(suffix)));
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(text);
        }
    }

    // Gives the arguments of the latest run of that kind, or an empty list if no such run has left
    // a file.
    QStringList recorded(const QString& kind) const {
        QFile f(dir_.filePath(kind + QStringLiteral(".args")));
        if (!f.open(QIODevice::ReadOnly)) {
            return {};
        }
        QStringList out;
        for (const QByteArray& a : f.readAll().split('\0')) {
            out << QString::fromUtf8(a);
        }
        // The script ends each argument with a NUL, so the split yields one empty piece too many:
        // two arguments give two NULs and three pieces.
        out.removeLast();
        return out;
    }

    // The window with drive E: selected by the start-up enumeration.
    void open(Harness& h) {
        // One volume on disk 2, the number the first stick of kWindowsReport has. It must be
        // written before h.open(), which is when the enumeration runs.
        answer(
            QStringLiteral("enumeration"),
            "{\"Drive\":\"G:\",\"Label\":\"ZELM\",\"FileSystem\":\"exFAT\",\"Size\":256623738880,"
            "\"Free\":1,\"Health\":\"Healthy\",\"DiskNumber\":2,"
            "\"FriendlyName\":\"Samsung Flash Drive FIT\",\"BusType\":\"USB\"}");
        h.open();
        QVERIFY(h.window->current.has_value());
    }

  private slots:
    void initTestCase() {
        const QString bin = dir_.filePath(QStringLiteral("bin"));
        QVERIFY(QDir().mkpath(bin));
        QFile f(bin + QStringLiteral("/powershell"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The plain pointer is enough here: the script spells its NUL as a backslash and a zero,
        // so the text has no real NUL that would cut it short.
        f.write(kStandIn);
        // Closing flushes the script to disk; a file still open for writing can also be refused
        // when it is executed.
        f.close();
        // Execute permission alone would not do, because the shell named in the script's first
        // line has to open and read the file.
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        saved_path_ = qgetenv("PATH");
        // The directory goes in front of the old PATH instead of replacing it: the fake is found
        // first, while sed, cat and sleep, which the script calls, are still found behind it.
        qputenv("PATH", bin.toUtf8() + ':' + saved_path_);
        qputenv("ZELM_FAKE_DIR", dir_.path().toUtf8());
        // With SystemRoot unset and WINDIR naming a directory that is not created, a lookup below
        // the Windows directory finds nothing and PATH decides.
        qunsetenv("SystemRoot");
        qputenv("WINDIR", dir_.filePath(QStringLiteral("nowin")).toUtf8());
        saved_site_ = engine::program_site();
    }

    void cleanupTestCase() {
        qputenv("PATH", saved_path_);
        engine::set_program_site(saved_site_);
    }

    void health_report_data() {
        QTest::addColumn<QByteArray>("out");
        QTest::addColumn<QByteArray>("err");
        QTest::addColumn<QString>("shown");

        // The expected text comes from the raw report: the blank lines at both ends go, and the
        // NUL becomes one space, so the columns after it keep their place. It has no CR, although
        // the script adds one to each line, so the comparison also covers the line ends.
        QString report = QString::fromUtf8(kWindowsReport).trimmed();
        report.replace(QChar(0), QLatin1Char(' '));
        QTest::newRow("two sticks, one without partitions")
            << kWindowsReport << QByteArray() << report;
        // A row with error text makes health_report() answer with exit code 1, so this row shows
        // that a printed report wins even over a failed run.
        QTest::newRow("report and errors: only the report")
            << kWindowsReport
            << QByteArray(
                   "Get-Partition : Access to a CIM resource was not "
                   "available to the client.")
            << report;
        // The indentation of the second line has to survive; only the line ends may change.
        QTest::newRow("errors only")
            << QByteArray()
            << QByteArray(
                   "Get-Disk : Access to a CIM resource was not available "
                   "to the client.\n    + CategoryInfo          : "
                   "PermissionDenied")
            << "Get-Disk : Access to a CIM resource was not available to the client.\n    + "
               "CategoryInfo          : PermissionDenied";
        // With both streams empty the dialog still opens, with the text "No information."
        QTest::newRow("nothing printed") << QByteArray() << QByteArray() << "لا توجد معلومات.";
    }

    void health_report() {
        QFETCH(QByteArray, out);
        QFETCH(QByteArray, err);
        QFETCH(QString, shown);
        Harness h;
        open(h);
        answer(QStringLiteral("health"), out, err, err.isEmpty() ? 0 : 1);
        for (QAction* a : h.window->toolbar->actions()) {
            if (a->text() == QStringLiteral("صحة USB")) {
                a->trigger();
            }
        }
        // The script runs in a process of its own, so the dialog is waited for instead of expected
        // right after the trigger.
        QTRY_COMPARE(h.dialogs->texts(QStringLiteral("dialog")).size(), 1);
        QCOMPARE(h.dialogs->texts(QStringLiteral("dialog")).first(), shown);
        // Preamble and script must arrive as one last argument, unchanged; the fake also tells the
        // kinds of request apart by that last argument.
        QCOMPARE(recorded(QStringLiteral("health")),
                 (QStringList{
                     "-NoProfile", "-ExecutionPolicy", "Bypass", "-Command",
                     platform::utf8_output_preamble() + platform::scripts::usb_health_script()}));
    }

    // The report's columns line up only in a fixed-width font, and it is read from its top.
    void health_report_reads_in_columns_from_the_top() {
        Harness h;
        open(h);
        // The 200 extra rows make the text taller than the box. Without them the scroll bar would
        // have no range, and a position of 0 would prove nothing.
        QByteArray long_report = kWindowsReport;
        for (int i = 0; i < 200; ++i) {
            long_report += "        1               " + QByteArray::number(i) + " E  Basic\n";
        }
        answer(QStringLiteral("health"), long_report);
        // The start values are ones the checks below reject, so the test fails if the dialog
        // action never runs. The checks stand outside the lambda because a QVERIFY inside it
        // leaves only the lambda.
        bool fixed = false;
        int scrolled = -1;
        int scroll_range = 0;
        h.dialogs->dialog_actions.enqueue([&](QDialog* dialog) {
            auto* box = dialog->findChild<QPlainTextEdit*>(QStringLiteral("health_report"));
            QVERIFY(box != nullptr);
            // QFontInfo describes the font really in use, whereas QFont would only repeat what was
            // asked for.
            fixed = QFontInfo(box->font()).fixedPitch();
            scrolled = box->verticalScrollBar()->value();
            scroll_range = box->verticalScrollBar()->maximum();
        });
        for (QAction* a : h.window->toolbar->actions()) {
            if (a->text() == QStringLiteral("صحة USB")) {
                a->trigger();
            }
        }
        QTRY_COMPARE(h.dialogs->texts(QStringLiteral("dialog")).size(), 1);
        QVERIFY(fixed);
        QVERIFY(scroll_range > 0);
        QCOMPARE(scrolled, 0);
    }

    void update_check_data() {
        QTest::addColumn<QByteArray>("out");
        QTest::addColumn<int>("exit_code");
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("questions");

        // This row holds only while ZELM_VERSION is lower than 2.6. The one question is the
        // window's reaction to a newer version.
        QTest::newRow("newer") << QByteArray(
                                      "{\"version\":\"2.6\",\"url\":\"https://dl.zelm.example/\"}")
                               << 0 << "يتوفر إصدار أحدث: 2.6" << 1;
        // Built from ZELM_VERSION, so it stays right when the version is raised.
        QTest::newRow("up to date") << QByteArray("{\"version\":\"" ZELM_VERSION "\"}") << 0
                                    << QStringLiteral("أنت تستخدم أحدث إصدار: " ZELM_VERSION) << 0;
        QTest::newRow("request failed")
            << QByteArray("Invoke-RestMethod : The remote name could not be resolved") << 1
            << "تعذر الاتصال بخادم التحديث." << 0;
    }

    void update_check() {
        QFETCH(QByteArray, out);
        QFETCH(int, exit_code);
        QFETCH(QString, label);
        QFETCH(int, questions);
        // The apostrophe is there on purpose: in a single-quoted PowerShell string it has to be
        // doubled, or it would end the string early.
        engine::set_program_site(QStringLiteral("https://zelm.example/it's"));
        Harness h;
        open(h);
        // The row's text goes to standard output on success and to the error stream on failure,
        // where the real command would print it.
        answer(QStringLiteral("update"), exit_code == 0 ? out : QByteArray(),
               exit_code == 0 ? QByteArray() : out, exit_code);
        // Answers No to the question of the "newer" row; in the other rows the answer stays in the
        // queue.
        h.dialogs->question_answers.enqueue(false);
        h.dialogs->dialog_actions.enqueue([](QDialog* d) {
            testing_support::find_button(d, QStringLiteral("التحقق من التحديث"))->click();
            // The dialog is closed straight after the click; the result is then read from the
            // label that the window keeps.
            d->reject();
        });
        h.window->show_about();
        QTRY_COMPARE(h.window->about_update_state->text(), label);
        QCOMPARE(h.dialogs->texts(QStringLiteral("question")).size(), questions);
        QCOMPARE(
            recorded(QStringLiteral("update")),
            (QStringList{
                "-NoProfile", "-ExecutionPolicy", "Bypass", "-Command",
                platform::utf8_output_preamble() +
                    platform::scripts::update_check_script(
                        QStringLiteral("https://zelm.example/it's/zelmusb/version.json"), 10)}));
        // The comparison above builds its expected script with the same function, so a quoting
        // mistake would pass it. This one spells out the result: it's becomes it''s.
        QVERIFY(recorded(QStringLiteral("update"))
                    .last()
                    .contains(QStringLiteral("-Uri 'https://zelm.example/it''s/zelmusb/"
                                             "version.json' -TimeoutSec 10")));
    }

    void update_run_times_out() {
        Harness h;
        open(h);
        h.window->update_settings.run_timeout_seconds = 1;
        // A valid newer version is prepared, so the missing question at the end shows that the
        // late answer is dropped.
        answer(QStringLiteral("update"), "{\"version\":\"2.6\"}");
        // The script sleeps 5 seconds before it prints, against a limit of 1 second, so the limit
        // is reached first. The variable must be set before the click, because the child process
        // inherits the environment at its start.
        qputenv("ZELM_FAKE_UPDATE_SLEEP", "5");
        h.dialogs->dialog_actions.enqueue([](QDialog* d) {
            testing_support::find_button(d, QStringLiteral("التحقق من التحديث"))->click();
            d->reject();
        });
        h.window->show_about();
        QTRY_COMPARE_WITH_TIMEOUT(h.dialogs->texts(QStringLiteral("warning")).size(), 1, 10000);
        qunsetenv("ZELM_FAKE_UPDATE_SLEEP");
        // The warning has to name the limit, here 1 second.
        QVERIFY(h.dialogs->texts(QStringLiteral("warning")).first().contains(QLatin1String("1")));
        QCOMPARE(h.window->status_message->text(), QStringLiteral("حدث خطأ"));
        // The label still reads "Checking for update...": a run that timed out reports through the
        // warning and the status line instead.
        QCOMPARE(h.window->about_update_state->text(), QStringLiteral("جاري التحقق من التحديث..."));
        QVERIFY(h.dialogs->texts(QStringLiteral("question")).isEmpty());
    }
};

// The class is declared in a .cpp file, so its moc output has to be included below, after the
// class is complete.
QTEST_MAIN(TestWindowsHealth)
#include "test_windows_health.moc"
