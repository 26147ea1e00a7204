// The Tools page's capacity probe over the fixture machine, whose disks are image files this
// test made: the question names the stick, the probe runs on the selected volume's disk only
// and leaves every byte of it, and of the other disk, as it was.
#include <QCryptographicHash>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "tests/support/window_harness.h"

using testing_support::FixtureBackend;

namespace {

// The fixture's disks name their image as the device to open.
class ImageDiskBackend : public FixtureBackend {
  public:
    QMap<int, QString> images;
    std::optional<platform::DiskRecord> disk(int number, int timeout_seconds) override {
        std::optional<platform::DiskRecord> d = FixtureBackend::disk(number, timeout_seconds);
        if (d) {
            d->device = images.value(number);
        }
        return d;
    }
};

QByteArray sha256(const QString& path) {
    QFile f(path);
    QCryptographicHash h(QCryptographicHash::Sha256);
    return f.open(QIODevice::ReadOnly) && h.addData(&f) ? h.result() : QByteArray();
}

bool random_file(const QString& path, qint64 size, quint64 seed) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        return false;
    }
    QByteArray bytes(static_cast<int>(size), '\0');
    for (char& c : bytes) {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        c = static_cast<char>(seed);
    }
    return f.write(bytes) == size;
}

}  // namespace

class TestCapacityProbeWindow : public QObject {
    Q_OBJECT

    QTemporaryDir data_;

  private slots:
    void initTestCase() {
        // The journal goes to this run's own data folder.
        qunsetenv("PKEXEC_UID");
        qunsetenv("SUDO_UID");
        qputenv("XDG_DATA_HOME", data_.path().toLocal8Bit());
    }

    void probe_of_the_selected_stick_data() {
        QTest::addColumn<bool>("yes");
        QTest::addColumn<QString>("verdict");
        QTest::newRow("confirmed")
            << true << QStringLiteral("هذه الذاكرة تتسع فعلًا لـ 33.6 MB التي تعلنها.");
        QTest::newRow("not confirmed") << false << QString();
    }
    void probe_of_the_selected_stick() {
        QFETCH(bool, yes);
        QFETCH(QString, verdict);
        QTemporaryDir dir;
        const QString stick = dir.filePath(QStringLiteral("stick.img"));
        const QString other = dir.filePath(QStringLiteral("other.img"));
        QVERIFY(random_file(stick, 32 * 1024 * 1024, 7));
        QVERIFY(random_file(other, 8 * 1024 * 1024, 11));
        const QByteArray stick_before = sha256(stick);
        const QByteArray other_before = sha256(other);
        testing_support::WindowHarness<ImageDiskBackend> h;
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("a"))));
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("b"))));
        FixtureBackend::Volume a;
        a.root = dir.filePath(QStringLiteral("a"));
        a.disk_number = 1;
        a.size = 32 * 1024 * 1024;
        FixtureBackend::Volume b;
        b.root = dir.filePath(QStringLiteral("b"));
        b.disk_number = 2;
        b.size = 8 * 1024 * 1024;
        b.model = QStringLiteral("Other Stick");
        h.backend->add_volume(a, stick);
        h.backend->add_volume(b, other);
        h.backend->images = {{1, stick}, {2, other}};
        ui::ClassicFull& w = h.open();
        QVERIFY(w.current && w.current->disk_number() == 1);
        h.dialogs->question_answers.enqueue(yes);
        auto* start = w.findChild<QPushButton*>(QStringLiteral("tools_capacity_probe"));
        QVERIFY(start != nullptr);
        start->click();
        QTRY_VERIFY_WITH_TIMEOUT(w.workers.isEmpty(), 60000);
        const QStringList asked = h.dialogs->texts(QStringLiteral("question"));
        QCOMPARE(asked.size(), 1);
        QVERIFY2(asked.first().contains(QStringLiteral("Fixture Stick")) &&
                     asked.first().contains(QStringLiteral("33.6 MB")),
                 qPrintable(asked.first()));
        QVERIFY(h.dialogs->texts(QStringLiteral("warning")).isEmpty());
        QCOMPARE(w.findChild<QLabel*>(QStringLiteral("tools_capacity_verdict"))->text(), verdict);
        QVERIFY(start->isEnabled());
        QCOMPARE(sha256(stick), stick_before);
        QCOMPARE(sha256(other), other_before);
    }
};

QTEST_MAIN(TestCapacityProbeWindow)
#include "test_capacity_probe_window.moc"
