// Where the FAT32 volume of a raw image starts (no table, MBR, GPT), and how a row names the
// image it was found in without changing what the older reading of its metadata sees.
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "fat32/fat_meta.h"
#include "fat32/image_source.h"
#include "fat32/raw_disk_reader.h"
#include "fat32/volume_locator.h"
#include "tests/support/mtools_volume.h"

// Round-trips image paths through the metadata text and looks for the start of a FAT32 volume in
// images built on the spot. The key tests work on strings alone: with_image_source adds the path,
// image_of_source reads it back, and parse_fat_meta must not notice it. The volume test lays out
// one file per row with outside programs, then compares the offset find_fat32_volume reports with
// the one the layout used.
class TestImageSources : public QObject {
    Q_OBJECT

  private slots:
    void image_key_data();
    void image_key();
    void damaged_image_key();
    void volume_start_data();
    void volume_start();

  private:
    QTemporaryDir dir_;
};

void TestImageSources::image_key_data() {
    QTest::addColumn<QString>("path");
    QTest::newRow("plain") << "/home/user/RecoveredUSB_Images/usb_disk_1.img";
    QTest::newRow("Windows") << "C:\\RecoveredUSB_Images\\usb disk.img";
    // The bar separates metadata fields, and %41 would come back as the letter A if the percent
    // sign itself were not escaped.
    QTest::newRow("bars, equals and percent") << "/tmp/a|b=c%41.img";
    QTest::newRow("control characters") << "/tmp/line\nbreak\t.img";
    QTest::newRow("Arabic") << "/tmp/صورة القرص.img";
}

void TestImageSources::image_key() {
    QFETCH(QString, path);
    const std::string meta = fat32::fat_meta_text(fat32::kImageDiskNumber, 1048576, 5, 100,
                                                  fat32::FatGeometry{512, 8, 32, 2, 100});
    const std::string text = fat32::with_image_source(meta, path.toStdString());
    // The key is appended: the old text must remain an unchanged prefix.
    QVERIFY(text.rfind(meta + "|image:", 0) == 0);
    QCOMPARE(text.find('\n'), std::string::npos);
    QCOMPARE(QString::fromStdString(fat32::image_of_source(text).value_or("")), path);
    // The reading that knows nothing of images sees the nine keys it always saw.
    const auto plain = fat32::parse_fat_meta(meta);
    const auto named = fat32::parse_fat_meta(text);
    QVERIFY(plain && named);
    QCOMPARE(named->values, plain->values);
    QCOMPARE(named->at("disk"), -1);
    QVERIFY(!fat32::image_of_source(meta));
}

void TestImageSources::damaged_image_key() {
    const std::string meta = "FAT32 metadata|disk=-1|offset=0";
    // An empty value, an escape cut short, a digit that is not hexadecimal, and a field after the
    // image key. In each case the reader must give no path at all, not a partial one.
    for (const char* tail : {"|image:", "|image:%4", "|image:%G1x", "|image:/a|size=3"}) {
        QVERIFY2(!fat32::image_of_source(meta + tail), tail);
    }
}

void TestImageSources::volume_start_data() {
    QTest::addColumn<QString>("layout");
    QTest::addColumn<qlonglong>("expected");  // -1: none
    QTest::newRow("no partition table") << "none" << 0ll;
    QTest::newRow("MBR, partition at 1 MiB") << "mbr" << 1048576ll;
    // Sector 4096 of 512 bytes: 4096 * 512 = 2097152.
    QTest::newRow("GPT, partition at 2 MiB") << "gpt" << 2097152ll;
    // The table is valid and its partition starts at sector 2048, but nothing is written inside,
    // so the table entry alone must not count as a volume.
    QTest::newRow("MBR, partition not FAT32") << "mbr-empty" << -1ll;
    QTest::newRow("blank disk") << "blank" << -1ll;
}

void TestImageSources::volume_start() {
    QFETCH(QString, layout);
    QFETCH(qlonglong, expected);
    const QString image = dir_.filePath(layout + ".img");
    if (layout == "none" || layout == "mbr") {
        MtoolsVolume::Options options;
        options.partition_offset = layout == "mbr" ? 1048576 : 0;
        MtoolsVolume volume(image, options);
    } else {
        // truncate makes a file of zeros; the blank layout is used just so.
        QCOMPARE(QProcess::execute("truncate", {"-s", "48M", image}), 0);
        if (layout == "gpt") {
            // Not -q: with it this sgdisk writes nothing.
            QProcess sgdisk;
            sgdisk.start("sgdisk", {"-n", "1:4096:+40M", "-t", "1:0700", image});
            if (!sgdisk.waitForFinished(20000) || sgdisk.exitCode() != 0) {
                QSKIP("sgdisk is not installed or failed");
            }
            // The volume is made apart and put in place: mkfs.fat clears the first sectors.
            const QString volume = dir_.filePath("gpt-volume.img");
            // 40960 blocks of 1 KiB fill the 40 MiB partition exactly. One sector per cluster
            // gives about 80000 clusters, above the 65525 that FAT32 needs.
            QCOMPARE(QProcess::execute("mkfs.fat", {"-C", "-F", "32", "-s", "1", volume, "40960"}),
                     0);
            // seek=2 counts blocks of 1 MiB, which is the partition's start. Without notrunc, dd
            // would cut the file and lose the backup GPT at its end.
            QCOMPARE(QProcess::execute("dd", {"if=" + volume, "of=" + image, "bs=1M", "seek=2",
                                              "conv=notrunc", "status=none"}),
                     0);
        } else if (layout == "mbr-empty") {
            QProcess sfdisk;
            sfdisk.start("sfdisk", {"-q", image});
            sfdisk.write("label: dos\nstart=2048, size=40000, type=83\n");
            // sfdisk reads its script up to the end of input, so the channel must be closed before
            // the wait.
            sfdisk.closeWriteChannel();
            QVERIFY(sfdisk.waitForFinished(20000) && sfdisk.exitCode() == 0);
        }
    }
    const auto disk = fat32::open_image_file(image.toStdString());
    const std::optional<std::uint64_t> found = fat32::find_fat32_volume(*disk);
    QCOMPARE(found ? static_cast<qlonglong>(*found) : -1ll, expected);
}

QTEST_GUILESS_MAIN(TestImageSources)
#include "test_image_sources.moc"
