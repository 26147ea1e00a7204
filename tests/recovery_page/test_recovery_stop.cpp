// Stopping a long recovery copy in the window: over a real FAT32 image with a few thousand
// deleted files made by mkfs.fat and mtools, Stop ends the copy after the file it is writing,
// keeps every file written and names the rows it did not reach.
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "engine/recovery_copy.h"
#include "tests/support/mtools_volume.h"
#include "tests/support/page_widgets.h"
#include "tests/support/window_harness.h"

using namespace testing_support::page_widgets;

using testing_support::FixtureBackend;
using testing_support::log_messages;

namespace {

// Large enough that the copy is still running when Stop is pressed: the test fails if every one of
// these files gets written before the copy ends.
constexpr int kFiles = 4000;

QString file_name(int i) {
    return QStringLiteral("F%1.TXT").arg(i, 5, 10, QLatin1Char('0'));
}

// The text carries the file's own number, so a file restored under another file's name fails the
// comparison.
QByteArray content(int i) {
    return "deleted file " + QByteArray::number(i) + '\n';
}

// Names in the folder, sorted, without the index that the copy writes beside the files. A folder
// that does not exist yet gives an empty list, so this can be polled before the copy has created
// it.
QStringList written_files(const QString& folder) {
    QStringList files = QDir(folder).entryList(QDir::Files, QDir::Name);
    files.removeAll(QStringLiteral("restore-index.tsv"));
    return files;
}

}  // namespace

class TestRecoveryStop : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Declared after dir_, so it is destroyed before the directory holding its image is removed.
    std::unique_ptr<MtoolsVolume> volume_;

  private slots:
    // Builds the image once for the class: creates the files locally, copies them into a FAT
    // folder, then deletes them there so that only recovery can find them. A failure of the volume
    // tools skips the tests instead of failing them.
    void initTestCase() {
        QVERIFY(dir_.isValid());
        const QString local = dir_.filePath("local");
        QVERIFY(QDir().mkpath(local));
        QStringList files;
        for (int i = 0; i < kFiles; ++i) {
            // The file object goes out of scope on each turn, which flushes and closes it before
            // the copy into the image reads it.
            QFile file(local + "/" + file_name(i));
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(content(i)) > 0);
            files << file.fileName();
        }
        try {
            volume_ = std::make_unique<MtoolsVolume>(dir_.filePath("many.img"),
                                                     MtoolsVolume::Options{512, 1, 64, 0});
            volume_->make_dir("MANY");
            volume_->copy_in(files, "/MANY");
            volume_->delete_files({"/MANY/F*.TXT"});
        } catch (const std::exception& e) {
            QSKIP(e.what());
        }
    }

    void stop_keeps_what_was_written() {
        testing_support::WindowHarness<> h;
        FixtureBackend::Volume usb;
        usb.root = dir_.filePath("mirror");
        QVERIFY(QDir().mkpath(usb.root));
        h.backend->add_volume(usb, volume_->image());
        ui::ClassicFull& w = h.open();
        // The window picks its drive asynchronously; the search button needs a current drive.
        QTRY_VERIFY(w.current.has_value());
        QVERIFY(!rec_copy_stop(w)->isEnabled());
        testing_support::find_button(&w, "بحث سريع عن المحذوف")->click();
        // An empty worker list is the sign that the scan has ended. The same sign marks the end of
        // the copy further down.
        QTRY_VERIFY_WITH_TIMEOUT(w.workers.isEmpty(), 60000);
        QCOMPARE(rec_table(w)->rowCount(), kFiles);
        QStringList paths;
        for (int r = 0; r < kFiles; ++r) {
            // The path column is read before the copy starts, to be compared later with the paths
            // the log reports as not reached.
            paths << rec_table(w)->item(r, 4)->text();
        }
        QTemporaryDir out_dir;
        const QString out = out_dir.filePath("out");
        rec_dest(w)->setText(out);

        testing_support::find_button(&w, "نسخ / استرجاع الكل")->click();
        QVERIFY(rec_copy_stop(w)->isEnabled());
        // Stop is pressed only after one file is on disk, so the result must hold both written and
        // unreached rows. The macro keeps the event loop running while it waits.
        QTRY_VERIFY_WITH_TIMEOUT(!written_files(out).isEmpty(), 60000);
        // With no worker left there is nothing to stop, and the checks below would say nothing
        // about stopping.
        QVERIFY2(!w.workers.isEmpty(), "the copy ended before Stop could be pressed");
        rec_copy_stop(w)->click();
        // The button goes dead at once, while the worker may still be finishing its current file;
        // the next wait covers that.
        QVERIFY(!rec_copy_stop(w)->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(w.workers.isEmpty(), 60000);

        // Every file written is whole, and written in the table's order.
        const QStringList files = written_files(out);
        // Counted after the workers are gone, so no further file can appear while the numbers are
        // compared.
        const int written = static_cast<int>(files.size());
        QVERIFY(written > 0 && written < kFiles);
        for (int r = 0; r < written; ++r) {
            const QString name = rec_table(w)->item(r, 1)->text();
            // Deleting a FAT entry overwrites the first character of its name, so the digits after
            // it are what still identifies the file: ?00007.TXT gives 7.
            const int i = name.mid(1, 5).toInt();
            // The table shows the lost character as a question mark, while the file on disk has an
            // underscore in its place.
            QFile file(out + "/" + QString(name).replace('?', '_'));
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
            QCOMPARE(file.readAll(), content(i));
        }
        const int remaining = kFiles - written;
        const QString summary = rec_action_status(w)->text();
        // The two counts must add up to kFiles: 10 written leaves 3990 in the text.
        QVERIFY2(summary.endsWith(QStringLiteral(" | تم الإيقاف: كُتب %1 ملف وبقي %2 لم يُنسخ")
                                      .arg(written)
                                      .arg(remaining)),
                 qPrintable(summary));
        QVERIFY(summary.contains(QStringLiteral("محذوف تم استرجاعه: %1 |").arg(written)));
        QVERIFY(h.dialogs->texts("information").first().startsWith(summary + "\n\n"));

        // The log names each row left, in order, after the summary.
        const QStringList log = log_messages(w);
        QStringList left;
        for (const QString& line : log.mid(log.lastIndexOf(summary) + 1)) {
            // Called with an empty path, the function yields just the fixed start of the message,
            // so whatever follows it in the line is the path.
            if (line.startsWith(engine::not_reached_text(QString()))) {
                left << line.mid(engine::not_reached_text(QString()).size());
            }
        }
        // Rows are copied from the top, so the first unreached row has the index equal to the
        // number written.
        QCOMPARE(left, paths.mid(written));

        // The index lists what was written, and only that.
        QFile index(out + "/restore-index.tsv");
        QVERIFY(index.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = index.readAll().split('\n');
        QCOMPARE(lines.size(), written + 2);  // the header, the files, the empty end
        QVERIFY(lines[written].startsWith(files.last().toUtf8() + '\t'));
    }
};

QTEST_MAIN(TestRecoveryStop)
#include "test_recovery_stop.moc"
