// Imaging a disk: a reader whose sectors fail where a test says, real files for the image
// and its map, and a loop device where the machine allows one.
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <atomic>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "fat32/disk_imager.h"
#include "fat32/image_map.h"
#include "fat32/image_output_file.h"
#include "fat32/raw_disk_reader.h"
#include "fat32/stop_request.h"

namespace {

constexpr std::uint64_t kSector = 512;

// A disk in memory whose listed sectors refuse every read that touches them (fails_left
// says how many times; negative: always). Every read is recorded, and after stop_after reads
// the stop flag is set, as a person pressing stop would.
class FailingDisk : public fat32::RawDiskReader {
  public:
    explicit FailingDisk(std::vector<char> bytes) : bytes_(std::move(bytes)) {}

    std::map<std::uint64_t, int> fails_left;  // sector index -> failures still to give
    std::vector<std::pair<std::uint64_t, std::size_t>> reads;
    int stop_after = -1;
    std::atomic<bool>* stop = nullptr;

    std::size_t read(std::uint64_t offset, void* buf, std::size_t count) override {
        reads.push_back({offset, count});
        if (stop != nullptr && stop_after >= 0 && static_cast<int>(reads.size()) >= stop_after) {
            stop->store(true);
        }
        if (offset >= bytes_.size()) {
            return 0;
        }
        const std::size_t n = std::min<std::uint64_t>(count, bytes_.size() - offset);
        for (std::uint64_t s = offset / kSector; s * kSector < offset + n; ++s) {
            auto it = fails_left.find(s);
            if (it != fails_left.end() && it->second != 0) {
                if (it->second > 0) {
                    --it->second;
                }
                throw fat32::DiskError("Input/output error");
            }
        }
        std::memcpy(buf, bytes_.data() + offset, n);
        return n;
    }

    const std::vector<char>& bytes() const { return bytes_; }

  private:
    std::vector<char> bytes_;
};

std::vector<char> pattern_disk(std::uint64_t size) {
    std::vector<char> bytes(size);
    for (std::uint64_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i * 131 + i / 509 + 1) & 0xFF);
    }
    return bytes;
}

QByteArray file_bytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

using Ranges = std::vector<fat32::ByteRange>;

}  // namespace

Q_DECLARE_METATYPE(Ranges)

class TestDiskImager : public QObject {
    Q_OBJECT

  private slots:
    void failing_sectors_data();
    void failing_sectors();
    void stop_and_resume();
    void image_write_fails();
    void sparse_where_zero();
    void refusals();
    void resume_checks_data();
    void resume_checks();
    void map_text_data();
    void map_text();
    void range_set();
    void disk_size();
    void loop_device();
};

void TestDiskImager::failing_sectors_data() {
    QTest::addColumn<QList<qulonglong>>("always_bad");  // sector indexes
    QTest::addColumn<QList<qulonglong>>("once_bad");    // fail once, then read
    QTest::addColumn<Ranges>("map");
    // The disk is 3 MiB + 1.5 KiB: 6147 sectors, blocks of 1 MiB, the last one short.
    QTest::newRow("start, middle and end")
        << QList<qulonglong>{0, 3000, 3001, 6146} << QList<qulonglong>{}
        << Ranges{{0, 512}, {3000 * 512, 1024}, {6146 * 512, 512}};
    QTest::newRow("a sector read on its second try is not in the map")
        << QList<qulonglong>{2048} << QList<qulonglong>{2047, 4000} << Ranges{{2048 * 512, 512}};
    QTest::newRow("a whole block") << []() {
        QList<qulonglong> s;
        for (qulonglong i = 2048; i < 4096; ++i) {
            s << i;
        }
        return s;
    }() << QList<qulonglong>{} << Ranges{{1 << 20, 1 << 20}};
    QTest::newRow("nothing fails") << QList<qulonglong>{} << QList<qulonglong>{} << Ranges{};
}

void TestDiskImager::failing_sectors() {
    QFETCH(QList<qulonglong>, always_bad);
    QFETCH(QList<qulonglong>, once_bad);
    QFETCH(Ranges, map);
    const std::uint64_t size = 3 * (1 << 20) + 1536;
    FailingDisk disk(pattern_disk(size));
    for (qulonglong s : always_bad) {
        disk.fails_left[s] = -1;
    }
    for (qulonglong s : once_bad) {
        disk.fails_left[s] = 1;
    }
    QTemporaryDir dir;
    const std::string image = dir.filePath("stick.img").toStdString();
    const std::string map_path = fat32::default_map_path(image);
    fat32::ImagingOptions options;
    options.block_size = 1 << 20;
    std::vector<fat32::ImagingProgress> seen;
    options.progress = [&seen](const fat32::ImagingProgress& p) { seen.push_back(p); };
    const fat32::ImagingResult result = fat32::image_disk(disk, size, image, map_path, options);

    QVERIFY(result.unreadable == map);
    std::uint64_t bad_bytes = 0;
    for (const auto& r : map) {
        bad_bytes += r.length;
    }
    QCOMPARE(result.unreadable_bytes, bad_bytes);
    QCOMPARE(result.read_bytes, size - bad_bytes);
    // Good bytes equal the disk's, bad ones are zeros.
    const QByteArray got = file_bytes(QString::fromStdString(image));
    QCOMPARE(static_cast<std::uint64_t>(got.size()), size);
    std::set<std::uint64_t> bad(always_bad.begin(), always_bad.end());
    for (std::uint64_t i = 0; i < size; ++i) {
        const char want = bad.count(i / kSector) != 0 ? '\0' : disk.bytes()[i];
        if (got[static_cast<qsizetype>(i)] != want) {
            QFAIL(qPrintable(QStringLiteral("byte %1 differs").arg(i)));
        }
    }
    // The map file says the same, and nothing is left to read.
    const fat32::ImageMap saved = fat32::load_image_map(map_path);
    QVERIFY(saved.unreadable.ranges() == map);
    QVERIFY(saved.pending.empty());
    QCOMPARE(saved.disk_size, size);
    QVERIFY(!seen.empty());
    QCOMPARE(seen.back().done, size);
    QCOMPARE(seen.back().total, size);
    QCOMPARE(seen.back().unreadable, bad_bytes);
}

void TestDiskImager::stop_and_resume() {
    const std::uint64_t size = 8 << 20;
    std::atomic<bool> stop{false};
    QTemporaryDir dir;
    const std::string image = dir.filePath("stick.img").toStdString();
    const std::string map_path = dir.filePath("stick.map").toStdString();
    fat32::ImagingOptions options;
    options.block_size = 1 << 20;
    const std::vector<char> bytes = pattern_disk(size);

    // First run: sector 100 fails for good, sector 5000 too; stop is pressed while block 2
    // (which holds sector 5000) is read: block 0 took 1 + 2049 reads (sector 100 twice).
    {
        FailingDisk disk(bytes);
        disk.fails_left[100] = -1;
        disk.fails_left[5000] = -1;
        disk.stop = &stop;
        disk.stop_after = 2050 + 1 + 1;
        const fat32::StopScope scope(&stop);
        bool stopped = false;
        try {
            fat32::image_disk(disk, size, image, map_path, options);
        } catch (const fat32::StopRequested&) {
            stopped = true;
        }
        QVERIFY(stopped);
    }
    const fat32::ImageMap half = fat32::load_image_map(map_path);
    QVERIFY(half.unreadable.ranges() == (Ranges{{100 * 512, 512}}));
    QVERIFY(half.pending.ranges() == (Ranges{{2 << 20, size - (2 << 20)}}));
    const std::uint64_t pending_start = half.pending.ranges().front().start;

    // Second run on a disk that now reads everywhere: it reads what was pending and the one
    // unreadable sector, nothing else.
    stop = false;
    FailingDisk disk(bytes);
    const fat32::ImagingResult result = fat32::image_disk(disk, size, image, map_path, options);
    QVERIFY(result.resumed);
    QVERIFY(result.unreadable.empty());
    QCOMPARE(result.read_bytes, half.pending.total() + 512);
    for (const auto& [offset, count] : disk.reads) {
        const bool retry = offset == 100 * 512 && count == 512;
        if (!retry && offset < pending_start) {
            QFAIL(qPrintable(QStringLiteral("read %1 again").arg(offset)));
        }
    }
    QVERIFY(file_bytes(QString::fromStdString(image)) ==
            QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
    const fat32::ImageMap done = fat32::load_image_map(map_path);
    QVERIFY(done.pending.empty());
    QVERIFY(done.unreadable.empty());

    // A third run has nothing left to read.
    FailingDisk again(bytes);
    QCOMPARE(fat32::image_disk(again, size, image, map_path, options).read_bytes, 0u);
    QVERIFY(again.reads.empty());
}

// The image's file system refuses to grow (a full disk, here a file size limit): the run
// fails, and the map leaves every byte the image does not hold to read again.
void TestDiskImager::image_write_fails() {
    const std::uint64_t size = 12 << 20;
    const std::vector<char> bytes = pattern_disk(size);
    QTemporaryDir dir;
    const std::string image = dir.filePath("full.img").toStdString();
    const std::string map_path = fat32::default_map_path(image);
    fat32::ImagingOptions options;
    options.block_size = 1 << 20;
    rlimit old{};
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 5 << 20;
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
    bool failed = false;
    {
        FailingDisk disk(bytes);
        try {
            fat32::image_disk(disk, size, image, map_path, options);
        } catch (const fat32::ImageFileError&) {
            failed = true;
        }
    }
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &old), 0);
    std::signal(SIGXFSZ, previous);
    QVERIFY(failed);
    const fat32::ImageMap map = fat32::load_image_map(map_path);
    QVERIFY(map.pending.total() >= size - (5 << 20));
    const QByteArray got = file_bytes(QString::fromStdString(image));
    fat32::RangeSet held;
    held.add(0, size);
    for (const auto& r : map.pending.ranges()) {
        held.remove(r.start, r.length);
    }
    for (const auto& r : held.ranges()) {
        QVERIFY(r.start + r.length <= static_cast<std::uint64_t>(got.size()));
        QVERIFY(std::memcmp(got.constData() + r.start, bytes.data() + r.start, r.length) == 0);
    }
    FailingDisk disk(bytes);
    const fat32::ImagingResult result = fat32::image_disk(disk, size, image, map_path, options);
    QCOMPARE(result.read_bytes, map.pending.total());
    QVERIFY(file_bytes(QString::fromStdString(image)) ==
            QByteArray(bytes.data(), static_cast<qsizetype>(size)));
}

void TestDiskImager::sparse_where_zero() {
    const std::uint64_t size = 64 << 20;
    std::vector<char> bytes(size, '\0');
    std::memset(bytes.data() + (10 << 20), 0x41, 4096);
    FailingDisk disk(bytes);
    QTemporaryDir dir;
    const std::string image = dir.filePath("zeros.img").toStdString();
    fat32::image_disk(disk, size, image, fat32::default_map_path(image));
    struct stat info {};
    QCOMPARE(::stat(image.c_str(), &info), 0);
    QCOMPARE(static_cast<std::uint64_t>(info.st_size), size);
    if (info.st_blocks * 512 >= static_cast<blkcnt_t>(size)) {
        QSKIP("the file system of the temporary folder keeps no holes");
    }
    QVERIFY(info.st_blocks * 512 <= 1 << 20);
    QVERIFY(file_bytes(QString::fromStdString(image)) ==
            QByteArray(bytes.data(), static_cast<qsizetype>(size)));
}

void TestDiskImager::refusals() {
    const std::uint64_t size = 1 << 20;
    QTemporaryDir dir;
    const QString taken = dir.filePath("taken.img");
    {
        QFile f(taken);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("keep me");
    }
    using Code = fat32::ImagingCode;
    struct Refusal {
        Code code{};
        QString path;
        std::uint64_t number = 0;
    };
    const auto refused = [&](const std::string& image, const std::string& map) {
        FailingDisk disk(pattern_disk(size));
        try {
            fat32::image_disk(disk, size, image, map);
        } catch (const fat32::ImagingError& e) {
            return std::optional<Refusal>(
                Refusal{e.code, QString::fromStdString(e.path), e.number});
        }
        return std::optional<Refusal>();
    };
    // An existing file without a map is never written into.
    auto r = refused(taken.toStdString(), taken.toStdString() + ".map");
    QVERIFY(r && r->code == Code::name_taken && r->path == taken);
    QCOMPARE(file_bytes(taken), QByteArray("keep me"));
    QVERIFY(!QFile::exists(taken + ".map"));
    // A map without its image is not replaced, and no image is made.
    const QString lone_map = dir.filePath("lone.img.map");
    {
        QFile f(lone_map);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("mine");
    }
    r = refused(dir.filePath("lone.img").toStdString(), lone_map.toStdString());
    QVERIFY(r && r->code == Code::name_taken && r->path == lone_map);
    QVERIFY(!QFile::exists(dir.filePath("lone.img")));
    QCOMPARE(file_bytes(lone_map), QByteArray("mine"));
    // A map made for a disk of another size.
    {
        FailingDisk small(pattern_disk(size / 2));
        const std::string image = dir.filePath("half.img").toStdString();
        fat32::image_disk(small, size / 2, image, image + ".map");
        r = refused(image, image + ".map");
        QVERIFY(r && r->code == Code::map_other_disk_size && r->number == size / 2);
    }
    // The map is never the image.
    const std::string same = dir.filePath("same.img").toStdString();
    r = refused(same, same);
    QVERIFY(r && r->code == Code::map_is_image);
    QVERIFY(!QFile::exists(QString::fromStdString(same)));
}

// A half-done image and a map changed between the runs: by the source (another disk of the
// same size), by hand, or only in its line ends.
void TestDiskImager::resume_checks_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("code");  // 0: the run resumes and the image equals the disk
    QTest::newRow("same source") << "none" << 0;
    QTest::newRow("line ends made CR LF") << "crlf" << 0;
    QTest::newRow("another source of that size")
        << "source" << static_cast<int>(fat32::ImagingCode::map_other_source);
    QTest::newRow("pending line deleted")
        << "drop pending" << static_cast<int>(fat32::ImagingCode::map_checksum_mismatch);
    QTest::newRow("unreadable range added")
        << "add range" << static_cast<int>(fat32::ImagingCode::map_checksum_mismatch);
    QTest::newRow("checksum line deleted")
        << "drop checksum" << static_cast<int>(fat32::ImagingCode::map_no_checksum);
}

void TestDiskImager::resume_checks() {
    QFETCH(QString, change);
    QFETCH(int, code);
    const std::uint64_t size = 4 << 20;
    QTemporaryDir dir;
    const std::string image = dir.filePath("a.img").toStdString();
    const std::string map_path = image + ".map";
    fat32::ImagingOptions options;
    options.block_size = 1 << 20;
    options.source_identity = "serial=AAAA size=4194304";
    const std::vector<char> bytes = pattern_disk(size);
    {
        std::atomic<bool> stop{false};
        FailingDisk disk(bytes);
        disk.stop = &stop;
        disk.stop_after = 2;
        const fat32::StopScope scope(&stop);
        QVERIFY_THROWS_EXCEPTION(fat32::StopRequested,
                                 fat32::image_disk(disk, size, image, map_path, options));
    }
    QFile map(QString::fromStdString(map_path));
    QVERIFY(map.open(QIODevice::ReadOnly));
    QByteArray text = map.readAll();
    map.close();
    QVERIFY(text.contains("# identity: serial=AAAA size=4194304\n"));
    QVERIFY(text.contains("# pending: "));
    std::vector<char> other = bytes;
    if (change == "crlf") {
        text.replace("\n", "\r\n");
    } else if (change == "source") {
        options.source_identity = "serial=BBBB size=4194304";
        std::fill(other.begin(), other.end(), 'B');
    } else if (change == "drop pending") {
        const qsizetype at = text.indexOf("# pending: ");
        text.remove(at, text.indexOf('\n', at) - at + 1);
    } else if (change == "add range") {
        text.replace("(start length, in bytes):\n", "(start length, in bytes):\n0 512\n");
    } else if (change == "drop checksum") {
        text.truncate(text.indexOf("# checksum: "));
    }
    QVERIFY(map.open(QIODevice::WriteOnly | QIODevice::Truncate));
    map.write(text);
    map.close();
    const QByteArray image_before = file_bytes(QString::fromStdString(image));
    FailingDisk disk(other);
    try {
        const fat32::ImagingResult result = fat32::image_disk(disk, size, image, map_path, options);
        QCOMPARE(code, 0);
        QVERIFY(result.resumed);
        QVERIFY(file_bytes(QString::fromStdString(image)) ==
                QByteArray(bytes.data(), static_cast<qsizetype>(size)));
    } catch (const fat32::ImagingFailure& e) {
        QCOMPARE(static_cast<int>(e.code), code);
        QCOMPARE(QString::fromStdString(e.path), QString::fromStdString(map_path));
        QVERIFY(disk.reads.empty());
        QCOMPARE(file_bytes(QString::fromStdString(image)), image_before);
    }
}

void TestDiskImager::map_text_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    const auto sealed = [](const QString& lines) {
        return QString::fromStdString(fat32::sealed_map_text(lines.toStdString()));
    };
    const QString head = QStringLiteral("# zelm disk image map\n# size: 4096\n");
    QTest::newRow("plain") << sealed(head + "512 512\n# pending: 1024 3072\n") << true;
    QTest::newRow("CRLF lines") << sealed(head + "0 512\n").replace("\n", "\r\n") << true;
    QTest::newRow("no checksum") << head + "0 512\n" << false;
    QTest::newRow("checksum of other lines")
        << sealed(head + "0 512\n").replace("0 512", "0 1024") << false;
    QTest::newRow("a line after the checksum") << sealed(head) + "0 512\n" << false;
    QTest::newRow("no header") << sealed("# size: 4096\n0 512\n") << false;
    QTest::newRow("no size") << sealed("# zelm disk image map\n0 512\n") << false;
    QTest::newRow("past the disk") << sealed(head + "4000 512\n") << false;
    QTest::newRow("zero length") << sealed(head + "0 0\n") << false;
    QTest::newRow("words") << sealed(head + "start length\n") << false;
    QTest::newRow("three numbers") << sealed(head + "0 512 7\n") << false;
    QTest::newRow("negative") << sealed(head + "-512 512\n") << false;
    QTest::newRow("huge") << sealed(head + "99999999999999999999999 1\n") << false;
}

void TestDiskImager::map_text() {
    QFETCH(QString, text);
    QFETCH(bool, valid);
    try {
        const fat32::ImageMap map = fat32::parse_image_map(text.toStdString());
        QVERIFY(valid);
        // What is written reads back the same.
        const fat32::ImageMap again = fat32::parse_image_map(fat32::image_map_text(map));
        QVERIFY(again.pending.ranges() == map.pending.ranges());
        QVERIFY(again.unreadable.ranges() == map.unreadable.ranges());
        QCOMPARE(again.disk_size, map.disk_size);
    } catch (const fat32::ImageMapError&) {
        QVERIFY(!valid);
    }
}

void TestDiskImager::range_set() {
    fat32::RangeSet set;
    set.add(0, 100);
    set.add(200, 100);
    set.add(100, 100);  // joins both
    QVERIFY(set.ranges() == (Ranges{{0, 300}}));
    set.remove(50, 10);
    set.remove(290, 50);
    set.remove(0, 10);
    QVERIFY(set.ranges() == (Ranges{{10, 40}, {60, 230}}));
    QCOMPARE(set.total(), 270u);
    set.add(5, 400);
    QVERIFY(set.ranges() == (Ranges{{5, 400}}));
    set.remove(0, 1000);
    QVERIFY(set.empty());
}

void TestDiskImager::disk_size() {
    for (const std::uint64_t size : {0ull, 512ull, 3ull * 512, 7340032ull, 1000000ull * 512}) {
        FailingDisk disk(pattern_disk(size));
        QCOMPARE(fat32::find_disk_size(disk), size);
        QCOMPARE(fat32::find_disk_size(disk, size), size);
        QCOMPARE(fat32::find_disk_size(disk, size + 512), size);
    }
    // A failing sector at a probe still counts as part of the disk.
    FailingDisk disk(pattern_disk(1 << 20));
    disk.fails_left[1024] = -1;
    disk.fails_left[2047] = -1;
    QCOMPARE(fat32::find_disk_size(disk), 1u << 20);
}

void TestDiskImager::loop_device() {
    if (::geteuid() != 0) {
        QSKIP("loop device not tried: needs root");
    }
    QTemporaryDir dir;
    const QString backing = dir.filePath("backing.bin");
    const std::vector<char> bytes = pattern_disk(6 << 20);
    {
        QFile f(backing);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes.data(), static_cast<qsizetype>(bytes.size()));
    }
    QProcess losetup;
    losetup.start(QStringLiteral("losetup"), {"-f", "--show", "-r", backing});
    if (!losetup.waitForFinished(20000) || losetup.exitCode() != 0) {
        QSKIP("loop device not tried: losetup failed here");
    }
    const QString device = QString::fromLocal8Bit(losetup.readAllStandardOutput()).trimmed();
    const auto detach = qScopeGuard([&device]() {
        QProcess::execute(QStringLiteral("losetup"), {"-d", device});
    });
    const std::string image = dir.filePath("loop.img").toStdString();
    const auto disk = fat32::open_block_device(device.toStdString());
    const std::uint64_t size = fat32::find_disk_size(*disk);
    QCOMPARE(size, bytes.size());
    const fat32::ImagingResult result =
        fat32::image_disk(*disk, size, image, fat32::default_map_path(image));
    QCOMPARE(result.unreadable_bytes, 0u);
    QVERIFY(file_bytes(QString::fromStdString(image)) ==
            QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
    QVERIFY(file_bytes(backing) == QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

QTEST_GUILESS_MAIN(TestDiskImager)
#include "test_disk_imager.moc"
