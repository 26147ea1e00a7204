// Which disk a change may touch: the identity test, the model lookup and the first safe USB
// disk, over the fixture machine and over the Windows scripts with a stand-in PowerShell.
#include <QtTest>

#include "engine/disk_verification.h"
#include "platform/error.h"
#include "platform/powershell_scripts.h"
#include "platform/windows_backend.h"
#include "tests/repair/fake_windows.h"
#include "tests/support/fixture_backend.h"

using testing_support::FixtureBackend;

namespace {

engine::DriveRecord record_of(const QString& model) {
    engine::DriveRecord r;
    r.volume.drive = QStringLiteral("E:");
    r.volume.friendly_name = model;
    r.volume.bus_type = platform::BusType::Usb;
    r.volume.has_disk = true;
    return r;
}

QString error_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const platform::Error& e) {
        return e.text();
    }
    return QString();
}

QJsonObject disk(int number, const QString& model, const QString& bus, bool boot, bool system,
                 qint64 size = 8004304896) {
    return QJsonObject{{"Number", number},
                       {"FriendlyName", model},
                       {"BusType", bus},
                       {"IsBoot", boot},
                       {"IsSystem", system},
                       {"Size", double(size)},
                       {"Partitions", QJsonArray()}};
}

}  // namespace

class TestDiskSafety : public QObject {
    Q_OBJECT

  private slots:
    void identity_line_decides_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("error");
        const QString refused = engine::usb_safety_refused_text();
        QTest::newRow("safe") << "3|Fixture Stick|USB|False|False|8004304896"
                              << "";
        QTest::newRow("flags in any case") << "3|Fixture Stick|usb|false|FALSE|1"
                                           << "";
        QTest::newRow("sata disk") << "3|Fixture Stick|SATA|False|False|1" << refused;
        QTest::newRow("boot disk") << "3|Fixture Stick|USB|True|False|1" << refused;
        QTest::newRow("system disk") << "3|Fixture Stick|USB|False|true|1" << refused;
        QTest::newRow("disk gone") << "|||||" << refused;
        QTest::newRow("five fields") << "3|Fixture Stick|USB|False|False" << refused;
        QTest::newRow("empty") << "" << refused;
    }
    void identity_line_decides() {
        QFETCH(QString, line);
        QFETCH(QString, error);
        FixtureBackend backend;
        FixtureBackend::Volume v;
        v.root = QStringLiteral("E:");
        v.disk_number = 3;
        backend.add_volume(v);
        backend.identity_line = line;
        std::optional<engine::DriveRecord> current = record_of(QStringLiteral("Fixture Stick"));
        engine::VerifiedDisk verified;
        QCOMPARE(error_of([&]() { verified = engine::verify_usb_disk(backend, current); }), error);
        if (error.isEmpty()) {
            QCOMPARE(verified.number, 3);
            QCOMPARE(verified.identity, line);
            QCOMPARE(verified.model, QStringLiteral("Fixture Stick"));
        }
    }

    void no_disk_for_the_selection() {
        FixtureBackend backend;
        FixtureBackend::Volume v;
        v.root = QStringLiteral("E:");
        backend.add_volume(v);
        // Nothing selected, and a removable drive the enumeration found without a USB disk.
        for (const std::optional<engine::DriveRecord>& current :
             {std::optional<engine::DriveRecord>(),
              std::optional<engine::DriveRecord>(record_of(QStringLiteral("Removable USB")))}) {
            QCOMPARE(engine::selected_disk_number(backend, current), std::nullopt);
            QCOMPARE(error_of([&]() { engine::verify_usb_disk(backend, current); }),
                     engine::no_usb_disk_number_text());
        }
    }

    void first_safe_usb_disk_data() {
        QTest::addColumn<QJsonArray>("disks");
        QTest::addColumn<int>("number");  // -1: refused
        QTest::newRow("none") << QJsonArray() << -1;
        QTest::newRow("only the boot stick")
            << QJsonArray{disk(0, "SSD", "SATA", true, true),
                          disk(1, "Boot Stick", "USB", true, false)}
            << -1;
        QTest::newRow("system stick then a safe one")
            << QJsonArray{disk(0, "SSD", "NVMe", true, true), disk(1, "A", "USB", false, true),
                          disk(2, "B", "USB", false, false)}
            << 2;
        QTest::newRow("a card reader is not USB")
            << QJsonArray{disk(4, "SD", "SD", false, false), disk(5, "C", "USB", false, false)}
            << 5;
    }
    void first_safe_usb_disk() {
        QFETCH(QJsonArray, disks);
        QFETCH(int, number);
        FakeWindows fake;
        fake.set_world(QJsonObject{{"disks", disks}});
        platform::WindowsBackend backend;
        int got = -1;
        const QString error =
            error_of([&]() { got = engine::selected_usb_disk_number_safe(backend); });
        QCOMPARE(got, number);
        QCOMPARE(error, number < 0 ? engine::no_safe_usb_disk_text() : QString());
        QCOMPARE(fake.scripts(), QStringList{platform::scripts::safe_usb_disk_number_script()});
    }

    void windows_verification_by_model() {
        FakeWindows fake;
        fake.set_world(
            QJsonObject{{"disks", QJsonArray{disk(0, "SSD", "SATA", true, true),
                                             disk(1, "Bob's Stick", "USB", false, false, 123456789),
                                             disk(2, "bob's stick", "USB", false, false),
                                             disk(3, "Boot Stick", "USB", true, false)}}});
        platform::WindowsBackend backend;
        // The apostrophe survives the quoting; -eq ignores case; the first listed wins.
        std::optional<engine::DriveRecord> current = record_of(QStringLiteral("BOB'S STICK"));
        const engine::VerifiedDisk v = engine::verify_usb_disk(backend, current);
        QCOMPARE(v.number, 1);
        QCOMPARE(v.identity, QStringLiteral("1|Bob's Stick|USB|False|False|123456789"));
        QCOMPARE(v.model, QStringLiteral("Bob's Stick"));
        QCOMPARE(v.size, 123456789);
        QCOMPARE(fake.scripts(),
                 (QStringList{platform::scripts::selected_disk_number_script("BOB'S STICK"),
                              platform::scripts::disk_identity_script(1)}));

        current = record_of(QStringLiteral("Boot Stick"));
        QCOMPARE(error_of([&]() { engine::verify_usb_disk(backend, current); }),
                 engine::usb_safety_refused_text());
        current = record_of(QStringLiteral("SSD"));  // not on the USB bus: no number at all
        QCOMPARE(error_of([&]() { engine::verify_usb_disk(backend, current); }),
                 engine::no_usb_disk_number_text());
    }

    void windows_disk_gone_before_the_test() {
        FakeWindows fake;
        fake.set_world(QJsonObject{{"disks", QJsonArray{disk(7, "Stick", "USB", false, false)}}});
        platform::WindowsBackend backend;
        const std::optional<engine::DriveRecord> current = record_of(QStringLiteral("Stick"));
        QCOMPARE(engine::selected_disk_number(backend, current), 7);
        fake.set_world(QJsonObject{{"disks", QJsonArray()}});
        // The model lookup now finds nothing; the identity of a vanished number is empty.
        QCOMPARE(backend.disk_identity(7, 60).out.trimmed(), QStringLiteral("|||||"));
        QCOMPARE(error_of([&]() { engine::verify_usb_disk(backend, current); }),
                 engine::no_usb_disk_number_text());
    }
};

QTEST_GUILESS_MAIN(TestDiskSafety)
#include "test_disk_safety.moc"
