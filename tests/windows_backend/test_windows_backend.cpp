// The Windows request path end to end, with a stand-in `powershell` on PATH that answers
// as Windows PowerShell does: the script each request runs, the runner it goes through,
// and how the answer is read above the seam.
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QTemporaryDir>
#include <QtTest>
#include <tuple>
#include <utility>

#include "engine/partition_info.h"
#include "engine/usb_enumeration.h"
#include "platform/error.h"
#include "platform/powershell_scripts.h"
#include "platform/ps_runner.h"
#include "platform/windows_backend.h"
#include "platform/windows_folder.h"

namespace {

// The two fixed messages partition_answers expects, word for word: kRefused when the disk was read
// but is not accepted, kUnreadable when the script gave neither a usable answer nor an error text.
const QString kRefused = QStringLiteral("تم إيقاف القراءة الخام: القرص لم يجتز حماية USB/System.");
const QString kUnreadable = QStringLiteral("تعذر قراءة معلومات القسم.");

// Asks Qt for its own message about the same broken text, so the expected failure does not depend
// on how the installed Qt words it.
QString parser_text(const QByteArray& text) {
    QJsonParseError error;
    QJsonDocument::fromJson(text, &error);
    return error.errorString();
}

// Records its arguments, then prints the files named by ZELM_FAKE_PS_OUT and ZELM_FAKE_PS_ERR
// with CR LF line ends on standard output and error and exits with ZELM_FAKE_PS_EXIT. On Windows
// the MinGW stand-in (tests/windows/ps_standin.cpp) does the same from the files in
// ZELM_FAKE_PS_DIR.
[[maybe_unused]] const char kStandIn[] =
    "#!/bin/sh\n"
    "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$ZELM_FAKE_PS_LOG\"\n"
    "[ -n \"$ZELM_FAKE_PS_OUT\" ] && sed 's/$/\\r/' \"$ZELM_FAKE_PS_OUT\"\n"
    "[ -n \"$ZELM_FAKE_PS_ERR\" ] && sed 's/$/\\r/' \"$ZELM_FAKE_PS_ERR\" >&2\n"
    "exit \"${ZELM_FAKE_PS_EXIT:-0}\"\n";

}  // namespace

class TestWindowsBackend : public QObject {
    Q_OBJECT

  private:
    QTemporaryDir dir_;
    // The PATH found at the start, which cleanupTestCase puts back.
    QByteArray saved_path_;

    QStringList recorded() const {
        QFile f(dir_.filePath(QStringLiteral("args.log")));
        // A log that does not exist yet reads as no arguments, which lets a test poll this method
        // until a started program has written it.
        if (!f.open(QIODevice::ReadOnly)) {
            return {};
        }
        QStringList out;
        // Each argument is followed by a NUL, so two of them split into three parts, the last one
        // empty. An argument that is itself empty keeps its place.
        for (const QByteArray& a : f.readAll().split('\0')) {
            out << QString::fromUtf8(a);
        }
        // Drops the part after the final NUL. split() returns at least one part even for an empty
        // file, so there is something to remove.
        out.removeLast();
        return out;
    }

    // Fixes the output, error text and exit code of the next runs. All three are written on each
    // call, so the defaults clear what an earlier test left. A failed check in here ends only this
    // method and marks the test as failed.
    void answer(const QByteArray& output, int exit_code = 0, const QByteArray& error = {}) {
#ifdef Q_OS_WIN
        for (const auto& [name, bytes] :
             {std::pair<QString, QByteArray>{QStringLiteral("stdout"), output},
              { QStringLiteral("stderr"),
                error }}) {
            QFile f(dir_.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(bytes).replace("\n", "\r\n"));
        }
        QFile code(dir_.filePath(QStringLiteral("exit_code")));
        QVERIFY(code.open(QIODevice::WriteOnly));
        code.write(QByteArray::number(exit_code));
        return;
#endif
        for (const auto& [name, bytes, variable] :
             {std::tuple<QString, QByteArray, const char*>{QStringLiteral("out.txt"), output,
                                                           "ZELM_FAKE_PS_OUT"},
              {QStringLiteral("err.txt"), error, "ZELM_FAKE_PS_ERR"}}) {
            QFile f(dir_.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
            qputenv(variable, f.fileName().toUtf8());
        }
        qputenv("ZELM_FAKE_PS_EXIT", QByteArray::number(exit_code));
    }

  private slots:
    void initTestCase() {
        const QString bin = dir_.filePath(QStringLiteral("bin"));
        QVERIFY(QDir().mkpath(bin));
#ifdef Q_OS_WIN
        QVERIFY(
            QFile::copy(QStringLiteral(ZELM_PS_STANDIN), bin + QStringLiteral("/powershell.exe")));
        // Here the program is given the one folder and finds its answer files by their fixed names
        // in it.
        qputenv("ZELM_FAKE_PS_DIR", QDir::toNativeSeparators(dir_.path()).toUtf8());
#else
        QFile f(bin + QStringLiteral("/powershell"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Writes up to the first NUL. The \\0 in the script is a backslash and a zero for printf
        // to read, so the whole text is written.
        f.write(kStandIn);
        // Closed before the program is used, so that all of it is on disk when it is started.
        f.close();
        // Without the execute permission the file could not be started from PATH.
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
#endif
        // Taken before the change on the next line, otherwise the test's own folder would be
        // restored at the end.
        saved_path_ = qgetenv("PATH");
        qputenv("PATH", QDir::toNativeSeparators(bin).toUtf8() + QDir::listSeparator().toLatin1() +
                            saved_path_);
        qputenv("ZELM_FAKE_PS_LOG", dir_.filePath(QStringLiteral("args.log")).toUtf8());
        // With SystemRoot unset and WINDIR naming a folder that is not created, no program of an
        // installed Windows can be found through these variables.
        qunsetenv("SystemRoot");
        qputenv("WINDIR", dir_.filePath(QStringLiteral("nowin")).toUtf8());
    }

    void cleanupTestCase() {
        qputenv("PATH", saved_path_);
    }

    void enumeration_goes_through_the_enumeration_runner() {
        // The pieces join into one line of JSON with two volumes: a stick on disk 2 and a
        // removable volume whose disk number is null.
        answer(R"([{"Drive":"E:","Label":"CAM","FileSystem":"FAT32","Size":7998537728,)"
               R"("Free":1024,"Health":"Healthy","DiskNumber":2,"FriendlyName":"SanDisk Cruzer",)"
               R"("BusType":"USB"},{"Drive":"F:","Label":"","FileSystem":"exFAT","Size":0,)"
               R"("Free":0,"Health":"","DiskNumber":null,"FriendlyName":"Removable USB",)"
               R"("BusType":"Removable"}])"
               "\n");
        platform::WindowsBackend backend;
        const engine::DriveList drives = engine::get_usb_drives(backend);
        const QStringList args = recorded();
        // The first six arguments are the switches of this runner, and the seventh is the whole
        // script as one argument.
        QCOMPARE(args.mid(0, 6), (QStringList{"-NoLogo", "-NoProfile", "-NonInteractive",
                                              "-ExecutionPolicy", "Bypass", "-Command"}));
        // value() gives an empty text when the argument is absent, so a short list fails the
        // comparison and does not stop the program.
        QCOMPARE(args.value(6),
                 platform::utf8_output_preamble() + platform::scripts::enumeration_script());
        QCOMPARE(drives.size(), 2);
        const platform::VolumeRecord& stick = drives[0].volume;
        QCOMPARE(stick.drive, QStringLiteral("E:"));
        QCOMPARE(stick.label, QStringLiteral("CAM"));
        QCOMPARE(stick.file_system, QStringLiteral("FAT32"));
        QCOMPARE(stick.size, Q_INT64_C(7998537728));
        QCOMPARE(stick.free, Q_INT64_C(1024));
        QCOMPARE(stick.health, QStringLiteral("Healthy"));
        QCOMPARE(stick.disk_number, std::optional<int>(2));
        QCOMPARE(stick.friendly_name, QStringLiteral("SanDisk Cruzer"));
        QCOMPARE(stick.bus_type, platform::BusType::Usb);
        QVERIFY(stick.has_disk);
        QCOMPARE(drives[0].bus_type(), QStringLiteral("USB"));
        // The second record has no disk number and the bus type Removable, so it must come out
        // without a disk.
        QVERIFY(!drives[1].volume.has_disk);
        QCOMPARE(drives[1].bus_type(), QStringLiteral("Removable"));
        QVERIFY(!drives[1].disk_number().has_value());
        // The root is the drive with a backslash added: "E:" becomes "E:\".
        QCOMPARE(backend.volume_root(drives[0].drive()), QStringLiteral("E:\\"));
    }

    // ConvertTo-Json prints one record as an object, more as an array, none as nothing;
    // every failure of the script is an empty list.
    void enumeration_output_data() {
        QTest::addColumn<int>("exit_code");
        QTest::addColumn<QByteArray>("out");
        QTest::addColumn<QStringList>("drives");
        const QByteArray one =
            R"({"Drive":"E:","Label":"STICK","FileSystem":"FAT32","Size":100,"Free":50,)"
            R"("Health":"Healthy","DiskNumber":1,"FriendlyName":"SanDisk Cruzer","BusType":"USB"})";
        QTest::newRow("one object is a list of one") << 0 << one << QStringList{"E:"};
        QTest::newRow("array") << 0
                               << QByteArray(R"([{"Drive":"E:"},{"Drive":"F:"},{"Drive":"G:"}])")
                               << QStringList{"E:", "F:", "G:"};
        QTest::newRow("nothing") << 0 << QByteArray() << QStringList{};
        QTest::newRow("white space only") << 0 << QByteArray("  \n") << QStringList{};
        QTest::newRow("invalid JSON") << 0 << QByteArray("{\"Drive\":") << QStringList{};
        // The output is the same valid record as in the first row, but the exit code 1 makes it
        // count for nothing.
        QTest::newRow("non-zero exit") << 1 << one << QStringList{};
    }
    void enumeration_output() {
        QFETCH(int, exit_code);
        QFETCH(QByteArray, out);
        QFETCH(QStringList, drives);
        // The line break is added to every row, so the row "nothing" really sends one blank line.
        answer(out + "\n", exit_code);
        platform::WindowsBackend backend;
        QStringList got;
        for (const engine::DriveRecord& r : engine::get_usb_drives(backend)) {
            got << r.drive();
        }
        QCOMPARE(got, drives);
    }

    // A removable drive's record: nulls read as empty text and 0.
    void enumeration_nulls() {
        // The three nulls and the empty health are what this test is about. The size 123 is there
        // to show that a given number survives beside them.
        answer(R"({"Drive":"E:","Label":null,"FileSystem":null,"Size":123,)"
               R"("Free":null,"Health":"","DiskNumber":null,)"
               R"("FriendlyName":"Removable USB","BusType":"Removable"})"
               "\n");
        platform::WindowsBackend backend;
        const engine::DriveList list = engine::get_usb_drives(backend);
        QCOMPARE(list.size(), 1);
        const engine::DriveRecord& r = list.first();
        QCOMPARE(r.label(), QString());
        QCOMPARE(r.file_system(), QString());
        QCOMPARE(r.size().toLongLong(), 123);
        QCOMPARE(r.free().toLongLong(), 0);
        QVERIFY(!r.disk_number().has_value());
        QCOMPARE(r.friendly_name(), QStringLiteral("Removable USB"));
        QCOMPARE(r.bus_type(), QStringLiteral("Removable"));
    }

    // BusType as the script prints it, or as a CIM number; "Removable" marks a volume found
    // apart from its disk.
    void enumeration_bus_types_data() {
        QTest::addColumn<QByteArray>("bus");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("has_disk");
        // The value is put into the record as raw JSON, so a text brings its own quotation marks
        // and a bare 7 stays a number.
        QTest::newRow("name") << QByteArray(R"("USB")") << "USB" << true;
        QTest::newRow("number") << QByteArray("7") << "USB" << true;
        QTest::newRow("number as text") << QByteArray(R"("7")") << "USB" << true;
        QTest::newRow("two words")
            << QByteArray(R"("File Backed Virtual")") << "File Backed Virtual" << true;
        // The record still says disk 2, so the bus type alone makes this a volume without a disk.
        QTest::newRow("removable") << QByteArray(R"("Removable")") << "Removable" << false;
        // A name that is not known is shown as Unknown, but the volume keeps its disk.
        QTest::newRow("unknown name") << QByteArray(R"("Thunderbolt")") << "Unknown" << true;
    }
    void enumeration_bus_types() {
        QFETCH(QByteArray, bus);
        QFETCH(QString, shown);
        QFETCH(bool, has_disk);
        answer(R"({"Drive":"E:","DiskNumber":2,"FriendlyName":"Stick","BusType":)" + bus + "}\n");
        platform::WindowsBackend backend;
        const engine::DriveList drives = engine::get_usb_drives(backend);
        QCOMPARE(drives.size(), 1);
        QCOMPARE(drives.first().bus_type(), shown);
        QCOMPARE(drives.first().volume.has_disk, has_disk);
    }

    void partition_lookup_goes_through_the_engine_runner() {
        answer(R"({"DiskNumber":2,"Offset":1048576,"Size":7998537728,"FileSystem":"FAT32",)"
               R"("Model":"SanDisk Cruzer","BusType":"USB","IsBoot":false,"IsSystem":false})"
               "\n");
        platform::WindowsBackend backend;
        const platform::PartitionLookupResult result =
            backend.partition_lookup(QStringLiteral("E"), 30);
        // This runner passes fewer switches than the enumeration, with neither -NoLogo nor
        // -NonInteractive. Comparing the complete list therefore shows which of the two was used.
        QCOMPARE(recorded(), (QStringList{"-NoProfile", "-ExecutionPolicy", "Bypass", "-Command",
                                          platform::utf8_output_preamble() +
                                              platform::scripts::partition_lookup_script("E")}));
        QVERIFY(result.partition.has_value());
        const platform::PartitionInfo& p = *result.partition;
        QCOMPARE(p.disk_number, 2);
        QCOMPARE(p.offset, Q_INT64_C(1048576));
        QCOMPARE(p.size, Q_INT64_C(7998537728));
        QCOMPARE(p.file_system, QStringLiteral("FAT32"));
        QCOMPARE(p.model, QStringLiteral("SanDisk Cruzer"));
        QCOMPARE(p.bus_type, platform::BusType::Usb);
        QVERIFY(!p.is_boot && !p.is_system);
    }

    // The partition script's answer as the raw-read safety test reads it: the error text
    // when the script fails, the refusal for a disk that is not a safe USB disk (bus types
    // as names in any case or as CIM numbers).
    void partition_answers_data() {
        QTest::addColumn<int>("exit_code");
        QTest::addColumn<QByteArray>("out");
        QTest::addColumn<QByteArray>("err");
        QTest::addColumn<QString>("failure");  // empty: the lookup succeeds

        // Builds an answer for disk 1 from raw JSON values, so a row can pass a number or a text
        // where a name or a boolean is usual. A null bus leaves the BusType field out altogether.
        auto info = [](const QByteArray& bus, const QByteArray& boot = "false",
                       const QByteArray& system = "false") {
            QByteArray o = R"({"DiskNumber":1,"Offset":0,"Size":285212672,"FileSystem":"FAT32",)"
                           R"("Model":"Stick",)";
            if (!bus.isNull()) {
                o += R"("BusType":)" + bus + ",";
            }
            return o + R"("IsBoot":)" + boot + R"(,"IsSystem":)" + system + "}";
        };
        QTest::newRow("script error text is trimmed")
            << 1 << QByteArray()
            << QByteArray("  Get-Partition : No MSFT_Partition objects found\n")
            << "Get-Partition : No MSFT_Partition objects found";
        // An error text of blanks is empty once trimmed, so the general message takes its place.
        QTest::newRow("script fails without text")
            << 1 << QByteArray() << QByteArray(" \n") << kUnreadable;
        // The answer alone would pass as a USB disk, but it is not looked at once the script has
        // failed.
        QTest::newRow("failure code wins over output")
            << 1 << info(R"("USB")") << QByteArray() << kUnreadable;
        // The exit code is 0, yet without an answer the error output is used as the reason.
        QTest::newRow("blank output")
            << 0 << QByteArray(" \n ") << QByteArray("warning") << "warning";
        QTest::newRow("blank output, no error") << 0 << QByteArray() << QByteArray() << kUnreadable;
        // The text given to parser_text ends in a line break because partition_answers adds one to
        // the output it sends.
        QTest::newRow("invalid JSON") << 0 << QByteArray("{\"DiskNumber\":") << QByteArray()
                                      << parser_text("{\"DiskNumber\":\n");
        // Being on USB is not enough: without a disk number there is no disk to check, so the
        // answer is unreadable and not refused.
        QTest::newRow("no disk number")
            << 0 << QByteArray(R"({"Offset":0,"BusType":"USB"})") << QByteArray() << kUnreadable;
        QTest::newRow("SATA disk") << 0 << info(R"("SATA")") << QByteArray() << kRefused;
        QTest::newRow("SATA as its number") << 0 << info("11") << QByteArray() << kRefused;
        // An unknown bus is treated like a wrong one, so a missing field ends in the refusal.
        QTest::newRow("bus type missing") << 0 << info(QByteArray()) << QByteArray() << kRefused;
        QTest::newRow("USB boot disk") << 0 << info(R"("USB")", "true") << QByteArray() << kRefused;
        QTest::newRow("USB system disk")
            << 0 << info(R"("USB")", "false", "true") << QByteArray() << kRefused;
        // The flag is a text and not a boolean. It must lead to the refusal, and not be read as
        // false and let the disk through.
        QTest::newRow("flag as text")
            << 0 << info(R"("USB")", R"("True")") << QByteArray() << kRefused;
        QTest::newRow("USB") << 0 << info(R"("USB")") << QByteArray() << QString();
        QTest::newRow("bus type in lower case")
            << 0 << info(R"("usb")") << QByteArray() << QString();
        QTest::newRow("USB as its number") << 0 << info("7") << QByteArray() << QString();
        QTest::newRow("USB as its number in text")
            << 0 << info(R"("7")") << QByteArray() << QString();
        // A list holding a single record is read like the record itself.
        QTest::newRow("an array of one")
            << 0 << "[" + info(R"("USB")") + "]" << QByteArray() << QString();
    }
    void partition_answers() {
        QFETCH(int, exit_code);
        QFETCH(QByteArray, out);
        QFETCH(QByteArray, err);
        QFETCH(QString, failure);
        // An empty answer stays without a single byte here, so "blank output, no error" differs
        // from the row that sends white space.
        answer(out.isEmpty() ? out : out + "\n", exit_code, err);
        platform::WindowsBackend backend;
        engine::DriveRecord selected;
        // The drive is the only field filled in, so everything checked below comes from the
        // script's answer.
        selected.volume.drive = QStringLiteral("E:");
        try {
            const platform::PartitionInfo info = engine::partition_raw_info(backend, selected);
            // Reaching this line means the lookup succeeded. If the row expected a failure, the
            // test stops here and names the message that should have come.
            QVERIFY2(failure.isEmpty(), qPrintable("no failure, expected " + failure));
            QCOMPARE(info.disk_number, 1);
            QCOMPARE(info.file_system, QStringLiteral("FAT32"));
            QCOMPARE(info.bus_type, platform::BusType::Usb);
        } catch (const platform::Error& e) {
            // In a row that expects success failure is empty, so an unexpected error fails here
            // and its text is shown.
            QCOMPARE(e.text(), failure);
        }
    }

    void failing_enumeration_is_an_empty_list() {
        // The text is not JSON and the exit code is 1. The caller gets an empty list and no
        // exception.
        answer("Get-Disk : Access denied\n", 1);
        platform::WindowsBackend backend;
        QVERIFY(engine::get_usb_drives(backend).isEmpty());
    }

    // Disk Management comes from the Windows folder, wherever Windows is installed.
    void disk_management_follows_the_windows_folder_data() {
        QTest::addColumn<QString>("system_root");  // null: unset
        QTest::addColumn<QString>("windir");
        QTest::addColumn<QString>("folder");
        QTest::newRow("C:") << "C:\\Windows"
                            << "C:\\Windows"
                            << "C:\\Windows";
        // A default QString is null, which the test takes as "unset". It differs from an empty
        // text, which would set the variable to nothing.
        QTest::newRow("another drive") << "D:\\WIN" << QString() << "D:\\WIN";
        QTest::newRow("SystemRoot before WINDIR") << "E:\\Sys"
                                                  << "D:\\Win"
                                                  << "E:\\Sys";
        QTest::newRow("WINDIR without SystemRoot") << QString() << "D:\\Win"
                                                   << "D:\\Win";
        // With both variables unset the folder falls back to C:\Windows.
        QTest::newRow("neither") << QString() << QString() << "C:\\Windows";
    }
    void disk_management_follows_the_windows_folder() {
        QFETCH(QString, system_root);
        QFETCH(QString, windir);
        QFETCH(QString, folder);
        system_root.isNull() ? qunsetenv("SystemRoot")
                             : qputenv("SystemRoot", system_root.toUtf8());
        windir.isNull() ? qunsetenv("WINDIR") : qputenv("WINDIR", windir.toUtf8());
        // Taken while the row's variables are in force. They are reset before the comparison,
        // because a failing QCOMPARE returns at once and would leave them to the tests that
        // follow.
        const QStringList command = platform::disk_management_command();
        qunsetenv("SystemRoot");
        qputenv("WINDIR", dir_.filePath(QStringLiteral("nowin")).toUtf8());
        QCOMPARE(command, (QStringList{folder + QStringLiteral("\\System32\\mmc.exe"),
                                       folder + QStringLiteral("\\System32\\diskmgmt.msc")}));
    }

    // The start itself: a stand-in mmc.exe in a Windows folder made here records its argument.
    void disk_management_starts_from_the_windows_folder() {
        // The root uses native separators because it becomes the value of SystemRoot, while the
        // paths for Qt's own file calls keep the forward slash.
        const QString root = QDir::toNativeSeparators(dir_.filePath(QStringLiteral("win")));
        const QString system32 = dir_.filePath(QStringLiteral("win/System32"));
        QVERIFY(QDir().mkpath(system32));
        const QString mmc = system32 + QStringLiteral("/mmc.exe");
#ifdef Q_OS_WIN
        QVERIFY(QFile::copy(QStringLiteral(ZELM_PS_STANDIN), mmc));
#else
        QFile f(mmc);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(kStandIn);
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
#endif
        // Removes the log of earlier runs, so what recorded() finds below can only come from this
        // start.
        QFile::remove(dir_.filePath(QStringLiteral("args.log")));
        qputenv("SystemRoot", root.toUtf8());
        platform::WindowsBackend backend;
        backend.open_disk_management();
        // Can be unset at once, since the started program has its own copy of the environment.
        qunsetenv("SystemRoot");
        // The started program runs on its own, so its log is polled for up to 20 seconds. The one
        // argument expected is the path of diskmgmt.msc inside the folder made above.
        QTRY_COMPARE_WITH_TIMEOUT(
            recorded(), QStringList{platform::windows_path(root, {"System32", "diskmgmt.msc"})},
            20000);
    }

    void physical_disk_needs_windows() {
        platform::WindowsBackend backend;
        // The failure arrives as a fat32::DiskError, so a caller that catches only platform::Error
        // must not count on seeing it.
        QVERIFY_THROWS_EXCEPTION(fat32::DiskError, backend.open_physical_disk(1));
    }
};

// These tests use no widgets, so a main function without a GUI application is enough and no
// display is needed.
QTEST_GUILESS_MAIN(TestWindowsBackend)
#include "test_windows_backend.moc"
