// Deleted files restored under their long names by zelm-fat32 scan | restore: a volume made
// by mkfs.fat and mtools with Latin, Arabic and emoji names, names of exactly 13 and 26
// UTF-16 units and a folder removed with mdeltree; names, bytes and modification times are
// checked against what was copied in.
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <stdexcept>

#include "restore_fixtures.h"
#include "tests/support/mtools_volume.h"

namespace {

const QString kTool = QStringLiteral(ZELM_BINARY_DIR "/app/zelm-fat32");

// mtools reads names in the locale's encoding: UTF-8 here, for the Arabic names.
void mtools(const QString& program, const QStringList& args) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LC_ALL", "C.UTF-8");
    env.insert("MTOOLS_SKIP_CHECK", "1");
    process.setProcessEnvironment(env);
    process.start(program, args);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        throw std::runtime_error((program + " " + args.join(' ') + ": " +
                                  QString::fromLocal8Bit(process.readAllStandardError()))
                                     .toStdString());
    }
}

QByteArray run_tool(const QStringList& args, const QByteArray& input, int* code) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LC_ALL", "C");
    process.setProcessEnvironment(env);
    process.start(kTool, args);
    process.waitForStarted();
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(60000);
    *code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return process.readAllStandardOutput();
}

// mtools cannot write a character outside the BMP: the name goes in with two private-use
// characters that the image then gets as one surrogate pair, as a Windows driver writes it.
const QString kEmojiStandIn = QString(QChar(0xE000)) + QChar(0xE001) + " smile.png";
const QString kEmojiName = QString::fromUtf8("😀 smile.png");

struct Original {
    QString volume_path;  // "/" separated, on the volume
    QString row_path;     // the row's path as the scan prints it
    QByteArray bytes;
};

}  // namespace

class TestRestoreLongNames : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void restores_under_long_names_data();
    void restores_under_long_names();
    void short_names_stay_available();

  private:
    QTemporaryDir dir_;
    QString image_;
    QString out_;
    QDateTime stamp_;
    QList<Original> originals_;
    QMap<QString, QString> row_paths_;  // name -> path, from the scan
    QByteArray scan_out_;
    QByteArray restore_out_;
};

void TestRestoreLongNames::initTestCase() {
    QVERIFY(dir_.isValid());
    image_ = dir_.filePath("stick.img");
    MtoolsVolume volume(image_, {512, 1, 40, 0});
    const QString local = dir_.filePath("src");
    QVERIFY(QDir().mkpath(local));
    stamp_ = QDateTime(QDate(2021, 6, 15), QTime(10, 20, 30), Qt::LocalTime);

    const QStringList root_files = {"Report 2024 final.docx", QString::fromUtf8("تقرير.txt"),
                                    kEmojiStandIn, "abcdefghi.txt", "Holiday at the beach1.jpeg"};
    const QStringList folder_files = {"inner long name.txt", QString::fromUtf8("صورة العائلة.jpg")};
    mtools("mmd", {"-i", image_, "::Album 2023"});
    int seed = 1;
    auto put = [&](const QString& name, const QString& dir) {
        const QByteArray bytes =
            restore_test::pattern(700 + seed * 613, static_cast<unsigned>(seed));
        ++seed;
        const QString path = local + "/" + name;
        QVERIFY(restore_test::write_file(path, bytes));
        QFile file(path);
        QVERIFY(file.open(QIODevice::Append));
        QVERIFY(file.setFileTime(stamp_, QFileDevice::FileModificationTime));
        file.close();
        // -m keeps the source's modification time on the entry.
        mtools("mcopy", {"-m", "-i", image_, path, "::" + dir + "/" + name});
        const QString shown = name == kEmojiStandIn ? kEmojiName : name;
        originals_.append(
            {dir + "/" + name, QString(dir).replace('/', '\\') + "\\" + shown, bytes});
    };
    for (const QString& name : root_files) {
        put(name, "");
    }
    for (const QString& name : folder_files) {
        put(name, "/Album 2023");
    }
    QStringList doomed;
    for (const QString& name : root_files) {
        doomed << "::/" + name;
    }
    mtools("mdel", QStringList{"-i", image_} + doomed);
    mtools("mdeltree", {"-i", image_, "::/Album 2023"});

    QFile img(image_);
    QVERIFY(img.open(QIODevice::ReadWrite));
    QByteArray bytes = img.readAll();
    const QByteArray stand_in("\x00\xE0\x01\xE0", 4);
    QCOMPARE(bytes.count(stand_in), 1);
    bytes.replace(stand_in, QByteArray("\x3D\xD8\x00\xDE", 4));
    QVERIFY(img.seek(0));
    QCOMPARE(img.write(bytes), bytes.size());
    img.close();

    int code = -1;
    scan_out_ = run_tool({"scan", image_}, {}, &code);
    QCOMPARE(code, 0);
    for (const QByteArray& line : scan_out_.split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() >= 5) {
            row_paths_.insert(QString::fromUtf8(fields[1]),
                              QString::fromUtf8(fields[4]).replace("\\\\", "\\"));
        }
    }
    out_ = dir_.filePath("restored");
    restore_out_ = run_tool({"restore", image_, "--out", out_}, scan_out_, &code);
    QCOMPARE(code, 0);
}

void TestRestoreLongNames::restores_under_long_names_data() {
    QTest::addColumn<int>("index");
    const char* labels[] = {"Latin, spaces",
                            "Arabic",
                            "emoji, surrogate pair",
                            "exactly 13 units",
                            "exactly 26 units",
                            "in a deleted folder",
                            "Arabic in a deleted folder"};
    for (int i = 0; i < 7; ++i) {
        QTest::newRow(labels[i]) << i;
    }
}

void TestRestoreLongNames::restores_under_long_names() {
    QFETCH(int, index);
    QVERIFY(index < originals_.size());
    const Original& original = originals_[index];
    const QString name = original.row_path.mid(original.row_path.lastIndexOf('\\') + 1);
    QVERIFY2(row_paths_.contains(name), qPrintable(QString::fromUtf8(scan_out_)));
    QCOMPARE(row_paths_.value(name), original.row_path);
    const QString restored = out_ + "/" + name;
    QVERIFY2(restore_out_.contains((restored + "\tcomplete\n").toUtf8()), restore_out_.constData());
    QCOMPARE(restore_test::read_file(restored), original.bytes);
    QCOMPARE(QFileInfo(restored).lastModified(), stamp_);
}

void TestRestoreLongNames::short_names_stay_available() {
    // The short-entry rows: the files of the deleted folder are not among them, and every
    // other row is named by its short entry.
    int code = -1;
    const QByteArray rows = run_tool({"scan", image_, "--short-names"}, {}, &code);
    QCOMPARE(code, 0);
    const QList<QByteArray> lines = rows.trimmed().split('\n');
    QCOMPARE(lines.size(), 5);
    for (const QByteArray& line : lines) {
        QVERIFY2(line.split('\t').value(1).startsWith('?'), line.constData());
    }
    QVERIFY(rows.contains("\t?EPORT~1.DOC\t.doc\t"));
}

QTEST_GUILESS_MAIN(TestRestoreLongNames)
#include "test_restore_long_names.moc"
