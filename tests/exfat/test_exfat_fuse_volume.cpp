// The exFAT reader against volumes written and deleted through exfat-fuse, with The Sleuth
// Kit (fls, icat) as the peer that must list the same deleted files and the same bytes.
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "engine/drive_record.h"
#include "engine/image_recovery.h"
#include "engine/recovery_copy.h"
#include "engine/recovery_search.h"
#include "exfat_fuse_volume.h"
#include "fat32/exfat_scan.h"
#include "fat32/raw_disk_reader.h"
#include "tests/support/fixture_backend.h"

// Writes files to a real exFAT volume, deletes them, and checks that the scan, the command line
// and the recovery engine bring back the same names, bytes and times. initTestCase does the
// writing, deleting and scanning once; the tests then share its results and the image, which stays
// unmounted. What was written is kept by row path, the key under which the scan's rows are looked
// up too. Without the tools or rights for such a volume the whole run is skipped, and checks
// against outside programs drop out when those are missing.
Q_DECLARE_METATYPE(fat32::RecoveryEstimate)

namespace {

// Takes four name entries of 15 units each, so its entry set has six entries.
const QString kLongName =
    QStringLiteral("ملف باسم طويل يتجاوز خمسة عشر حرفًا بكثير وفيه مسافات.pdf");
const QString kFolder = QStringLiteral("مجلد قديم");

QByteArray random_bytes(int size) {
    QByteArray bytes(size, '\0');
    // Seeded with the size, so the same size always gives the same bytes. The tests count on this
    // to repeat a block without storing it.
    QRandomGenerator gen(static_cast<quint32>(size));
    for (char& c : bytes) {
        c = static_cast<char>(gen.bounded(256));
    }
    return bytes;
}

// "\a\b" as the rows spell a path; "a/b" as the volume and fls do.
QString row_path(const QString& relative) {
    // "a/b" becomes "\a\b"; the leading backslash stands for the volume's root.
    return "\\" + QString(relative).replace('/', '\\');
}

}  // namespace

class TestExfatFuseVolume : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Declared after dir_ and so destroyed before it: the loop devices are gone when the folder
    // with their image files is removed.
    std::unique_ptr<Bystander> bystander_;
    QByteArray bystander_hash_;
    std::unique_ptr<ExfatFuseVolume> volume_;
    QMap<QString, QByteArray> written_;  // by row path
    QMap<QString, QDateTime> modified_;  // by row path, as the driver reads it back
    // Points into scan_.rows, so scan_ must not be changed or replaced once this is filled.
    QMap<QString, const fat32::RecoveryRow*> rows_;
    fat32::ExfatScanResult scan_;

    // For files that will be deleted and looked for. Files written with volume_->write directly
    // are not expected back.
    void put(const QString& relative, const QByteArray& bytes) {
        volume_->write(relative, bytes);
        written_[row_path(relative)] = bytes;
    }

  private slots:
    void initTestCase() {
        const QString missing = ExfatFuseVolume::missing();
        if (!missing.isEmpty()) {
            // A skip in initTestCase skips the test functions as well, so they can rely on volume_
            // and scan_ being set.
            QSKIP(qPrintable(missing + "; skipped"));
        }
        bystander_ = std::make_unique<Bystander>(dir_.filePath("bystander.img"));
        // Taken before the other volume exists, for the comparison at the end.
        bystander_hash_ = bystander_->hash();
        volume_ = std::make_unique<ExfatFuseVolume>(dir_.filePath("stick.img"), 32, 4096);
        volume_->mount();
        put("a b.txt", random_bytes(10000));
        put("مرحبا بالعالم.txt", random_bytes(3000));
        put("😀 صورة عائلية.jpg", random_bytes(5000));
        put(kLongName, random_bytes(70000));
        // frag.bin's second part lies behind spacer.bin.
        put("frag.bin", random_bytes(8192));
        // Sits between the two parts of frag.bin: 8192 bytes fill exactly two clusters of 4096, so
        // the appended bytes cannot follow directly.
        volume_->write("spacer.bin", random_bytes(8192));
        volume_->append("frag.bin", random_bytes(12000));
        // Not a second random block: the same size gives the same 12000 bytes that were just
        // appended.
        written_[row_path("frag.bin")] += random_bytes(12000);
        volume_->make_dir(kFolder + "/داخلي");
        put(kFolder + "/صورة 1.jpg", random_bytes(6000));
        put(kFolder + "/داخلي/note.txt", random_bytes(200));
        put("old.bin", random_bytes(16384));
        volume_->write("keep", random_bytes(100));
        volume_->unmount();
        // Mounted afresh, so the times read below come from the volume and not from what the
        // driver still held in memory.
        volume_->mount();
        // Has to run before the deletions, while the files can still be asked for their times.
        for (auto it = written_.cbegin(); it != written_.cend(); ++it) {
            QString relative = it.key().mid(1);
            relative.replace('\\', '/');
            modified_[it.key()] = QFileInfo(volume_->path(relative)).lastModified();
        }
        // A new file with a longer name than old.bin's takes old.bin's clusters but not its
        // entries.
        volume_->remove("old.bin");
        // old.bin had three entries: file, stream and one name entry. This name has 46 units and
        // needs four name entries, six in all, which do not fit into that gap. At this moment
        // old.bin's clusters are the only ones freed; the files below are deleted after the last
        // write, so theirs stay free.
        volume_->write("a much longer name that needs more entries.bin", random_bytes(8192));
        for (const QString& f :
             {QStringLiteral("a b.txt"), QStringLiteral("مرحبا بالعالم.txt"),
              QStringLiteral("😀 صورة عائلية.jpg"), kLongName, QStringLiteral("frag.bin")}) {
            volume_->remove(f);
        }
        volume_->remove_tree(kFolder);
        // The scan reads the image file itself, so the driver's writes must have reached it first.
        volume_->unmount();

        const auto image = fat32::open_image_file(volume_->image().toStdString());
        scan_ = fat32::scan_exfat_deleted(*image, 0, 0);
        for (const fat32::RecoveryRow& row : scan_.rows) {
            rows_[QString::fromStdString(row.path)] = &row;
        }
    }

    void cleanupTestCase() {
        // The volume under test is taken down first, so the hash also covers its unmounting and
        // detaching.
        volume_.reset();
        // Still null when the run was skipped.
        if (bystander_) {
            QCOMPARE(bystander_->hash(), bystander_hash_);
        }
    }

    void each_deleted_file_is_a_row_data() {
        QTest::addColumn<QString>("relative");
        QTest::addColumn<QString>("type");
        QTest::addColumn<fat32::RecoveryEstimate>("estimate");
        QTest::addColumn<bool>("in_deleted_folder");
        const auto intact = fat32::RecoveryEstimate::intact;
        QTest::newRow("spaces") << "a b.txt"
                                << ".txt" << intact << false;
        QTest::newRow("Arabic") << "مرحبا بالعالم.txt"
                                << ".txt" << intact << false;
        QTest::newRow("emoji") << "😀 صورة عائلية.jpg"
                               << ".jpg" << intact << false;
        QTest::newRow("four name entries") << kLongName << ".pdf" << intact << false;
        // The driver clears a deleted file's chain, so its second part is not known.
        QTest::newRow("fragmented") << "frag.bin"
                                    << ".bin" << fat32::RecoveryEstimate::partial << false;
        QTest::newRow("in a deleted folder") << kFolder + "/صورة 1.jpg"
                                             << ".jpg" << intact << true;
        // The path needs both folder names, so the scan has to follow one deleted folder into
        // another.
        QTest::newRow("two deleted folders down") << kFolder + "/داخلي/note.txt"
                                                  << ".txt" << intact << true;
        QTest::newRow("clusters reused") << "old.bin"
                                         << ".bin" << fat32::RecoveryEstimate::overwritten << false;
    }

    void each_deleted_file_is_a_row() {
        QFETCH(QString, relative);
        QFETCH(QString, type);
        QFETCH(fat32::RecoveryEstimate, estimate);
        QFETCH(bool, in_deleted_folder);
        const QString path = row_path(relative);
        // Checked before the lookup, as rows_[path] would add a null pointer for a missing path.
        // On failure the message lists the paths that were found.
        QVERIFY2(rows_.contains(path), qPrintable(QStringList(rows_.keys()).join(", ")));
        const fat32::RecoveryRow& row = *rows_[path];
        // Without a slash lastIndexOf gives -1, so mid(0) is the whole name.
        QCOMPARE(QString::fromStdString(row.name), relative.mid(relative.lastIndexOf('/') + 1));
        QCOMPARE(QString::fromStdString(row.type), type);
        // Holds for old.bin and frag.bin too: the size comes from the entry, even when the data is
        // gone or its place unknown.
        QCOMPARE(row.size, static_cast<std::uint64_t>(written_[path].size()));
        QCOMPARE(row.estimate, estimate);
        QCOMPARE(row.inside_deleted_folder, in_deleted_folder);
    }

    void nothing_else_is_a_row() {
        // Five files from the root, two from the deleted folder and old.bin. The deleted folders
        // themselves, spacer.bin, keep and the file that replaced old.bin are not rows.
        QCOMPARE(rows_.size(), 8);
        QVERIFY(scan_.notes.empty());
    }

    // fls lists every deleted file the scan lists, under the same path.
    void peer_lists_the_same_deleted_files() {
        if (QStandardPaths::findExecutable("fls").isEmpty()) {
            QSKIP("fls (sleuthkit) is not installed; skipped");
        }
        const QStringList lines =
            QString::fromUtf8(
                ExfatFuseVolume::run("fls", {"-r", "-d", "-p", "-f", "exfat", volume_->image()}))
                .split('\n', Qt::SkipEmptyParts);
        QStringList peer;
        for (const QString& line : lines) {
            // Deleted regular files only; fls lists the deleted folders as well, which the scan
            // does not turn into rows.
            if (line.startsWith("r/r * ")) {
                peer << row_path(line.section('\t', 1));
            }
        }
        // The two sides list in different orders, so both are sorted and compared as sets of
        // paths.
        peer.sort();
        QStringList ours = rows_.keys();
        ours.sort();
        QCOMPARE(ours, peer);
    }

    // scan | restore through the command line: the bytes of every file whose clusters are
    // free are the written ones and those icat reads; its time is the one the driver wrote.
    void command_line_restores_bytes_names_and_times() {
        const QString out = dir_.filePath("restored");
        QProcess scan;
        QProcess restore;
        // Has to be set before either process starts. The rows then flow straight from scan into
        // restore, as in a shell pipe.
        scan.setStandardOutputProcess(&restore);
        scan.start(ZELM_FAT32_CLI, {"scan", volume_->image()});
        restore.start(ZELM_FAT32_CLI, {"restore", volume_->image(), "--out", out});
        QVERIFY(scan.waitForFinished(60000) && restore.waitForFinished(60000));
        QCOMPARE(scan.exitCode(), 0);
        QCOMPARE(restore.exitCode(), 0);
        const QString report = QString::fromUtf8(restore.readAllStandardOutput());
        // The incomplete files are counted among the restored: six intact ones plus frag.bin and
        // old.bin make 8.
        QVERIFY2(report.endsWith("restored: 8, incomplete: 2, errors: 0\n"), qPrintable(report));

        QMap<QString, QString> inodes;  // row path -> fls inode
        if (!QStandardPaths::findExecutable("fls").isEmpty()) {
            for (const QString& line :
                 QString::fromUtf8(ExfatFuseVolume::run(
                                       "fls", {"-r", "-d", "-p", "-f", "exfat", volume_->image()}))
                     .split('\n', Qt::SkipEmptyParts)) {
                // A line reads "r/r * 123:", a tab and the path. The third piece between spaces
                // starts with the number, and the cut at the colon leaves "123".
                const QString inode = line.section(' ', 2, 2).section(':', 0, 0);
                inodes[row_path(line.section('\t', 1))] = inode;
            }
        }
        for (auto it = rows_.cbegin(); it != rows_.cend(); ++it) {
            // frag.bin and old.bin cannot match what was written: one has lost its chain, the
            // other its clusters.
            if (it.value()->estimate != fat32::RecoveryEstimate::intact) {
                continue;
            }
            // Files from deleted folders land beside the rest, under their bare name.
            const QString file = out + "/" + QString::fromStdString(it.value()->name);
            QFile f(file);
            QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(file));
            const QByteArray bytes = f.readAll();
            QCOMPARE(bytes, written_[it.key()]);
            QCOMPARE(QFileInfo(file).lastModified(), modified_[it.key()]);
            // Without fls the map is empty, and the comparison with icat is left out.
            if (inodes.contains(it.key())) {
                QCOMPARE(ExfatFuseVolume::run("icat",
                                              {"-f", "exfat", volume_->image(), inodes[it.key()]}),
                         bytes);
            }
        }
    }

    // A row whose data this run already wrote (entries repeating one first cluster) is
    // named with the earlier file and not written again, as the FAT32 rows are; a row of
    // the same file with a shorter size is covered by the earlier file too.
    void command_line_skips_rows_restored_before() {
        QProcess scan;
        scan.start(ZELM_FAT32_CLI, {"scan", volume_->image()});
        QVERIFY(scan.waitForFinished(60000));
        QCOMPARE(scan.exitCode(), 0);
        // The tabs around the name pick the row whose name column is exactly "a b.txt".
        const QString row = QString::fromUtf8(scan.readAllStandardOutput())
                                .split('\n', Qt::SkipEmptyParts)
                                .filter("\ta b.txt\t")
                                .value(0);
        QVERIFY(!row.isEmpty());
        QStringList shorter = row.split('\t');
        // Changes 10000 to 1 in the metadata column. The bar in the pattern keeps it off any key
        // that merely ends in "size=".
        shorter[5].replace(QRegularExpression("\\|size=\\d+"), "|size=1");
        const QString out = dir_.filePath("repeated");
        QProcess restore;
        restore.start(ZELM_FAT32_CLI, {"restore", volume_->image(), "--out", out});
        // The same row twice, then the shorter one: the first is written and the other two must be
        // skipped.
        restore.write((row + "\n" + row + "\n" + shorter.join('\t') + "\n").toUtf8());
        // Ends the input, so restore knows that no more rows will come.
        restore.closeWriteChannel();
        QVERIFY(restore.waitForFinished(60000));
        QCOMPARE(restore.exitCode(), 0);
        const QString skipped = "\tskipped\t" +
                                QString::fromUtf8("بيانات هذا الصف مسترجعة من قبل في: ") + out +
                                "/a b.txt";
        QCOMPARE(QString::fromUtf8(restore.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts),
                 (QStringList{out + "/a b.txt\tcomplete", skipped, skipped,
                              "restored: 1, incomplete: 0, errors: 0, skipped: 2"}));
        // The skipped rows have left no second copy under another name.
        QCOMPARE(QDir(out).entryList(QDir::Files), QStringList{"a b.txt"});
    }

    // A whole-disk image: the volume is found from its partition table, and its rows
    // restore from there.
    void partition_table_leads_to_the_volume_data() {
        QTest::addColumn<QString>("label");
        QTest::newRow("MBR") << "dos";
        QTest::newRow("GPT") << "gpt";
    }

    void partition_table_leads_to_the_volume() {
        QFETCH(QString, label);
        if (QStandardPaths::findExecutable("sfdisk", {"/usr/sbin", "/sbin"}).isEmpty()) {
            QSKIP("sfdisk is not installed; skipped");
        }
        const QString disk = dir_.filePath("disk-" + label + ".img");
        QFile in(volume_->image());
        QFile out(disk);
        QVERIFY(in.open(QIODevice::ReadOnly) &&
                out.open(QIODevice::WriteOnly | QIODevice::NewOnly));
        const qint64 mib = 1024 * 1024;
        // The image is copied in behind a first empty mebibyte, which leaves room for the
        // partition table; it starts at byte 1048576.
        QVERIFY(out.resize(mib));
        QVERIFY(out.seek(mib));
        out.write(in.readAll());
        // Another empty mebibyte at the end, where GPT keeps its backup table.
        QVERIFY(out.resize(out.size() + mib));
        out.close();
        QProcess sfdisk;
        sfdisk.start(QStandardPaths::findExecutable("sfdisk", {"/usr/sbin", "/sbin"}),
                     {"-q", "--no-reread", disk});
        // Sector 2048 of 512 bytes is byte 1048576, where the volume was copied to. Its 32 MiB
        // make 65536 sectors.
        sfdisk.write(("label: " + label + "\nstart=2048, size=" + QString::number(in.size() / 512) +
                      ", type=" + (label == "gpt" ? "EBD0A0A2-B9E5-4433-87C0-68B6B72699C7" : "7") +
                      "\n")
                         .toLatin1());
        sfdisk.closeWriteChannel();
        QVERIFY(sfdisk.waitForFinished(30000));
        QCOMPARE(sfdisk.exitCode(), 0);

        QProcess scan;
        scan.start(ZELM_FAT32_CLI, {"scan", disk});
        QVERIFY(scan.waitForFinished(60000));
        QCOMPARE(scan.exitCode(), 0);
        const QStringList lines =
            QString::fromUtf8(scan.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        // The same 8 rows as from the bare volume, found this time through the partition table.
        QCOMPARE(lines.size(), 8);
        for (const QString& line : lines) {
            // The rows carry the volume's place on the disk, so restoring does not depend on
            // finding the partition again.
            QVERIFY2(line.section('\t', 5).contains("|offset=1048576|"), qPrintable(line));
        }
        const QString row = lines.filter("\ta b.txt\t").value(0);
        QProcess restore;
        const QString restored = dir_.filePath("from-" + label);
        restore.start(ZELM_FAT32_CLI, {"restore", disk, "--out", restored, "--offset", "1048576"});
        // One row is enough here: its bytes come out right only when the clusters are counted from
        // the partition's start and not from the disk's.
        restore.write(row.toUtf8() + "\n");
        restore.closeWriteChannel();
        QVERIFY(restore.waitForFinished(60000));
        QFile f(restored + "/a b.txt");
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), written_[row_path("a b.txt")]);
    }

    // The Recovery page's searches on an exFAT stick and in its image, and the copy.
    void recovery_page_searches_and_copies() {
        testing_support::FixtureBackend backend;
        testing_support::FixtureBackend::Volume v;
        // An empty folder plays the drive's root, so no existing files mix with the deleted ones.
        // The deleted entries come from the image registered as its volume.
        QTemporaryDir root;
        v.root = root.path();
        v.file_system = "exFAT";
        backend.add_volume(v, volume_->image());
        engine::DriveRecord record;
        record.volume.drive = v.root;

        const engine::RecoverySearchResult quick = engine::quick_deleted_search(backend, record);
        QCOMPARE(quick.rows.size(), 8);
        QCOMPARE(quick.note,
                 QStringLiteral("تم البحث مباشرة في إدخالات exFAT المحذوفة قبل PhotoRec."));
        const engine::RecoverySearchResult combined =
            engine::combined_recovery_search(backend, record, v.root, QSet<QString>{".jpg"}, true);
        // Of the eight deleted files two are .jpg: the emoji one and the one in the deleted
        // folder.
        QCOMPARE(combined.rows.size(), 2);
        QCOMPARE(combined.note, QStringLiteral("تم دمج الموجود مع سجلات exFAT المحذوفة."));

        const engine::RecoverySearchResult image =
            engine::quick_deleted_search_image(volume_->image());
        QCOMPARE(image.rows.size(), 8);
        const QString folder = dir_.filePath("copied");
        QVERIFY(QDir().mkpath(folder));
        const engine::RecoveryCopyResult copied =
            engine::copy_recovery_rows(backend, engine::recovery_table_cells(image.rows), folder);
        // old.bin's first cluster is taken: skipped; frag.bin needs a check; nothing failed.
        QCOMPARE(engine::recovery_copy_summary(copied),
                 QStringLiteral("موجود تم نسخه: 0 | محذوف تم استرجاعه: 7 | موجود مسبقًا: 0 | "
                                "يحتاج تحقق: 1 | أخطاء: 0 | تم تخطيه (مكتوب فوقه): 1"));
        // The longest name and the most data: 70000 bytes span 18 clusters, the last one filled in
        // part.
        QFile f(folder + "/" + kLongName);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), written_[row_path(kLongName)]);
    }
};

QTEST_GUILESS_MAIN(TestExfatFuseVolume)
#include "test_exfat_fuse_volume.moc"
