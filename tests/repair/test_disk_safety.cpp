// Which disk a change may touch: the selected volume's own disk, read now, safe and holding
// a medium; the identity that pins it; and the reading of the Windows values as names or
// CIM codes.
#include <QtTest>

#include "engine/disk_verification.h"
#include "platform/disk_record.h"
#include "platform/error.h"
#include "platform/windows_disk_records.h"
#include "tests/support/fixture_backend.h"

using testing_support::FixtureBackend;

namespace {

// A selected volume E: that claims to have a disk. Only the disk number varies; without one it
// stands for a drive that the system lists but cannot tie to a disk.
std::optional<engine::DriveRecord> volume_on(std::optional<int> disk) {
    engine::DriveRecord r;
    r.volume.drive = QStringLiteral("E:");
    r.volume.friendly_name = QStringLiteral("Cruzer Blade");
    r.volume.bus_type = platform::BusType::Usb;
    r.volume.has_disk = true;
    r.volume.disk_number = disk;
    return r;
}

// Turns a refusal into a comparable string: the error's text, or an empty string when the call
// went through. Other exception types are not caught and fail the test.
QString error_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const platform::Error& e) {
        return e.text();
    }
    return QString();
}

// Model, size and bus are the same for each stick, so two of them can be told apart only by number
// and serial.
platform::DiskRecord stick(int number, const QString& serial) {
    platform::DiskRecord d;
    d.number = number;
    d.model = QStringLiteral("Cruzer Blade");
    d.serial = serial;
    d.bus = platform::BusType::Usb;
    d.size = 15631122432;
    return d;
}

}  // namespace

// Follows a change from the selected volume to its disk number, to the verified disk, to the
// identity that is compared again later. The last two tables cover how raw Windows values and
// script results become the records and errors used on that way.
class TestDiskSafety : public QObject {
    Q_OBJECT

  private slots:
    // Two sticks of one model: the volume's own disk number decides, never the model.
    void the_selected_volume_names_its_disk_data() {
        // The number is the one the selected volume reports. A row fills either the serial or the
        // error, never both.
        QTest::addColumn<int>("selected");
        QTest::addColumn<QString>("serial");  // empty: refused with error
        QTest::addColumn<QString>("error");
        QTest::newRow("first stick") << 1 << "AAA1"
                                     << "";
        QTest::newRow("second stick of the same model") << 2 << "AAA2"
                                                        << "";
        // Disk 3 is in the list but holds no medium, and is refused with the same text as a disk
        // that is absent.
        QTest::newRow("empty card reader slot") << 3 << "" << engine::no_usb_disk_number_text();
        // Being on USB is not enough: the system flag overrules the bus.
        QTest::newRow("system disk on USB") << 4 << "" << engine::usb_safety_refused_text();
        QTest::newRow("SATA disk") << 5 << "" << engine::usb_safety_refused_text();
        // The list built in the test has no disk 6, so the number the volume remembers leads
        // nowhere.
        QTest::newRow("stick pulled since the refresh")
            << 6 << "" << engine::no_usb_disk_number_text();
    }
    void the_selected_volume_names_its_disk() {
        QFETCH(int, selected);
        QFETCH(QString, serial);
        QFETCH(QString, error);
        platform::DiskRecord slot = stick(3, QStringLiteral("SLOT"));
        // Both signs of an empty slot are set, the size of zero and the missing medium.
        slot.size = 0;
        slot.has_medium = false;
        platform::DiskRecord system = stick(4, QStringLiteral("SYS"));
        system.is_system = true;
        platform::DiskRecord sata = stick(5, QStringLiteral("SATA"));
        sata.bus = platform::BusType::Sata;
        FixtureBackend backend;
        // The empty slot comes first and disk 1 second, so code that takes the first USB disk it
        // meets would fail the rows for both sticks.
        backend.disks_override = platform::DiskList{slot, stick(1, QStringLiteral("AAA1")),
                                                    stick(2, QStringLiteral("AAA2")), system, sata};
        platform::DiskRecord verified;
        // The assignment happens inside the call, so after a refusal verified keeps its default
        // value and is not looked at.
        QCOMPARE(error_of([&]() {
                     verified = engine::verify_usb_disk(
                         backend, engine::selected_disk_number(volume_on(selected)));
                 }),
                 error);
        if (error.isEmpty()) {
            // Number and serial are both checked, as the model would be the same for the wrong
            // stick.
            QCOMPARE(verified.number, selected);
            QCOMPARE(verified.identity().serial, serial);
        }
    }

    void no_volume_or_no_disk_number() {
        FixtureBackend backend;
        // A perfectly usable stick is present, so a refusal shows that nothing falls back to it
        // when the selection gives no number.
        backend.disks_override = platform::DiskList{stick(1, QStringLiteral("AAA1"))};
        // Nothing selected, and a removable drive the enumeration found without a disk.
        for (const std::optional<engine::DriveRecord>& current :
             {std::optional<engine::DriveRecord>(), volume_on(std::nullopt)}) {
            QCOMPARE(engine::selected_disk_number(current), std::nullopt);
            // Here the refusal text is fixed by the function.
            QCOMPARE(error_of([&]() {
                         engine::verify_usb_disk(backend, engine::selected_disk_number(current));
                     }),
                     engine::no_usb_disk_number_text());
            // This one refuses with the text its caller hands in, so the same missing number can
            // be explained differently for each operation.
            QCOMPARE(error_of([&]() {
                         engine::read_target_disk(backend, engine::selected_disk_number(current),
                                                  engine::no_safe_usb_disk_text());
                     }),
                     engine::no_safe_usb_disk_text());
        }
    }

    // The identity compares number, size and serial (and device and location where both
    // sides know them); the model is display text only.
    void identity_compares_number_serial_size_data() {
        // Each row describes the disk as it is read now; the test holds the expected identity.
        // Rows that must fail differ from it in exactly one field.
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("serial");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("model");
        QTest::addColumn<bool>("same");
        QTest::newRow("same") << 2 << "AAA2" << qint64(15631122432) << "usb-1-2"
                              << "Cruzer Blade" << true;
        QTest::newRow("other model text") << 2 << "AAA2" << qint64(15631122432) << "usb-1-2"
                                          << "CRUZER | BLADE" << true;
        // Two tolerances at once: blanks around the serial are ignored, and an empty location
        // counts as unknown, not as different. The empty model does not matter either.
        QTest::newRow("serial with surrounding blanks")
            << 2 << " AAA2 " << qint64(15631122432) << ""
            << "" << true;
        QTest::newRow("other serial") << 2 << "AAA3" << qint64(15631122432) << "usb-1-2"
                                      << "Cruzer Blade" << false;
        // One byte more is already another disk; the size has no tolerance.
        QTest::newRow("other size") << 2 << "AAA2" << qint64(15631122433) << "usb-1-2"
                                    << "Cruzer Blade" << false;
        QTest::newRow("other number") << 3 << "AAA2" << qint64(15631122432) << "usb-1-2"
                                      << "Cruzer Blade" << false;
        // Everything else agrees, but both sides know the location here, so it decides.
        QTest::newRow("other port") << 2 << "AAA2" << qint64(15631122432) << "usb-1-3"
                                    << "Cruzer Blade" << false;
    }
    void identity_compares_number_serial_size() {
        QFETCH(int, number);
        QFETCH(QString, serial);
        QFETCH(qint64, size);
        QFETCH(QString, location);
        QFETCH(QString, model);
        QFETCH(bool, same);
        // The second field is empty on both sides, so no row depends on it.
        const platform::DiskIdentity expected{2,
                                              QString(),
                                              QStringLiteral("AAA2"),
                                              15631122432,
                                              QStringLiteral("usb-1-2"),
                                              QStringLiteral("Cruzer Blade")};
        const platform::DiskIdentity now{number, QString(), serial, size, location, model};
        QCOMPARE(platform::same_disk(now, expected), same);
    }

    void identity_json_is_ascii() {
        // A serial with Arabic letters, a bar, double quotes and an apostrophe, and a model in
        // Arabic that must not show up in the result.
        const platform::DiskIdentity id{3,          QString(), QStringLiteral("زيلم|\"x\"'"),
                                        8019509248, QString(), QStringLiteral("فلاشة")};
        const QString json = platform::identity_json(id);
        for (const QChar c : json) {
            QVERIFY2(c.unicode() < 0x7F, qPrintable(json));
        }
        // The exact text matters: keys in this order, no blanks, and the size as a string. Quotes
        // are escaped, while the bar and the apostrophe stay as they are. The model is left out,
        // as it takes no part in the comparison.
        const QString expected = QStringLiteral(
            "{\"Number\":3,\"Serial\":\"\\u0632\\u064a\\u0644\\u0645|\\\"x\\\"'\","
            "\"Size\":\"8019509248\",\"Location\":\"\"}");
        QCOMPARE(json, expected);
    }

    // Windows gives bus type, partition style, health and operational state by name or by
    // CIM code, depending on how the object was read.
    void windows_values_as_names_or_codes_data() {
        // The first column is the JSON as PowerShell would print it; the others are what the
        // record must show after reading.
        QTest::addColumn<QString>("disk");
        QTest::addColumn<QString>("bus");
        QTest::addColumn<QString>("style");
        QTest::addColumn<QString>("health");
        QTest::addColumn<QString>("operational");
        QTest::addColumn<bool>("medium");
        QTest::newRow("names") << R"({"BusType":"USB","PartitionStyle":"GPT","Health":"Healthy",)"
                                  R"("Operational":"Online","Size":1})"
                               << "USB"
                               << "GPT"
                               << "Healthy"
                               << "Online" << true;
        // The same number means different things by field: 1 is MBR as a style and Warning as a
        // health. A list of operational states is joined with a comma, so 53264 and 53265 become
        // "Online,Not Ready".
        QTest::newRow("codes") << R"({"BusType":7,"PartitionStyle":1,"Health":1,)"
                                  R"("Operational":[53264,53265],"Size":1})"
                               << "USB"
                               << "MBR"
                               << "Warning"
                               << "Online,Not Ready" << true;
        // Digits inside a string are read as codes, not taken as a name. Fields missing from the
        // object stay empty.
        QTest::newRow("codes as text") << R"({"BusType":"17","PartitionStyle":"0","Size":1})"
                                       << "NVMe"
                                       << "RAW"
                                       << ""
                                       << "" << true;
        QTest::newRow("empty card reader slot")
            << R"({"BusType":"USB","Operational":"No Media","Size":0})"
            << "USB"
            << ""
            << ""
            << "No Media" << false;
        // The state wins over the size: code 53266 means no medium even though the size is 5.
        QTest::newRow("no medium but a size") << R"({"BusType":7,"Operational":[53266],"Size":5})"
                                              << "USB"
                                              << ""
                                              << ""
                                              << "No Media" << false;
        // A code outside the known ones becomes Unknown and does not fail the reading. With no
        // state given, a size of 1 is enough to count as a medium.
        QTest::newRow("unknown code") << R"({"BusType":99,"Size":1})"
                                      << "Unknown"
                                      << ""
                                      << ""
                                      << "" << true;
    }
    void windows_values_as_names_or_codes() {
        QFETCH(QString, disk);
        QFETCH(QString, bus);
        QFETCH(QString, style);
        QFETCH(QString, health);
        QFETCH(QString, operational);
        QFETCH(bool, medium);
        const platform::DiskList list = platform::read_windows_disks(disk);
        // The input is a single object and not an array, and must still give a list of one. The
        // check also protects the element access below, since a failed comparison leaves the test.
        QCOMPARE(list.size(), 1);
        QCOMPARE(platform::bus_type_name(list[0].bus), bus);
        QCOMPARE(platform::partition_style_name(list[0].partition_style), style);
        QCOMPARE(list[0].health, health);
        QCOMPARE(list[0].operational, operational);
        QCOMPARE(list[0].has_medium, medium);
    }

    void windows_answers_read_as_kinds_data() {
        // Exit code and error output are what the script run returned; kind and tool_exit are what
        // the outcome must hold.
        QTest::addColumn<int>("exit_code");
        QTest::addColumn<QString>("err");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("tool_exit");
        using platform::DiskError;
        QTest::newRow("success") << 0 << "" << int(DiskError::None) << 0;
        // The marker word is recognised although PowerShell adds its own position text on the next
        // line.
        QTest::newRow("safety") << 1 << "SAFETY\nAt line:3" << int(DiskError::Safety) << 1;
        QTest::newRow("no free letter")
            << 1 << "NO_FREE_LETTER" << int(DiskError::NoFreeLetter) << 1;
        // The message decides the kind here. The number in the marker is not used: tool_exit stays
        // 1, the exit code of PowerShell itself.
        QTest::newRow("write protected") << 1 << "DISKPART_EXIT_2\nThe media is write protected."
                                         << int(DiskError::ReadOnly) << 1;
        // Both phrases occur, so the order of the tests matters: the denied access has to be
        // looked for first, or the stick would be reported as write protected.
        QTest::newRow("access denied before write protected")
            << 1 << "DISKPART_ERROR\nAccess is denied. The media is write protected."
            << int(DiskError::Permission) << 1;
        QTest::newRow("no media") << 1 << "DISKPART_EXIT_5\nThere is no media in the device."
                                  << int(DiskError::NoMedium) << 1;
        // No known phrase fits, so the failure stays general and carries the number from the
        // marker, -2147212529, in place of the 1 that PowerShell returned. The minus sign has to
        // be read with it.
        QTest::newRow("DiskPart failed otherwise")
            << 1 << "DISKPART_EXIT_-2147212529\nVirtual Disk Service error"
            << int(DiskError::ToolFailed) << -2147212529;
    }
    void windows_answers_read_as_kinds() {
        QFETCH(int, exit_code);
        QFETCH(QString, err);
        QFETCH(int, kind);
        QFETCH(int, tool_exit);
        const platform::DiskOutcome o =
            platform::windows_disk_outcome(platform::PsResult{exit_code, QString(), err});
        QCOMPARE(int(o.error), kind);
        // Exit code and technical text are compared for failures only; a success is judged by its
        // kind alone.
        if (!o.ok()) {
            QCOMPARE(o.exit_code, tool_exit);
            // The whole error output is kept for display, marker line included, with only the
            // outer blanks removed.
            QCOMPARE(o.technical, err.trimmed());
        }
    }
};

QTEST_GUILESS_MAIN(TestDiskSafety)
#include "test_disk_safety.moc"
