// Opening a disk for the probe's writes, in the order Windows needs it (each lettered volume
// locked and dismounted, then the disk opened, then the disk read again before the first
// write), over a system seam whose disk is an image file this test made. What the system
// refuses and every way the disk can differ from the confirmed one leave nothing held or open
// and the image unchanged; a disk that passes is probed through the held handle and keeps
// every byte, as does an image the run did not target.
#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "platform/capacity_probe.h"
#include "platform/raw_disk_access.h"
#include "tests/probe/image_files.h"
#include "tests/support/fixture_backend.h"

using probe_images::random_file;
using probe_images::sha256;

namespace {

// 16 MiB, or 16,777,216 bytes. It is both the size in the disk record and the length of the image,
// which must agree for a disk to pass.
constexpr qint64 kStick = 16 * 1024 * 1024;

// The disk as the machine answers the second time it is asked.
class AnsweringBackend : public testing_support::FixtureBackend {
  public:
    // Handed out for any disk number. Left empty, it means that the machine no longer has the
    // disk.
    std::optional<platform::DiskRecord> answer;
    // Counts the reads, so a test can show that opening the disk really asked the machine again.
    int asked = 0;
    // Ignores the number asked for. That is what lets a row answer with a record carrying another
    // number.
    std::optional<platform::DiskRecord> disk(int, int) override {
        ++asked;
        return answer;
    }
};

// Records each call in order; a volume named in refuse is not locked.
class RecordingAccess : public platform::RawDiskAccess {
  public:
    QString image;
    // Letter of the volume whose lock fails. Left empty, it matches no lettered volume and every
    // lock is granted.
    QString refuse;
    // Calls and releases in one list, so a comparison with it checks their order as well as their
    // number.
    QStringList events;
    // Number of Hold objects alive now; zero means that every lock has been given back.
    int held = 0;

    // Stands for one locked volume: the lock lasts exactly as long as the object. It keeps a
    // reference to the RecordingAccess, which therefore has to outlive every result holding
    // volumes.
    class Hold : public platform::VolumeHold {
      public:
        Hold(RecordingAccess& a, QString letter) : a_(a), letter_(std::move(letter)) { ++a_.held; }
        // The release is recorded here, so the event list shows when the code under test really
        // dropped the volume.
        ~Hold() override {
            --a_.held;
            a_.events << QStringLiteral("release ") + letter_;
        }

      private:
        RecordingAccess& a_;
        QString letter_;
    };

    // Returns null and fills error for the refused letter; otherwise the caller owns the hold. A
    // refusal does not raise the held count.
    std::unique_ptr<platform::VolumeHold> hold_volume(const QString& letter,
                                                      QString* error) override {
        if (letter == refuse) {
            events << QStringLiteral("refused ") + letter;
            *error = QStringLiteral("lock \\\\.\\%1: Windows error 5").arg(letter);
            return nullptr;
        }
        events << QStringLiteral("hold ") + letter;
        return std::make_unique<Hold>(*this, letter);
    }
    // Opens the image whatever disk the record names. The event text carries the number of holds
    // at that moment, so "open with 2 held" proves that both locks came before the opening.
    std::unique_ptr<platform::BlockDevice> open_disk(const platform::DiskRecord&,
                                                     QString* error) override {
        events << QStringLiteral("open with %1 held").arg(held);
        return platform::open_block_device(image, error);
    }
};

// Builds the confirmed disk afresh at each call, so a test can alter its copy without touching the
// other side of the comparison.
platform::DiskRecord stick() {
    platform::DiskRecord d;
    d.number = 3;
    d.model = QStringLiteral("Fake 64GB");
    d.serial = QStringLiteral("AA11");
    d.bus = platform::BusType::Usb;
    d.size = kStick;
    platform::PartitionRecord e;
    e.number = 1;
    e.letter = QStringLiteral("E");
    // A partition without a letter sits between the two lettered ones; it must be passed over
    // without ending the search, so that F is still locked.
    platform::PartitionRecord nol;
    nol.number = 2;
    platform::PartitionRecord f;
    f.number = 3;
    f.letter = QStringLiteral("F");
    d.partitions = {e, nol, f};
    return d;
}

}  // namespace

class RawDiskAccessTest : public QObject {
    Q_OBJECT

    QTemporaryDir data_;

  private slots:
    void initTestCase() {
        qunsetenv("PKEXEC_UID");
        qunsetenv("SUDO_UID");
        qputenv("XDG_DATA_HOME", data_.path().toLocal8Bit());
    }

    void refused_opens_leave_nothing_held_data() {
        // Selects the one difference to set up: 0 none, 5 the image's length, 6 the confirmed
        // record, and the others the machine's second answer.
        QTest::addColumn<int>("change");
        QTest::addColumn<QString>("refuse");
        QTest::addColumn<int>("failure");
        QTest::addColumn<QStringList>("events");
        // The full course when a check fails after the opening: both locks, the opening, then the
        // releases in the reverse order of the locks.
        const QStringList all = {QStringLiteral("hold E"), QStringLiteral("hold F"),
                                 QStringLiteral("open with 2 held"), QStringLiteral("release F"),
                                 QStringLiteral("release E")};
        const int safety = static_cast<int>(platform::RawOpenFailure::Safety);
        const int system = static_cast<int>(platform::RawOpenFailure::System);
        // The second lock fails, so the first is released and the disk is never opened. This is
        // the one row blamed on the system; the others are safety refusals.
        QTest::newRow("volume F will not lock")
            << 0 << QStringLiteral("F") << system
            << QStringList{QStringLiteral("hold E"), QStringLiteral("refused F"),
                           QStringLiteral("release E")};
        QTest::newRow("another serial when asked again") << 1 << QString() << safety << all;
        QTest::newRow("the boot disk when asked again") << 2 << QString() << safety << all;
        QTest::newRow("gone when asked again") << 3 << QString() << safety << all;
        QTest::newRow("no medium when asked again") << 4 << QString() << safety << all;
        // The image is 8 MiB while both records say 16 MiB, so only the opened disk itself can
        // reveal the difference.
        QTest::newRow("the opened disk is smaller") << 5 << QString() << safety << all;
        // An empty event list: the bus of the confirmed disk is tested before any volume is
        // locked.
        QTest::newRow("confirmed disk on SATA") << 6 << QString() << safety << QStringList();
        // Number 4 comes back where 3 was confirmed, with serial and size unchanged, so the number
        // has to be compared as well.
        QTest::newRow("another disk number when asked again") << 7 << QString() << safety << all;
    }
    void refused_opens_leave_nothing_held() {
        QFETCH(int, change);
        QFETCH(QString, refuse);
        QFETCH(int, failure);
        QFETCH(QStringList, events);
        QTemporaryDir dir;
        const QString image = dir.filePath(QStringLiteral("stick.img"));
        QVERIFY(random_file(image, change == 5 ? kStick / 2 : kStick, 5));
        const QByteArray before = sha256(image);
        platform::DiskRecord confirmed = stick();
        if (change == 6) {
            confirmed.bus = platform::BusType::Sata;
        }
        AnsweringBackend machine;
        machine.answer = stick();
        // Cases 0, 5 and 6 fall to the default because their difference lies in the refused
        // letter, the image or the confirmed record.
        switch (change) {
            case 1:
                machine.answer->serial = QStringLiteral("BB22");
                break;
            case 2:
                machine.answer->is_boot = true;
                break;
            case 3:
                machine.answer.reset();
                break;
            case 4:
                machine.answer->has_medium = false;
                break;
            case 7:
                machine.answer->number = 4;
                break;
            default:
                break;
        }
        RecordingAccess access;
        access.image = image;
        access.refuse = refuse;
        platform::RawOpenResult r = platform::open_disk_for_writing(machine, confirmed, access, 20);
        // The result r is still alive during these checks. Nothing held at this point therefore
        // means that the failing call released the volumes itself, not that r's destructor did.
        QVERIFY(!r.disk);
        QCOMPARE(static_cast<int>(r.failure), failure);
        QVERIFY(!r.error.isEmpty());
        QCOMPARE(access.held, 0);
        QCOMPARE(access.events, events);
        // A refusal at any stage must come before the first write.
        QCOMPARE(sha256(image), before);
    }

    // The passing case: the disk is opened under its locks, probed through that same handle, and
    // the locks go only when the result goes.
    void probe_through_the_held_disk() {
        QTemporaryDir dir;
        const QString image = dir.filePath(QStringLiteral("stick.img"));
        const QString other = dir.filePath(QStringLiteral("other.img"));
        QVERIFY(random_file(image, kStick, 5));
        QVERIFY(random_file(other, kStick, 9));
        const QByteArray before = sha256(image);
        const QByteArray other_before = sha256(other);
        AnsweringBackend machine;
        machine.answer = stick();
        RecordingAccess access;
        access.image = image;
        {
            platform::RawOpenResult r =
                platform::open_disk_for_writing(machine, stick(), access, 20);
            QVERIFY2(r.disk, qPrintable(r.error));
            // Exactly one read of the machine during the opening: the check made after the disk
            // was opened.
            QCOMPARE(machine.asked, 1);
            QCOMPARE(access.held, 2);
            platform::CapacityProbeRequest request;
            // The journal is named after the Windows device path, not the image's path, as it
            // would be for a real disk.
            request.journal_path =
                platform::probe_journal_path(QStringLiteral("\\\\.\\PhysicalDrive3"));
            request.device = QStringLiteral("\\\\.\\PhysicalDrive3");
            request.serial = QStringLiteral("AA11");
            request.tag = QByteArray(16, 'r');
            // The probe gets the already opened device and does not open one by name; the device
            // path in the request names nothing on this machine.
            const platform::CapacityProbeResult p =
                platform::run_capacity_probe(*r.disk, request, platform::FormatWatch());
            QVERIFY2(p.ok, qPrintable(p.error));
            // The image really stores all 16 MiB, so the usable size must equal the claimed size.
            QCOMPARE(p.usable, kStick);
            // Without this, a probe that wrote nothing would also pass the unchanged hash below.
            QVERIFY(p.blocks_written > 0);
            QCOMPARE(access.held, 2);  // held for the whole run
        }
        // The inner block has ended and destroyed r, which owned the device and the holds.
        QCOMPARE(access.held, 0);
        // Skips the first three events, the two locks and the opening. What remains shows that the
        // releases came last, F before E.
        QCOMPARE(access.events.mid(3),
                 (QStringList{QStringLiteral("release F"), QStringLiteral("release E")}));
        QCOMPARE(sha256(image), before);
        // The second image was never named to the code under test and serves as a control.
        QCOMPARE(sha256(other), other_before);
    }

    // Rows give partition letters and the list expected from them: order is kept (G before E stays
    // so), missing letters are dropped, and a repeated letter counts once, since one volume must
    // not be locked twice.
    void volumes_by_letter_data() {
        QTest::addColumn<QStringList>("letters");
        QTest::addColumn<QStringList>("held");
        QTest::newRow("none") << QStringList() << QStringList();
        QTest::newRow("one without letter") << QStringList{QString()} << QStringList();
        QTest::newRow("two") << QStringList{QStringLiteral("G"), QStringLiteral("E")}
                             << QStringList{QStringLiteral("G"), QStringLiteral("E")};
        QTest::newRow("a letter twice") << QStringList{QStringLiteral("E"), QStringLiteral("E")}
                                        << QStringList{QStringLiteral("E")};
    }
    void volumes_by_letter() {
        QFETCH(QStringList, letters);
        QFETCH(QStringList, held);
        platform::DiskRecord d = stick();
        // Removes the default E, unlettered and F partitions, so that only the row's letters
        // count.
        d.partitions.clear();
        for (const QString& l : letters) {
            platform::PartitionRecord p;
            p.letter = l;
            d.partitions << p;
        }
        QCOMPARE(platform::volume_letters(d), held);
    }
};

QTEST_MAIN(RawDiskAccessTest)
#include "test_raw_disk_access.moc"
