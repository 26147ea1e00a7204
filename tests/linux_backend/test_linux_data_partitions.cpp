// Which partitions of a stick the Linux backend treats as data partitions that a mount makes
// readable: every FAT, exFAT and NTFS type by its MBR id or the GPT basic data GUID, as the
// recorded lsblk output of the real-kernel guest names them (PARTTYPE "0xc" or "0x0c" by
// lsblk's version). The diagnosis and the mount repair must agree on each.
#include <QtTest>

#include "engine/repair_diagnosis.h"
#include "platform/linux_backend.h"
#include "tests/repair/linux_machine.h"

namespace {

// The guest's recording with one stick left holding a single unmounted partition of the
// given type: the MBR stick (sdb, disk 1) or the GPT stick (sda, disk 0).
QJsonObject stick_with_type(const QString& pttype, const QString& parttype) {
    // Any value other than "gpt" selects the MBR stick, so the "dos" rows get sdb.
    const bool gpt = pttype == QLatin1String("gpt");
    const QString disk = gpt ? QStringLiteral("sda") : QStringLiteral("sdb");
    return with_device(guest_sticks(), disk, [&](QJsonObject& o) {
        // Qt's JSON values are copies, so the changed partition has to be written back into the
        // device; editing part alone would change nothing.
        QJsonObject part = o.value(QStringLiteral("children")).toArray().at(0).toObject();
        part.insert(QStringLiteral("parttype"), parttype);
        part.insert(QStringLiteral("mountpoints"), QJsonArray{QJsonValue()});
        // Replacing the whole array drops the recorded sibling partitions, which is why the test
        // can expect exactly one partition and look only at index 0.
        o.insert(QStringLiteral("children"), QJsonArray{part});
    });
}

}  // namespace

// Each row goes through three steps against the same fake machine: the backend reads the disk, the
// diagnosis judges that record, and the mount repair runs on its identity. The data column decides
// what both the verdict and the repair must do, so a type handled by only one of them fails its
// row.
class TestLinuxDataPartitions : public QObject {
    Q_OBJECT

  private slots:
    void types_data() {
        QTest::addColumn<QString>("pttype");
        QTest::addColumn<QString>("parttype");
        QTest::addColumn<QString>("windows_type");  // as Get-Partition names it
        // True expects the Letter action and a mount that succeeds; false expects TestDisk and a
        // refusal with Unsupported.
        QTest::addColumn<bool>("data");
        QTest::newRow("MBR 0x01 FAT12") << "dos"
                                        << "0x1"
                                        << "FAT12" << true;
        QTest::newRow("MBR 0x04 FAT16") << "dos"
                                        << "0x4"
                                        << "FAT16" << true;
        QTest::newRow("MBR 0x06 FAT16 over 32 MiB") << "dos"
                                                    << "0x6"
                                                    << "Huge" << true;
        // Type 0x07 is shared by exFAT and NTFS, so the expected name is the common "IFS" and not
        // the name of a file system.
        QTest::newRow("MBR 0x07 exFAT or NTFS") << "dos"
                                                << "0x7"
                                                << "IFS" << true;
        QTest::newRow("MBR 0x0b FAT32") << "dos"
                                        << "0xb"
                                        << "FAT32" << true;
        QTest::newRow("MBR 0x0c FAT32 LBA") << "dos"
                                            << "0xc"
                                            << "FAT32 XINT13" << true;
        // The same id as in the row before, with a leading zero. Both spellings must give the same
        // name and outcome, so matching the text "0xc" alone would fail here.
        QTest::newRow("MBR 0x0c, two digits") << "dos"
                                              << "0x0c"
                                              << "FAT32 XINT13" << true;
        QTest::newRow("MBR 0x0e FAT16 LBA") << "dos"
                                            << "0xe"
                                            << "XINT13" << true;
        // An extended partition is a container for logical partitions and holds no file system
        // itself, so there is nothing to mount.
        QTest::newRow("MBR 0x05 extended") << "dos"
                                           << "0x5"
                                           << "Extended" << false;
        QTest::newRow("MBR 0x0f extended LBA") << "dos"
                                               << "0xf"
                                               << "XINT13 Extended" << false;
        QTest::newRow("MBR 0x83 Linux") << "dos"
                                        << "0x83"
                                        << "Unknown" << false;
        QTest::newRow("MBR 0x27 recovery") << "dos"
                                           << "0x27"
                                           << "Unknown" << false;
        QTest::newRow("GPT basic data") << "gpt"
                                        << "ebd0a0a2-b9e5-4433-87c0-68b6b72699c7"
                                        << "Basic" << true;
        // An EFI system partition normally holds FAT, yet it must be refused: the partition type
        // decides here, not the file system inside.
        QTest::newRow("GPT EFI system") << "gpt"
                                        << "c12a7328-f81f-11d2-ba4b-00a0c93ec93b"
                                        << "System" << false;
        QTest::newRow("GPT Microsoft reserved") << "gpt"
                                                << "e3c9e316-0b5c-4db8-817d-f92df00215ae"
                                                << "Reserved" << false;
        QTest::newRow("GPT Windows recovery") << "gpt"
                                              << "de94bba4-06d1-4d40-a16a-bfd50179d6ac"
                                              << "Recovery" << false;
        QTest::newRow("GPT Linux data") << "gpt"
                                        << "0fc63daf-8483-4772-8e79-3d69d8477de4"
                                        << "Unknown" << false;
    }
    void types() {
        QFETCH(QString, pttype);
        QFETCH(QString, parttype);
        QFETCH(QString, windows_type);
        QFETCH(bool, data);
        const bool gpt = pttype == QLatin1String("gpt");
        // These numbers must follow the choice in stick_with_type: sda is disk 0 and sdb is disk
        // 1. Otherwise the backend would be asked about the stick that was left unchanged.
        const int number = gpt ? 0 : 1;
        LinuxMachine m;
        m.set_lsblk(stick_with_type(pttype, parttype));
        platform::LinuxBackend backend(m.settings(true));
        // The mount path expected below lies under /media/root, so a SUDO_USER inherited from the
        // shell that runs the tests must not be present.
        qunsetenv("SUDO_USER");

        const std::optional<platform::DiskRecord> disk = backend.disk(number, 20);
        QVERIFY(disk.has_value());
        QCOMPARE(disk->partitions.size(), 1);
        QCOMPARE(disk->partitions[0].type_name, windows_type);
        // An empty letter shows that the null mount point was read as not mounted, so the verdict
        // below depends on the type and not on an existing mount.
        QCOMPARE(disk->partitions[0].letter, QString());

        // The diagnosis recommends the mount exactly where the mount repair does it.
        const engine::RepairVerdict verdict = engine::judge_disk(disk, engine::SystemTexts::Linux);
        // Comparing optionals makes a verdict without an action fail as well, instead of reading
        // an empty value.
        QCOMPARE(verdict.action,
                 std::optional<engine::RepairAction>(data ? engine::RepairAction::Letter
                                                          : engine::RepairAction::TestDisk));
        const platform::DiskOutcome r = backend.assign_drive_letter(disk->identity(), 30);
        const QString device = gpt ? QStringLiteral("/dev/sda1") : QStringLiteral("/dev/sdb1");
        // The label names the last directory of the mount path. Only the type and the mount points
        // were changed in the recording, so it is the same for each row of one partition table.
        const QString label = gpt ? QStringLiteral("GPTDATA") : QStringLiteral("MBRFAT");
        if (data) {
            QVERIFY2(r.ok(), qPrintable(r.technical));
            // The whole argument list is compared, so an added option or a different order fails
            // too.
            QCOMPARE(m.args_of("mount"),
                     (QStringList{device, m.root() + QStringLiteral("/media/root/") + label}));
        } else {
            QCOMPARE(r.error, platform::DiskError::Unsupported);
            // The error alone would not show that the disk was left alone; the refusal has to come
            // without any mount command having been run.
            QVERIFY(m.args_of("mount").isEmpty());
        }
    }
};

// The guiless main creates a QCoreApplication, so the test needs no display. The .moc file is
// included after it because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestLinuxDataPartitions)
#include "test_linux_data_partitions.moc"
