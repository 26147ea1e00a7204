// Which partition types are data partitions a drive letter makes readable: the types Windows'
// Get-Partition reports on MBR and GPT sticks, and the diagnosis that follows from them.
#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

#include "engine/repair_diagnosis.h"
#include "platform/data_partition_type.h"

namespace {

// The spelling with braces and lower case; other rows give the same GUID in upper case or without
// braces.
const char kBasicData[] = "{ebd0a0a2-b9e5-4433-87c0-68b6b72699c7}";

}  // namespace

// Two tables of partition types: the first asks the type check directly, the second follows the
// answer through to the repair that is recommended. A type that moves between data and other has
// to be changed in both where it appears in both.
class TestDataPartitionType : public QObject {
    Q_OBJECT

  private slots:
    void types_data() {
        // The first two columns are the arguments of the check, the third its expected answer.
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("gpt_type");
        QTest::addColumn<bool>("data");
        // MBR: Type as Windows names the partition id; GptType empty.
        QTest::newRow("0x0C FAT32 XINT13") << "FAT32 XINT13"
                                           << "" << true;
        QTest::newRow("0x0B FAT32") << "FAT32"
                                    << "" << true;
        QTest::newRow("0x0E XINT13") << "XINT13"
                                     << "" << true;
        // A FAT16 partition with a name that does not mention FAT, so looking for that word would
        // miss it.
        QTest::newRow("0x06 Huge") << "Huge"
                                   << "" << true;
        QTest::newRow("0x04 FAT16") << "FAT16"
                                    << "" << true;
        QTest::newRow("0x01 FAT12") << "FAT12"
                                    << "" << true;
        QTest::newRow("0x07 IFS") << "IFS"
                                  << "" << true;
        // The names are compared without regard to case.
        QTest::newRow("another case") << "fat32 xint13"
                                      << "" << true;
        QTest::newRow("0x05 Extended") << "Extended"
                                       << "" << false;
        // Contains the accepted name XINT13 as a part, yet is a container for other partitions.
        // The check therefore has to compare whole names, not search within them.
        QTest::newRow("0x0F XINT13 Extended") << "XINT13 Extended"
                                              << "" << false;
        QTest::newRow("0x83 Linux: Unknown") << "Unknown"
                                             << "" << false;
        QTest::newRow("0x27 recovery") << "Recovery"
                                       << "" << false;
        // With neither a name nor a GUID nothing is known, and the answer is no.
        QTest::newRow("no type") << ""
                                 << "" << false;
        // GPT: the basic data GUID, braces and case as they come.
        QTest::newRow("GPT Basic") << "Basic" << kBasicData << true;
        // The type name is empty here, so the GUID alone must be enough, in any case of its
        // letters.
        QTest::newRow("basic data GUID alone, upper case")
            << ""
            << "{EBD0A0A2-B9E5-4433-87C0-68B6B72699C7}" << true;
        QTest::newRow("basic data GUID without braces")
            << ""
            << "ebd0a0a2-b9e5-4433-87c0-68b6b72699c7" << true;
        QTest::newRow("EFI system") << "System"
                                    << "{c12a7328-f81f-11d2-ba4b-00a0c93ec93b}" << false;
        QTest::newRow("Microsoft reserved") << "Reserved"
                                            << "{e3c9e316-0b5c-4db8-817d-f92df00215ae}" << false;
        // The name Recovery is refused with this GUID as well as without one.
        QTest::newRow("Windows recovery") << "Recovery"
                                          << "{de94bba4-06d1-4d40-a16a-bfd50179d6ac}" << false;
        QTest::newRow("Linux data") << "Unknown"
                                    << "{0fc63daf-8483-4772-8e79-3d69d8477de4}" << false;
    }
    void types() {
        QFETCH(QString, type);
        QFETCH(QString, gpt_type);
        QFETCH(bool, data);
        // Both strings go in exactly as the row gives them, so trimming braces and folding case is
        // the check's own work.
        QCOMPARE(platform::is_data_partition_type(type, gpt_type), data);
    }

    // A stick whose only partition lacks a letter: a letter for a data type, TestDisk else.
    void letterless_partition_diagnosis_data() {
        // The expected action is a word, because the table needs a type that Qt Test can store and
        // print; the test turns the verdict into the same words.
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("gpt_type");
        QTest::addColumn<QString>("action");
        QTest::newRow("MBR FAT32 (0x0C)") << "FAT32 XINT13"
                                          << ""
                                          << "letter";
        QTest::newRow("MBR FAT16 (0x06)") << "Huge"
                                          << ""
                                          << "letter";
        QTest::newRow("GPT basic data") << "Basic" << kBasicData << "letter";
        QTest::newRow("MBR Linux") << "Unknown"
                                   << ""
                                   << "testdisk";
        // The partition has a GUID, but not the basic data one, so a letter would be the wrong
        // advice.
        QTest::newRow("GPT recovery") << "Recovery"
                                      << "{de94bba4-06d1-4d40-a16a-bfd50179d6ac}"
                                      << "testdisk";
    }
    void letterless_partition_diagnosis() {
        QFETCH(QString, type);
        QFETCH(QString, gpt_type);
        QFETCH(QString, action);
        // No letter is set on the partition, which is the condition under test; the number, model,
        // sizes and bus only make the disk a plausible USB stick.
        platform::PartitionRecord partition;
        partition.number = 1;
        partition.type_name = type;
        partition.gpt_type = gpt_type;
        // Exactly 1048576 bytes less than the disk, so the partition fits on it.
        partition.size = 15630073856;
        platform::DiskRecord disk;
        disk.number = 2;
        disk.model = QStringLiteral("SanDisk Cruzer Blade");
        disk.size = 15631122432;
        disk.bus = platform::BusType::Usb;
        disk.partitions = {partition};
        const engine::RepairVerdict v = engine::judge_disk(disk);
        // A missing action is tested first, as the other branches read the optional. It becomes an
        // empty string and any further action becomes "other", so both fail with a readable
        // message instead of passing as one of the expected words.
        const QString got = !v.action                                   ? QString()
                            : *v.action == engine::RepairAction::Letter ? QStringLiteral("letter")
                            : *v.action == engine::RepairAction::TestDisk
                                ? QStringLiteral("testdisk")
                                : QStringLiteral("other");
        QCOMPARE(got, action);
    }
};

QTEST_GUILESS_MAIN(TestDataPartitionType)
#include "test_data_partition_type.moc"
