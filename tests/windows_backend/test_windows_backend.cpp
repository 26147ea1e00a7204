// The Windows request path end to end, with a stand-in `powershell` on PATH that answers
// as Windows PowerShell does: the script each request runs, the runner it goes through,
// and how the answer is read above the seam.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "engine/usb_enumeration.h"
#include "platform/error.h"
#include "platform/powershell_scripts.h"
#include "platform/ps_runner.h"
#include "platform/windows_backend.h"
#include "platform/windows_folder.h"

namespace {

// Records its arguments, then prints the file named by ZELM_FAKE_PS_OUT with CR LF line ends
// and exits with ZELM_FAKE_PS_EXIT. On Windows the MinGW stand-in (tests/windows/ps_standin.cpp)
// does the same from the files in ZELM_FAKE_PS_DIR.
[[maybe_unused]] const char kStandIn[] =
    "#!/bin/sh\n"
    "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$ZELM_FAKE_PS_LOG\"\n"
    "[ -n \"$ZELM_FAKE_PS_OUT\" ] && sed 's/$/\\r/' \"$ZELM_FAKE_PS_OUT\"\n"
    "exit \"${ZELM_FAKE_PS_EXIT:-0}\"\n";

}  // namespace

class TestWindowsBackend : public QObject {
    Q_OBJECT

  private:
    QTemporaryDir dir_;
    QByteArray saved_path_;

    QStringList recorded() const {
        QFile f(dir_.filePath(QStringLiteral("args.log")));
        if (!f.open(QIODevice::ReadOnly)) {
            return {};
        }
        QStringList out;
        for (const QByteArray& a : f.readAll().split('\0')) {
            out << QString::fromUtf8(a);
        }
        out.removeLast();
        return out;
    }

    void answer(const QByteArray& output, int exit_code = 0) {
#ifdef Q_OS_WIN
        QFile out(dir_.filePath(QStringLiteral("stdout")));
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(QByteArray(output).replace("\n", "\r\n"));
        QFile code(dir_.filePath(QStringLiteral("exit_code")));
        QVERIFY(code.open(QIODevice::WriteOnly));
        code.write(QByteArray::number(exit_code));
        return;
#endif
        QFile f(dir_.filePath(QStringLiteral("out.txt")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(output);
        qputenv("ZELM_FAKE_PS_OUT", f.fileName().toUtf8());
        qputenv("ZELM_FAKE_PS_EXIT", QByteArray::number(exit_code));
    }

  private slots:
    void initTestCase() {
        const QString bin = dir_.filePath(QStringLiteral("bin"));
        QVERIFY(QDir().mkpath(bin));
#ifdef Q_OS_WIN
        QVERIFY(
            QFile::copy(QStringLiteral(ZELM_PS_STANDIN), bin + QStringLiteral("/powershell.exe")));
        qputenv("ZELM_FAKE_PS_DIR", QDir::toNativeSeparators(dir_.path()).toUtf8());
#else
        QFile f(bin + QStringLiteral("/powershell"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(kStandIn);
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
#endif
        saved_path_ = qgetenv("PATH");
        qputenv("PATH", QDir::toNativeSeparators(bin).toUtf8() + QDir::listSeparator().toLatin1() +
                            saved_path_);
        qputenv("ZELM_FAKE_PS_LOG", dir_.filePath(QStringLiteral("args.log")).toUtf8());
        qunsetenv("SystemRoot");
        qputenv("WINDIR", dir_.filePath(QStringLiteral("nowin")).toUtf8());
    }

    void cleanupTestCase() {
        qputenv("PATH", saved_path_);
    }

    void enumeration_goes_through_the_enumeration_runner() {
        answer(R"([{"Drive":"E:","Label":"CAM","FileSystem":"FAT32","Size":7998537728,)"
               R"("Free":1024,"Health":"Healthy","DiskNumber":2,"FriendlyName":"SanDisk Cruzer",)"
               R"("BusType":"USB"},{"Drive":"F:","Label":"","FileSystem":"exFAT","Size":0,)"
               R"("Free":0,"Health":"","DiskNumber":null,"FriendlyName":"Removable USB",)"
               R"("BusType":"Removable"}])"
               "\n");
        platform::WindowsBackend backend;
        const engine::DriveList drives = engine::get_usb_drives(backend);
        const QStringList args = recorded();
        QCOMPARE(args.mid(0, 6), (QStringList{"-NoLogo", "-NoProfile", "-NonInteractive",
                                              "-ExecutionPolicy", "Bypass", "-Command"}));
        QCOMPARE(args.value(6),
                 platform::utf8_output_preamble() + platform::scripts::enumeration_script());
        QCOMPARE(drives.size(), 2);
        QCOMPARE(drives[0].friendly_name(), QStringLiteral("SanDisk Cruzer"));
        QCOMPARE(drives[0].disk_number().value_or(-1), 2);
        QCOMPARE(drives[1].bus_type(), QStringLiteral("Removable"));
        QVERIFY(!drives[1].disk_number().has_value());
        QCOMPARE(backend.volume_root(drives[0].drive()), QStringLiteral("E:\\"));
    }

    void partition_lookup_goes_through_the_engine_runner() {
        answer(R"({"DiskNumber":2,"Offset":1048576,"Size":7998537728,"FileSystem":"FAT32",)"
               R"("Model":"SanDisk Cruzer","BusType":"USB","IsBoot":false,"IsSystem":false})"
               "\n");
        platform::WindowsBackend backend;
        const platform::PsResult result = backend.partition_lookup(QStringLiteral("E"), 30);
        QCOMPARE(recorded(), (QStringList{"-NoProfile", "-ExecutionPolicy", "Bypass", "-Command",
                                          platform::utf8_output_preamble() +
                                              platform::scripts::partition_lookup_script("E")}));
        QCOMPARE(result.exit_code, 0);
        // The engine runner keeps the line end; only CR LF became LF.
        QVERIFY(result.out.endsWith(QStringLiteral("}\n")));
        QVERIFY(!result.out.contains(QLatin1Char('\r')));
    }

    void failing_enumeration_is_an_empty_list() {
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
        QTest::newRow("another drive") << "D:\\WIN" << QString() << "D:\\WIN";
        QTest::newRow("SystemRoot before WINDIR") << "E:\\Sys"
                                                  << "D:\\Win"
                                                  << "E:\\Sys";
        QTest::newRow("WINDIR without SystemRoot") << QString() << "D:\\Win"
                                                   << "D:\\Win";
        QTest::newRow("neither") << QString() << QString() << "C:\\Windows";
    }
    void disk_management_follows_the_windows_folder() {
        QFETCH(QString, system_root);
        QFETCH(QString, windir);
        QFETCH(QString, folder);
        system_root.isNull() ? qunsetenv("SystemRoot")
                             : qputenv("SystemRoot", system_root.toUtf8());
        windir.isNull() ? qunsetenv("WINDIR") : qputenv("WINDIR", windir.toUtf8());
        const QStringList command = platform::disk_management_command();
        qunsetenv("SystemRoot");
        qputenv("WINDIR", dir_.filePath(QStringLiteral("nowin")).toUtf8());
        QCOMPARE(command, (QStringList{folder + QStringLiteral("\\System32\\mmc.exe"),
                                       folder + QStringLiteral("\\System32\\diskmgmt.msc")}));
    }

    // The start itself: a stand-in mmc.exe in a Windows folder made here records its argument.
    void disk_management_starts_from_the_windows_folder() {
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
        QFile::remove(dir_.filePath(QStringLiteral("args.log")));
        qputenv("SystemRoot", root.toUtf8());
        platform::WindowsBackend backend;
        backend.open_disk_management();
        qunsetenv("SystemRoot");
        QTRY_COMPARE_WITH_TIMEOUT(
            recorded(), QStringList{platform::windows_path(root, {"System32", "diskmgmt.msc"})},
            20000);
    }

    void physical_disk_needs_windows() {
        platform::WindowsBackend backend;
        QVERIFY_THROWS_EXCEPTION(fat32::DiskError, backend.open_physical_disk(1));
    }
};

QTEST_GUILESS_MAIN(TestWindowsBackend)
#include "test_windows_backend.moc"
