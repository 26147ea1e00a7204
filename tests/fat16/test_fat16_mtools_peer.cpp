// FAT16 and FAT12 volumes made by mkfs.fat and changed by mtools (Arabic names, spaces, an
// emoji, a fragmented file, a reused cluster, a deleted folder), scanned and restored by
// zelm-fat32, with The Sleuth Kit (fls, icat) as the peer that must list the same deleted
// files and read the same bytes; restored files get the entries' times.
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <stdexcept>

#include "fat32/tsv_field.h"
#include "tests/support/mtools_volume.h"

namespace {

const QString kTool = QStringLiteral(ZELM_BINARY_DIR "/app/zelm-fat32");

// mtools reads names in the locale's encoding: UTF-8 here, for the Arabic names.
QByteArray run(const QString& program, const QStringList& args, const QByteArray& input = {},
               const char* locale = "C.UTF-8") {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LC_ALL", locale);
    env.insert("MTOOLS_SKIP_CHECK", "1");
    process.setProcessEnvironment(env);
    process.start(program, args);
    process.waitForStarted();
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        throw std::runtime_error((program + " " + args.join(' ') + ": " +
                                  QString::fromLocal8Bit(process.readAllStandardError()))
                                     .toStdString());
    }
    return process.readAllStandardOutput();
}

QByteArray pattern(int size, unsigned seed) {
    QByteArray bytes(size, '\0');
    unsigned x = seed * 2654435761u + 1;
    for (char& c : bytes) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 16);
    }
    return bytes;
}

QByteArray sha256(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result();
}

// mtools cannot write a character outside the BMP: the name goes in with two private-use
// characters that the image then gets as one surrogate pair, as a Windows driver writes it.
const QString kEmojiStandIn = QString(QChar(0xE000)) + QChar(0xE001) + " حفلة.jpg";
const QString kEmojiName = QString::fromUtf8("😀 حفلة.jpg");

// "\a\b" as the rows spell a path; "a/b" as the volume and fls do.
QString row_path(const QString& relative) {
    return "\\" + QString(relative).replace('/', '\\');
}

struct Row {
    QString name;
    QString path;
    QString source;
    QString estimate;
};

}  // namespace

class TestFat16MtoolsPeer : public QObject {
    Q_OBJECT

  private slots:
    void peer_agrees_data();
    void peer_agrees();
};

void TestFat16MtoolsPeer::peer_agrees_data() {
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("cluster");
    QTest::addColumn<int>("mib");
    QTest::addColumn<qulonglong>("offset");
    QTest::newRow("FAT12, 4 MiB, 1 KiB clusters") << 12 << 2 << 4 << 0ull;
    QTest::newRow("FAT16, 64 MiB, 2 KiB clusters") << 16 << 4 << 64 << 0ull;
    QTest::newRow("FAT16 partition at 1 MiB of a disk") << 16 << 1 << 16 << 1048576ull;
    QTest::newRow("FAT12 partition at 1 MiB of a disk") << 12 << 1 << 2 << 1048576ull;
}

void TestFat16MtoolsPeer::peer_agrees() {
    QFETCH(int, bits);
    QFETCH(int, cluster);
    QFETCH(int, mib);
    QFETCH(qulonglong, offset);
    for (const char* tool : {"mkfs.fat", "mcopy", "mdel", "mdeltree", "fls", "icat"}) {
        if (QStandardPaths::findExecutable(tool, {"/usr/sbin", "/sbin", "/usr/bin"}).isEmpty()) {
            QSKIP(qPrintable(QString(tool) + " is not installed; skipped"));
        }
    }
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString image = dir.filePath("stick.img");
    MtoolsVolume volume(image, {512, cluster, mib, offset, bits});
    const QString drive = offset == 0 ? image : image + "@@" + QString::number(offset);
    const int cluster_bytes = 512 * cluster;
    const QString local = dir.filePath("src");
    QVERIFY(QDir().mkpath(local));

    QMap<QString, QByteArray> written;  // by row path
    const QDateTime stamp(QDate(2021, 6, 15), QTime(10, 20, 30), Qt::LocalTime);
    unsigned seed = 1;
    const auto put = [&](const QString& path, int size) {
        const QByteArray bytes = pattern(size, seed++);
        const QString file = local + "/" + QString::number(seed);
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
        QVERIFY(f.flush() && f.setFileTime(stamp, QFileDevice::FileModificationTime));
        f.close();
        // -m keeps the source's modification time on the entry.
        run("mcopy", {"-m", "-i", drive, file, "::" + path});
        written[row_path(path == "/" + kEmojiStandIn ? "/" + kEmojiName : path).mid(1)] = bytes;
    };
    const QString old_folder = QString::fromUtf8("مجلد قديم");
    for (const QString& folder : {QStringLiteral("Frag Files"), QStringLiteral("New Files"),
                                  QStringLiteral("Album 2023"), old_folder}) {
        run("mmd", {"-i", drive, "::/" + folder});
    }
    // Created before anything is deleted, so no later entry takes a deleted one's slot.
    put("/First part.bin", cluster_bytes);
    put("/Gap file.bin", cluster_bytes);
    put("/Third part.bin", cluster_bytes);
    put("/Old notes.txt", 700);
    put("/a b c.txt", 3000);
    put(QString::fromUtf8("/تقرير الرحلة.txt"), 2500);
    put("/" + kEmojiStandIn, 4000);
    put("/Keep me.txt", 100);
    put("/Album 2023/IMG 0001 copy.JPG", 5000);
    put("/" + old_folder + QString::fromUtf8("/داخل المجلد.txt"), 1800);
    put("/" + old_folder + "/inner two.txt", 600);
    // Old notes' cluster goes to a new file in another folder.
    run("mdel", {"-i", drive, "::/Old notes.txt"});
    put("/New Files/New notes.txt", 650);
    // Gap file's cluster is free again: the fragmented file starts there and goes on behind
    // everything written so far.
    run("mdel", {"-i", drive, "::/Gap file.bin"});
    put("/Frag Files/Fragmented file.bin", 3 * cluster_bytes);
    run("mdel", {"-i", drive, "::/Frag Files/Fragmented file.bin", "::/a b c.txt",
                 QString::fromUtf8("::/تقرير الرحلة.txt"), "::/" + kEmojiStandIn,
                 "::/Album 2023/IMG 0001 copy.JPG"});
    run("mdeltree", {"-i", drive, "::/" + old_folder});
    {
        QFile img(image);
        QVERIFY(img.open(QIODevice::ReadWrite));
        QByteArray bytes = img.readAll();
        const QByteArray stand_in("\x00\xE0\x01\xE0", 4);
        QCOMPARE(bytes.count(stand_in), 1);
        bytes.replace(stand_in, QByteArray("\x3D\xD8\x00\xDE", 4));
        QVERIFY(img.seek(0));
        QCOMPARE(img.write(bytes), bytes.size());
    }
    const QByteArray before = sha256(image);

    // The command line finds the volume (from the MBR where there is one) and reads its type.
    const QByteArray scanned = run(kTool, {"scan", image, "--estimate"}, {}, "C");
    QList<Row> rows;
    for (const QByteArray& line : scanned.split('\n')) {
        if (line.isEmpty()) {
            continue;
        }
        QStringList f;
        for (const QByteArray& field : line.split('\t')) {
            f << QString::fromStdString(fat32::unescape_tsv_field(field.toStdString()).value());
        }
        QCOMPARE(f.size(), 7);
        rows.append({f[1], f[4], f[5], f[6]});
        QVERIFY2(f[5].endsWith("|root=512|fs=fat" + QString::number(bits)), qPrintable(f[5]));
        QVERIFY2(f[5].contains("|offset=" + QString::number(offset) + "|"), qPrintable(f[5]));
    }
    QMap<QString, QString> estimates;
    for (const Row& row : rows) {
        estimates[row.path] = row.estimate;
    }
    QCOMPARE(estimates.value("\\Old notes.txt"), QString("overwritten"));
    QCOMPARE(estimates.value("\\Frag Files\\Fragmented file.bin"), QString("partial"));
    QCOMPARE(estimates.value("\\" + kEmojiName), QString("intact"));
    QCOMPARE(estimates.value("\\" + old_folder + QString::fromUtf8("\\داخل المجلد.txt")),
             QString("intact"));

    // fls lists every deleted file the scan lists, under the same path.
    const QStringList fls_args = {
        "-r", "-d", "-p", "-f", "fat" + QString::number(bits), "-o", QString::number(offset / 512),
        image};
    QMap<QString, QString> inodes;  // row path -> fls inode
    for (const QString& line : QString::fromUtf8(run("fls", fls_args)).split('\n')) {
        if (line.startsWith("r/r * ")) {
            inodes[row_path(line.section('\t', 1))] = line.section(' ', 2, 2).section(':', 0, 0);
        }
    }
    QStringList ours;
    for (const Row& row : rows) {
        ours << row.path;
    }
    ours.sort();
    QCOMPARE(ours, inodes.keys());
    QCOMPARE(rows.size(), 9);

    // scan | restore: every written file holds the bytes icat reads for its entry, and the
    // files whose clusters nothing took hold the bytes written. Gap file's cluster holds the
    // fragmented file's first part; Old notes' the new notes.
    const QString out = dir.filePath("restored");
    const QString report =
        QString::fromUtf8(run(kTool, {"restore", image, "--out", out}, scanned, "C"));
    const QStringList lines = report.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), rows.size() + 1);
    QVERIFY2(lines.last().startsWith("restored: "), qPrintable(report));
    QVERIFY2(lines.last().contains(", errors: 0"), qPrintable(report));
    int compared = 0;
    for (int i = 0; i < rows.size(); ++i) {
        const QString file = lines[i].section('\t', 0, 0);
        if (file.isEmpty()) {
            continue;  // a row whose first cluster an earlier row already restored
        }
        QFile f(file);
        QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(file));
        const QByteArray bytes = f.readAll();
        const QByteArray peer =
            run("icat", {"-f", "fat" + QString::number(bits), "-o", QString::number(offset / 512),
                         image, inodes[rows[i].path]});
        if (rows[i].estimate == "partial") {
            // The fragmented file: both read its first cluster; then the restore goes on
            // through the next clusters, here the one Third part holds, while icat passes
            // over clusters in use.
            QCOMPARE(bytes.left(cluster_bytes), peer.left(cluster_bytes));
            QCOMPARE(bytes.left(cluster_bytes), written.value(rows[i].path).left(cluster_bytes));
            QCOMPARE(bytes.mid(cluster_bytes, cluster_bytes), written.value("\\Third part.bin"));
            continue;
        }
        if (rows[i].path == "\\Old notes.txt") {
            // Its first cluster is the new notes' now; past it icat stops, the restore reads on.
            QCOMPARE(bytes.left(cluster_bytes), peer.left(cluster_bytes));
            QCOMPARE(bytes.left(std::min(650, cluster_bytes)),
                     written.value("\\New Files\\New notes.txt").left(cluster_bytes));
            continue;
        }
        QCOMPARE(bytes, peer);
        if (rows[i].path != "\\Gap file.bin") {
            QCOMPARE(rows[i].estimate, QString("intact"));
            QCOMPARE(bytes, written.value(rows[i].path));
            QCOMPARE(QFileInfo(file).lastModified(), stamp);
            ++compared;
        }
    }
    // The Arabic, the spaced, the emoji, the folder's file and the deleted folder's two.
    QCOMPARE(compared, 6);
    QCOMPARE(sha256(image), before);
}

QTEST_GUILESS_MAIN(TestFat16MtoolsPeer)
#include "test_fat16_mtools_peer.moc"
