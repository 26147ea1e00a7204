// "Save disk image" and the search in an image, in the window over the fixture machine: a
// real FAT32 stick image (mkfs.fat, mtools) is USB disk 1; the image is saved, stopped and
// resumed; the search and the restore on the image give what they give on the disk.
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <thread>

#include "engine/disk_verification.h"
#include "fat32/image_map.h"
#include "fat32/stop_request.h"
#include "tests/support/mtools_volume.h"
#include "tests/support/page_widgets.h"
#include "tests/support/window_harness.h"

using namespace testing_support::page_widgets;

using testing_support::FixtureBackend;

// Runs the event loop until the window's worker list is empty, for at most 60 seconds. It is a
// macro so that a timeout leaves the test itself and is reported at the caller's line. The list is
// also empty when a click started nothing, so each use needs a check of the result after it.
#define WAIT_FOR_WORKERS(w) QTRY_VERIFY_WITH_TIMEOUT((w).workers.isEmpty(), 60000)

namespace {

// "Save disk image", the text by which the button is found.
const QString kSave = QStringLiteral("حفظ صورة القرص");
// Says that saving was stopped because the image or its map lies on the USB disk being read, where
// writing may wipe what is to be rescued, and asks for a place on another disk.
const QString kOnSource = QStringLiteral(
    "تم إيقاف الحفظ: ملف الصورة أو خريطتها على قرص USB نفسه الذي تُقرأ منه الصورة. الكتابة "
    "عليه قد تمحو ما تريد إنقاذه؛ اختر مكانًا على قرص آخر.");

// A disk that, once, holds its block read at 1 MiB until the person's stop request reaches the
// worker: the stop button is pressed from inside the run, with no timing involved.
class StoppingDisk : public fat32::RawDiskReader {
  public:
    StoppingDisk(std::unique_ptr<fat32::RawDiskReader> inner, std::function<void()> press)
        : inner_(std::move(inner)), press_(std::move(press)) {}
    std::size_t read(std::uint64_t offset, void* buf, std::size_t count) override {
        if (press_ && offset >= (1 << 20) && count > 4096) {  // a block, not a size probe
            // The hook is moved out and cleared before the call, so later reads pass straight
            // through. The explicit nullptr is needed because a moved-from std::function is not
            // guaranteed to be empty.
            auto press = std::move(press_);
            press_ = nullptr;
            press();
            // Waits at least 30 seconds in steps of 1 ms and then reads on, so a lost stop request
            // ends in a failed check and not in a hang.
            for (int i = 0; i < 30000 && !fat32::stop_requested(); ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        // The held read is still carried out after the stop, which is why the test finds this
        // block saved.
        return inner_->read(offset, buf, count);
    }

  private:
    std::unique_ptr<fat32::RawDiskReader> inner_;
    std::function<void()> press_;
};

// A disk whose one sector refuses every read that touches it.
class BadSectorDisk : public fat32::RawDiskReader {
  public:
    BadSectorDisk(std::unique_ptr<fat32::RawDiskReader> inner, std::uint64_t sector)
        : inner_(std::move(inner)), bad_(sector * 512) {}
    std::size_t read(std::uint64_t offset, void* buf, std::size_t count) override {
        // Both ranges are half-open. For sector 3000 the bad bytes are 1536000 to 1536511: a read
        // of 512 bytes at 1535488 ends just before them and succeeds, while one at 1536000 throws.
        // A large read that merely overlaps fails as a whole, so the reader has to narrow it down
        // to find the one sector.
        if (offset < bad_ + 512 && offset + count > bad_) {
            throw fat32::DiskError("Input/output error");
        }
        return inner_->read(offset, buf, count);
    }

  private:
    std::unique_ptr<fat32::RawDiskReader> inner_;
    std::uint64_t bad_;
};

// The fixture machine with a disk that misbehaves on request. The wrapper owns the fixture's
// reader and passes on the reads it does not disturb. If both settings are given, bad_sector wins
// and press_stop stays unused.
class StopBackend : public FixtureBackend {
  public:
    std::function<void()> press_stop;  // when set, the next disk opened stops once
    // Unlike press_stop it is not used up: each disk opened while it is set has the bad sector.
    std::optional<std::uint64_t> bad_sector;
    std::unique_ptr<fat32::RawDiskReader> open_physical_disk(int disk_number) override {
        auto disk = FixtureBackend::open_physical_disk(disk_number);
        if (bad_sector) {
            return std::make_unique<BadSectorDisk>(std::move(disk), *bad_sector);
        }
        if (!press_stop) {
            return disk;
        }
        // Taken out and cleared here, so the save that resumes after the stop gets an undisturbed
        // disk.
        auto press = std::move(press_stop);
        press_stop = nullptr;
        return std::make_unique<StoppingDisk>(std::move(disk), std::move(press));
    }
};

// A file that can't be opened gives the same empty array as an empty file.
QByteArray file_bytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QList<QStringList> table_rows(const QTableWidget* table) {
    QList<QStringList> rows;
    for (int r = 0; r < table->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < table->columnCount(); ++c) {
            const QTableWidgetItem* item = table->item(r, c);
            // A cell without an item becomes an empty string, so each row has columnCount()
            // entries and column numbers stay valid as list indexes.
            cells << (item ? item->text() : QString());
        }
        rows << cells;
    }
    return rows;
}

// The files restored into folder, without the copy's index of them.
QMap<QString, QByteArray> folder_files(const QString& folder) {
    // Keyed by file name, so two folders compare equal when names and contents agree, whatever
    // order the files were written in.
    QMap<QString, QByteArray> files;
    for (const QString& name : QDir(folder).entryList(QDir::Files)) {
        if (name == QLatin1String("restore-index.tsv")) {
            continue;
        }
        files.insert(name, file_bytes(folder + "/" + name));
    }
    return files;
}

// Builds a FAT32 image with two deleted files and one kept file. The directory is declared before
// the volume because members are destroyed in reverse order: the volume must go while the
// directory that holds its image still exists.
struct Stick {
    QTemporaryDir dir;
    std::unique_ptr<MtoolsVolume> volume;
    QByteArray photo;

    explicit Stick(std::uint64_t offset) {
        MtoolsVolume::Options options;
        options.partition_offset = offset;
        volume = std::make_unique<MtoolsVolume>(dir.filePath("stick.img"), options);
        volume->make_dir("DCIM");
        photo = QByteArray(30000, '\0');
        for (int i = 0; i < photo.size(); ++i) {
            // The pattern repeats every 253 bytes, which does not line up with 512-byte sectors,
            // so swapped or shifted sectors change the content. For i = 9 it gives 261 % 253 = 8.
            photo[i] = static_cast<char>(i * 29 % 253);
        }
        volume->put(photo, "DCIM/PHOTO.JPG");
        volume->put("list\n", "LIST.TXT");
        // Stays undeleted, so a search that lists existing files as well would show three rows
        // instead of two.
        volume->put("kept\n", "KEPT.TXT");
        // Deleting comes last, so none of the files above can be given the freed clusters and
        // overwrite the data to be restored.
        volume->delete_files({"DCIM/PHOTO.JPG", "LIST.TXT"});
        QDir().mkpath(dir.filePath("mounted"));
    }
    // Describes the volume as disk 1, mounted at an ordinary empty directory; the files themselves
    // exist only inside the image. A test with a second stick has to change disk_number.
    FixtureBackend::Volume usb() const {
        FixtureBackend::Volume v;
        v.root = dir.filePath("mounted");
        v.disk_number = 1;
        v.offset = static_cast<qint64>(volume->partition_offset());
        return v;
    }
};

}  // namespace

// Each test builds its own stick, output directory and window, so the tests share no state and can
// run alone or in any order.
class TestDiskImageWindow : public QObject {
    Q_OBJECT

  private slots:
    void image_search_and_restore_data();
    void image_search_and_restore();
    void stop_and_resume();
    void unreadable_sector();
    void refusals_data();
    void refusals();
    void the_selected_sticks_disk_of_two_of_a_model();
};

void TestDiskImageWindow::image_search_and_restore_data() {
    QTest::addColumn<qulonglong>("offset");
    QTest::newRow("no partition table") << 0ull;
    // 1048576 bytes are 2048 sectors of 512, so here the volume does not begin at the start of the
    // disk and its offset has to be taken into account.
    QTest::newRow("partition at 1 MiB") << 1048576ull;
}

void TestDiskImageWindow::image_search_and_restore() {
    QFETCH(qulonglong, offset);
    Stick stick(offset);
    QTemporaryDir out;
    testing_support::WindowHarness<StopBackend> h;
    h.backend->add_volume(stick.usb(), stick.volume->image());
    ui::ClassicFull& w = h.open();

    // The folder "saved" does not exist yet; saving has to create it.
    const QString image = out.filePath("saved/stick.img");
    // Dialog answers are queued before the click, because the click itself brings up the question
    // for the file name.
    h.dialogs->text_answers.enqueue(image);
    testing_support::find_button(&w, kSave)->click();
    WAIT_FOR_WORKERS(w);
    QCOMPARE(file_bytes(image), file_bytes(stick.volume->image()));
    const fat32::ImageMap map = fat32::load_image_map((image + ".map").toStdString());
    // Nothing left to read and nothing unreadable: the map of a complete image.
    QVERIFY(map.pending.empty());
    QVERIFY(map.unreadable.empty());
    const QStringList infos = h.dialogs->texts("information");
    QCOMPARE(infos.size(), 1);
    // The message counts 0 unread bytes in 0 ranges.
    QVERIFY(infos[0].contains(QStringLiteral("تعذرت قراءة: 0 بايت في 0 نطاق")));
    // The saved image is filled in on the recovery page, and the search in the image below relies
    // on that path.
    QCOMPARE(rec_image(w)->text(), QDir::toNativeSeparators(image));

    // The search on the disk, then on the image.
    testing_support::find_button(&w, QStringLiteral("بحث سريع عن المحذوف"))->click();
    WAIT_FOR_WORKERS(w);
    const QList<QStringList> on_disk = table_rows(rec_table(w));
    // PHOTO.JPG and LIST.TXT; the undeleted KEPT.TXT must not appear.
    QCOMPARE(on_disk.size(), 2);
    // Each restore gets a folder of its own, so files of an earlier one can't make a later one
    // look complete.
    rec_dest(w)->setText(out.filePath("from_disk"));
    testing_support::find_button(&w, QStringLiteral("نسخ / استرجاع الكل"))->click();
    WAIT_FOR_WORKERS(w);

    testing_support::find_button(&w, QStringLiteral("بحث سريع في الصورة"))->click();
    WAIT_FOR_WORKERS(w);
    const QList<QStringList> on_image = table_rows(rec_table(w));
    QCOMPARE(on_image.size(), on_disk.size());
    for (int r = 0; r < on_disk.size(); ++r) {
        // The first five columns must match exactly; the sixth holds the source and is compared
        // separately.
        for (int c = 0; c < 5; ++c) {
            QCOMPARE(on_image[r][c], on_disk[r][c]);
        }
        // The image's rows say where they come from, beside the keys the disk rows have.
        QString expected = on_disk[r][5];
        // The image's row has disk=-1 in place of disk=1 and ends with the image path; the rest of
        // the text must be the same.
        expected.replace(QStringLiteral("|disk=1|"), QStringLiteral("|disk=-1|"));
        QCOMPARE(on_image[r][5], expected + QStringLiteral("|image:") + image);
    }
    rec_dest(w)->setText(out.filePath("from_image"));
    testing_support::find_button(&w, QStringLiteral("نسخ / استرجاع الكل"))->click();
    WAIT_FOR_WORKERS(w);
    const auto restored = folder_files(out.filePath("from_disk"));
    QCOMPARE(restored.size(), 2);
    // Deleting a file on FAT overwrites the first byte of its short name, so PHOTO.JPG comes back
    // as _HOTO.JPG. The content must still be whole.
    QCOMPARE(restored.value("_HOTO.JPG"), stick.photo);
    QCOMPARE(folder_files(out.filePath("from_image")), restored);

    // The image, not the disk, is read for the image's rows: with the disk gone they still
    // restore.
    h.backend->add_volume(stick.usb(), out.filePath("no-such-disk.img"));
    // No new search is made, so the table still holds the image's rows.
    rec_dest(w)->setText(out.filePath("again"));
    testing_support::find_button(&w, QStringLiteral("نسخ / استرجاع الكل"))->click();
    WAIT_FOR_WORKERS(w);
    QCOMPARE(folder_files(out.filePath("again")), restored);
}

void TestDiskImageWindow::stop_and_resume() {
    Stick stick(1048576);
    QTemporaryDir out;
    testing_support::WindowHarness<StopBackend> h;
    h.backend->add_volume(stick.usb(), stick.volume->image());
    ui::ClassicFull& w = h.open();
    QPushButton* stop = w.findChild<QPushButton*>(QStringLiteral("tools_image_stop"));
    QVERIFY(stop != nullptr);
    QVERIFY(stop->isHidden());
    // The hook is called from inside a disk read on the worker's side, but widgets may be used
    // only from the GUI thread, so the click is posted to the button's thread. It is set after
    // h.open(), so a disk opened during start-up can't use it up.
    h.backend->press_stop = [stop]() {
        QMetaObject::invokeMethod(
            stop, [stop]() { stop->click(); }, Qt::QueuedConnection);
    };
    const QString image = out.filePath("stick.img");
    h.dialogs->text_answers.enqueue(image);
    w.findChild<QPushButton*>(QStringLiteral("tools_save_image"))->click();
    // Checked right after the click, before the event loop can finish the run: the button must be
    // there while the save is going on.
    QVERIFY(!stop->isHidden());
    WAIT_FOR_WORKERS(w);
    QVERIFY(stop->isHidden());
    QVERIFY(h.dialogs->texts("warning").contains(QStringLiteral("تم إيقاف العمل.")));
    const fat32::ImageMap half = fat32::load_image_map((image + ".map").toStdString());
    // The first block starts at 0 and passes the hook, which waits for an offset of at least 1
    // MiB. The next one starts at 4 MiB, is held and then finished, so the remaining work begins
    // at 8 MiB, or byte 8388608.
    QVERIFY(!half.pending.empty());
    // The 4 MiB block read while stop was pressed is kept; the rest is left for later.
    QCOMPARE(half.pending.ranges().front().start, 8u << 20);

    // The same name again: asked, then only the rest is read.
    h.dialogs->text_answers.enqueue(image);
    h.dialogs->question_answers.enqueue(true);
    w.findChild<QPushButton*>(QStringLiteral("rec_save_image"))->click();
    WAIT_FOR_WORKERS(w);
    QCOMPARE(h.dialogs->texts("question").size(), 1);
    // The whole image is compared, so the part from the first run and the part from the second
    // must join without a gap.
    QCOMPARE(file_bytes(image), file_bytes(stick.volume->image()));
    const QStringList infos = h.dialogs->texts("information");
    QCOMPARE(infos.size(), 1);
    // The message has to say that this was a continuation.
    QVERIFY(infos[0].contains(QStringLiteral("استكمال")));
    QVERIFY(fat32::load_image_map((image + ".map").toStdString()).pending.empty());

    // Answering No leaves everything as it is.
    h.dialogs->text_answers.enqueue(image);
    h.dialogs->question_answers.enqueue(false);
    w.findChild<QPushButton*>(QStringLiteral("rec_save_image"))->click();
    // No waiting here: after No, the click must not have started a worker at all.
    QVERIFY(w.workers.isEmpty());
}

void TestDiskImageWindow::unreadable_sector() {
    Stick stick(0);
    QTemporaryDir out;
    testing_support::WindowHarness<StopBackend> h;
    h.backend->add_volume(stick.usb(), stick.volume->image());
    h.backend->bad_sector = 3000;
    ui::ClassicFull& w = h.open();
    const QString image = out.filePath("stick.img");
    h.dialogs->text_answers.enqueue(image);
    w.findChild<QPushButton*>(QStringLiteral("tools_save_image"))->click();
    WAIT_FOR_WORKERS(w);
    const QStringList infos = h.dialogs->texts("information");
    QCOMPARE(infos.size(), 1);
    // Exactly one sector is given up, 512 bytes in 1 range, although the failing read may have
    // been much larger.
    QVERIFY(infos[0].contains(QStringLiteral("تعذرت قراءة: 512 بايت في 1 نطاق")));
    QVERIFY(infos[0].contains(QStringLiteral("كُتبت أصفارًا ومذكورة في ملف الخريطة")));
    QByteArray want = file_bytes(stick.volume->image());
    // The same number of bytes goes out and in, so the data behind the sector keeps its offset. An
    // image that left the sector out would be shifted and fail the comparison.
    want.replace(3000 * 512, 512, QByteArray(512, '\0'));
    QCOMPARE(file_bytes(image), want);
    const QByteArray map = file_bytes(image + ".map");
    // Start and length in bytes: 3000 * 512 = 1536000. The leading line break makes sure that the
    // number begins its line.
    QVERIFY(map.contains("\n1536000 512\n"));
}

void TestDiskImageWindow::refusals_data() {
    QTest::addColumn<QString>("bus");
    QTest::addColumn<bool>("boot");
    QTest::addColumn<QString>("where");  // "volume", "taken", or a plain name
    QTest::addColumn<QString>("warning");
    QTest::newRow("not a USB disk")
        << "SATA" << false << "new.img" << engine::usb_safety_refused_text();
    QTest::newRow("the boot disk")
        << "USB" << true << "new.img" << engine::usb_safety_refused_text();
    QTest::newRow("on the stick itself") << "USB" << false << "volume" << kOnSource;
    // Only the beginning of the message; refusals() compares with startsWith, so more text may
    // follow.
    QTest::newRow("a file of that name")
        << "USB" << false << "taken" << QStringLiteral("الملف موجود بالفعل: ");
}

void TestDiskImageWindow::refusals() {
    QFETCH(QString, bus);
    QFETCH(bool, boot);
    QFETCH(QString, where);
    QFETCH(QString, warning);
    Stick stick(0);
    QTemporaryDir out;
    testing_support::WindowHarness<StopBackend> h;
    FixtureBackend::Volume usb = stick.usb();
    // The row's bus and boot flag replace the defaults before the volume is added to the machine.
    usb.bus_type = bus;
    usb.is_boot = boot;
    h.backend->add_volume(usb, stick.volume->image());
    ui::ClassicFull& w = h.open();
    QString image = out.filePath(where);
    if (where == QLatin1String("volume")) {
        // A path below the mount point of the stick itself, the place where saving could overwrite
        // deleted data.
        image = usb.root + "/DCIM/stick.img";
    }
    if (where == QLatin1String("taken")) {
        QFile f(image);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The file closes at the end of this block, so its content is on disk before the save
        // looks at the name.
        f.write("mine");
    }
    const QByteArray disk_before = file_bytes(stick.volume->image());
    h.dialogs->text_answers.enqueue(image);
    w.findChild<QPushButton*>(QStringLiteral("tools_save_image"))->click();
    // Checked at once, without waiting: the refusal must come before a worker starts.
    QVERIFY(w.workers.isEmpty());
    const QStringList warnings = h.dialogs->texts("warning");
    QCOMPARE(warnings.size(), 1);
    QVERIFY2(warnings[0].startsWith(warning), qPrintable(warnings[0]));
    // Neither a map nor an image may be left behind by a refused save, and a file already there
    // must keep its content.
    QVERIFY(!QFile::exists(image + ".map"));
    if (where == QLatin1String("taken")) {
        QCOMPARE(file_bytes(image), QByteArray("mine"));
    } else {
        QVERIFY(!QFile::exists(image));
    }
    // The source disk must be byte for byte what it was before the click.
    QCOMPARE(file_bytes(stick.volume->image()), disk_before);
}

// Two sticks of one model: the image is of the selected volume's stick, never the first.
void TestDiskImageWindow::the_selected_sticks_disk_of_two_of_a_model() {
    // Partition offset and WHICH.TXT differ, so the two images can't be equal and show which disk
    // was read.
    Stick first(0);
    Stick second(1048576);
    first.volume->put("first\n", "WHICH.TXT");
    second.volume->put("second\n", "WHICH.TXT");
    QTemporaryDir out;
    testing_support::WindowHarness<StopBackend> h;
    h.backend->add_volume(first.usb(), first.volume->image());
    FixtureBackend::Volume other = second.usb();
    // usb() gives disk 1 to both, so the second stick needs its own number.
    other.disk_number = 2;
    h.backend->add_volume(other, second.volume->image());
    ui::ClassicFull& w = h.open();
    // The mount path identifies the stick, as each has its own temporary directory; the entry may
    // hold more text than the path.
    w.drive_combo->setCurrentIndex(
        w.drive_combo->findText(second.dir.filePath("mounted"), Qt::MatchContains));
    QVERIFY(w.current && w.current->disk_number() == 2);
    const QString image = out.filePath("second.img");
    h.dialogs->text_answers.enqueue(image);
    testing_support::find_button(&w, kSave)->click();
    WAIT_FOR_WORKERS(w);
    QCOMPARE(file_bytes(image), file_bytes(second.volume->image()));
    // Guards the comparison above: if both sticks had the same bytes, an image of the wrong one
    // would pass it too.
    QVERIFY(file_bytes(image) != file_bytes(first.volume->image()));
}

// As this file declares its own Q_OBJECT class, the moc output is included after it.
QTEST_MAIN(TestDiskImageWindow)
#include "test_disk_image_window.moc"
