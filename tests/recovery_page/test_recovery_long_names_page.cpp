// The Recovery page over a stick whose deleted files have long names, one of them inside a
// folder removed with mdeltree: rows by long name, the folder note in the tooltip in both
// languages, and the copy writing each file under its name with the entry's time stamp.
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <stdexcept>

#include "engine/worker.h"
#include "tests/support/mtools_volume.h"
#include "tests/support/page_widgets.h"
#include "tests/support/window_harness.h"

using namespace testing_support::page_widgets;

using testing_support::FixtureBackend;

#define WAIT_FOR_WORKERS(w) QTRY_VERIFY_WITH_TIMEOUT((w).workers.isEmpty(), 30000)

namespace {

// Runs one mtools program to its end and turns a failure into an exception that carries its error
// output, which initTestCase then shows as the reason for skipping.
void mtools(const QString& program, const QStringList& args) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LC_ALL", "C.UTF-8");  // mtools reads the Arabic name in the locale's encoding
    env.insert("MTOOLS_SKIP_CHECK", "1");
    process.setProcessEnvironment(env);
    process.start(program, args);
    // waitForFinished also returns false when the program could not be started, so a missing tool
    // ends here as well as a run over 60 seconds or a non-zero exit code.
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        throw std::runtime_error(
            (program + ": " + QString::fromLocal8Bit(process.readAllStandardError()))
                .toStdString());
    }
}

// Neither name fits the 8.3 form: one has spaces and a four-letter extension, the other is Arabic.
// Their full text can only come from the long-name entries.
const QString kRootName = QStringLiteral("Report 2024 final.docx");
const QString kFolderName = QString::fromUtf8("صورة العائلة.jpg");

}  // namespace

class TestRecoveryLongNamesPage : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QString image_;
    // Maps each file name to the bytes written to the stick, for comparison with the restored
    // files.
    QMap<QString, QByteArray> content_;
    // FAT keeps modification times in steps of two seconds and without a time zone. The even 6
    // seconds and local time let the stamp come back exactly; an odd second would not.
    const QDateTime stamp_ = QDateTime(QDate(2022, 2, 3), QTime(4, 5, 6), Qt::LocalTime);

  private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        image_ = dir_.filePath("stick.img");
        try {
            MtoolsVolume volume(image_, {512, 1, 40, 0});
            // The folder has to exist before the second file can be copied into it.
            mtools("mmd", {"-i", image_, "::Album"});
            int seed = 0;
            for (const auto& [name, target] :
                 {std::pair<QString, QString>{kRootName, "::/"},
                  std::pair<QString, QString>{kFolderName, "::/Album/"}}) {
                // The files are 9000 and 10000 bytes long. The pattern repeats every 251 bytes,
                // which shares no factor with the 512-byte sector, so a sector that is missing or
                // out of place changes the content.
                QByteArray bytes(9000 + seed * 1000, '\0');
                for (int i = 0; i < bytes.size(); ++i) {
                    bytes[i] = static_cast<char>((i * 7 + seed) % 251);
                }
                ++seed;
                const QString local = dir_.filePath(name);
                QFile file(local);
                QVERIFY(file.open(QIODevice::WriteOnly));
                file.write(bytes);
                file.flush();  // no later write may move the stamp
                QVERIFY(file.setFileTime(stamp_, QFileDevice::FileModificationTime));
                file.close();
                // The -m option keeps the local file's modification time; otherwise the entry
                // would get the time of the copy and the stamp check at the end would fail.
                mtools("mcopy", {"-m", "-i", image_, local, target + name});
                content_.insert(name, bytes);
            }
            // Both deletions come after the last write, so nothing reuses the freed clusters and
            // the files can be restored whole.
            mtools("mdel", {"-i", image_, "::/" + kRootName});
            mtools("mdeltree", {"-i", image_, "::/Album"});
        } catch (const std::exception& e) {
            QSKIP(e.what());
        }
    }

    void rows_notes_and_copy_data() {
        QTest::addColumn<bool>("english");
        QTest::newRow("Arabic") << false;
        QTest::newRow("English") << true;
    }

    void rows_notes_and_copy() {
        QFETCH(bool, english);
        testing_support::WindowHarness<> h;
        FixtureBackend::Volume volume;
        volume.root = dir_.filePath("mounted");
        QDir().mkpath(volume.root);
        h.backend->add_volume(volume, image_);
        ui::ClassicFull& w = h.open();
        QTRY_VERIFY(w.current.has_value());
        if (english) {
            w.toggle_language();
        }
        // The two language runs share dir_, so each gets its own folder. Otherwise the second run
        // would find the names taken.
        const QString out = dir_.filePath(english ? "out-en" : "out-ar");
        rec_dest(w)->setText(out);
        testing_support::find_button(&w, english ? "Quick deleted search" : "بحث سريع عن المحذوف")
            ->click();
        WAIT_FOR_WORKERS(w);

        QCOMPARE(rec_table(w)->rowCount(), 2);
        // The folder was made first, so its entry and the rows found in it come first.
        QCOMPARE(rec_table(w)->item(0, 1)->text(), kFolderName);
        // Deletion overwrites the first byte of a short entry, so the complete folder name shows
        // that the path too is built from more than the short name.
        QCOMPARE(rec_table(w)->item(0, 4)->text(), "\\Album\\" + kFolderName);
        QCOMPARE(rec_table(w)->item(1, 1)->text(), kRootName);
        QCOMPARE(rec_table(w)->item(1, 2)->text(), QString(".docx"));
        QCOMPARE(rec_table(w)->item(1, 4)->text(), "\\" + kRootName);
        const QString note =
            english ? "inside a deleted folder" : QString::fromUtf8("داخل مجلد محذوف");
        // The note is looked for with contains because the tooltip also carries the estimate. The
        // file from the root serves as the counter-example: no column of its row may have the
        // note.
        for (int c = 0; c < rec_table(w)->columnCount(); ++c) {
            QVERIFY(!rec_table(w)->item(1, c)->toolTip().contains(note));
            QVERIFY2(rec_table(w)->item(0, c)->toolTip().contains(note),
                     qPrintable(rec_table(w)->item(0, c)->toolTip()));
        }
        // The switch retells the note with the estimate.
        w.toggle_language();
        const QString other =
            english ? QString::fromUtf8("داخل مجلد محذوف") : QString("inside a deleted folder");
        QVERIFY(rec_table(w)->item(0, 4)->toolTip().contains(other));
        QVERIFY(!rec_table(w)->item(0, 4)->toolTip().contains(note));
        // Switches back, so that the copy below runs in the language of this data row.
        w.toggle_language();

        testing_support::find_button(&w, english ? "Copy / recover all" : "نسخ / استرجاع الكل")
            ->click();
        WAIT_FOR_WORKERS(w);
        QStringList written = QDir(out).entryList(QDir::Files, QDir::Name);
        // removeOne returns false when the name is not in the list, so this line both requires the
        // index and takes it out before the comparison.
        QVERIFY(written.removeOne(QStringLiteral("restore-index.tsv")));
        QCOMPARE(written, (QStringList{kRootName, kFolderName}));
        for (const QString& name : {kRootName, kFolderName}) {
            QFile file(out + "/" + name);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), content_.value(name));
            // The restored file has to carry the time from its directory entry and not the time at
            // which it was written here.
            QCOMPARE(QFileInfo(file).lastModified(), stamp_);
        }
    }
};

QTEST_MAIN(TestRecoveryLongNamesPage)
#include "test_recovery_long_names_page.moc"
