// The disk readers: image files, block-device style reads, and whole-sector reads.
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>

#include <sys/stat.h>

#include <vector>

#include "fat32/raw_disk_reader.h"
#include "fat32/sector_aligned_read.h"

namespace {

// Checks that disk reads return the right bytes in the right number and leave the rest of the
// caller's buffer alone. The image file and the simulated device are both filled by this function,
// so the expected byte at any offset can be computed instead of stored. Image reads go through
// both open functions, opening is also tried on sources that must be refused, and the whole-sector
// reader is run over a callback that records whether each request was aligned.
char pattern(std::uint64_t at) {
    // at * 7 alone repeats after 256 bytes, which would hide a read shifted by a whole sector. The
    // second term breaks that: offset 0 gives 0 and offset 512 gives 2.
    return static_cast<char>((at * 7 + at / 251) & 0xFF);
}

}  // namespace

class TestFat32Readers : public QObject {
    Q_OBJECT

  private slots:
    void image_reads_data();
    void image_reads();
    void open_failures();
    void whole_sector_reads_data();
    void whole_sector_reads();
};

void TestFat32Readers::image_reads_data() {
    QTest::addColumn<qulonglong>("offset");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("got");
    // The image is 10,000 bytes.
    QTest::newRow("start") << 0ull << 512 << 512;
    QTest::newRow("unaligned middle") << 4097ull << 3000 << 3000;
    // Only 10,000 - 9000 = 1000 bytes are left, so the read is short but not an error.
    QTest::newRow("runs past the end") << 9000ull << 4096 << 1000;
    QTest::newRow("at the end") << 10000ull << 512 << 0;
    QTest::newRow("far past the end") << (1ull << 40) << 512 << 0;
    // This offset does not fit a signed 64-bit file position, and the read must still report 0
    // bytes.
    QTest::newRow("beyond any offset") << ~0ull << 512 << 0;
    QTest::newRow("nothing asked") << 100ull << 0 << 0;
}

void TestFat32Readers::image_reads() {
    QFETCH(qulonglong, offset);
    QFETCH(int, count);
    QFETCH(int, got);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("image.bin");
    QByteArray bytes(10000, '\0');
    for (int i = 0; i < bytes.size(); ++i) {
        bytes[i] = pattern(static_cast<std::uint64_t>(i));
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    // Closing flushes QFile's buffer; the readers open the path on their own and would otherwise
    // miss bytes.
    file.close();
    // Both open paths of a POSIX system read the same way.
    for (const auto& reader : {fat32::open_image_file(path.toStdString()),
                               fat32::open_block_device(path.toStdString())}) {
        // The extra byte gives the guard check a place even when the read fills all of count.
        std::vector<char> buf(static_cast<std::size_t>(count) + 1, '\x5A');
        QCOMPARE(reader->read(offset, buf.data(), static_cast<std::size_t>(count)),
                 static_cast<std::size_t>(got));
        for (int i = 0; i < got; ++i) {
            QCOMPARE(buf[static_cast<std::size_t>(i)], pattern(offset + i));
        }
        // The byte after the last one delivered must be untouched. For the read at 9000 that is
        // buf[1000], so a short read may not clear it.
        QCOMPARE(buf[static_cast<std::size_t>(got)], '\x5A');
    }
}

void TestFat32Readers::open_failures() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const std::string missing = dir.filePath("missing.img").toStdString();
    for (auto open : {fat32::open_image_file, fat32::open_block_device}) {
        try {
            open(missing);
            QFAIL("a missing file opened");
        } catch (const fat32::DiskError& error) {
            QCOMPARE(error.code(), fat32::DiskFailure::system);
            QCOMPARE(error.path(), missing);
            // The braces make the constant a long, since QCOMPARE wants the same type on both
            // sides.
            QCOMPARE(error.system_code(), long{ENOENT});
        }
    }
    // Only regular files and block devices are sources: a folder, a FIFO (whose open would
    // wait for a writer) and a character device are refused at the open.
    const std::string fifo = dir.filePath("source.fifo").toStdString();
    QVERIFY(::mkfifo(fifo.c_str(), 0600) == 0);
    // A folder is reported as a system error with EISDIR. The FIFO and the character device are
    // refused for their type, so their system code is 0.
    const struct {
        std::string path;
        fat32::DiskFailure code;
        long system_code;
    } refused[] = {{dir.path().toStdString(), fat32::DiskFailure::system, EISDIR},
                   {fifo, fat32::DiskFailure::not_file_or_device, 0},
                   {"/dev/null", fat32::DiskFailure::not_file_or_device, 0}};
    for (const auto& r : refused) {
        for (auto open : {fat32::open_image_file, fat32::open_block_device}) {
            try {
                open(r.path);
                QFAIL(qPrintable("opened " + QString::fromStdString(r.path)));
            } catch (const fat32::DiskError& error) {
                QCOMPARE(error.code(), r.code);
                QCOMPARE(error.path(), r.path);
                QCOMPARE(error.system_code(), r.system_code);
            }
        }
    }
    QVERIFY_THROWS_EXCEPTION(fat32::DiskError, fat32::open_physical_drive(1));
}

void TestFat32Readers::whole_sector_reads_data() {
    QTest::addColumn<qulonglong>("offset");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("sector");
    QTest::addColumn<int>("got");
    // The device is 8 sectors of the given size.
    QTest::newRow("aligned, 512") << 1024ull << 1024 << 512 << 1024;
    // A full 4096-byte sector has to be fetched although only its first 512 bytes are wanted.
    QTest::newRow("512 bytes on 4K sectors") << 0ull << 512 << 4096 << 512;
    QTest::newRow("unaligned start") << 700ull << 300 << 512 << 300;
    // Bytes 1000 to 3999 touch sectors 1 to 7, with both ends inside a sector.
    QTest::newRow("spans sectors") << 1000ull << 3000 << 512 << 3000;
    QTest::newRow("inside one 4K sector") << 4100ull << 10 << 4096 << 10;
    // The device ends at 8 * 512 = 4096, which leaves 4096 - 3900 = 196 bytes.
    QTest::newRow("runs past the end") << 3900ull << 500 << 512 << 196;
    QTest::newRow("starts past the end") << 4100ull << 10 << 512 << 0;
    QTest::newRow("nothing asked") << 10ull << 0 << 512 << 0;
}

void TestFat32Readers::whole_sector_reads() {
    QFETCH(qulonglong, offset);
    QFETCH(int, count);
    QFETCH(int, sector);
    QFETCH(int, got);
    const std::uint64_t device_size = 8ull * static_cast<std::uint64_t>(sector);
    bool aligned = true;
    // Stands in for a device that accepts only whole sectors. It notes a misaligned request
    // instead of failing, and returns a short count at the end of the device.
    auto device = [&](std::uint64_t at, char* out, std::size_t n) -> std::size_t {
        // Once false it stays false, so one bad request among several is still caught by the check
        // after the read.
        aligned = aligned && at % sector == 0 && n % sector == 0;
        std::size_t done = 0;
        for (; done < n && at + done < device_size; ++done) {
            out[done] = pattern(at + done);
        }
        return done;
    };
    std::vector<char> buf(static_cast<std::size_t>(count) + 1, '\x5A');
    QCOMPARE(fat32::read_through_sectors(offset, buf.data(), static_cast<std::size_t>(count),
                                         static_cast<std::uint32_t>(sector), device),
             static_cast<std::size_t>(got));
    QVERIFY(aligned);
    for (int i = 0; i < got; ++i) {
        QCOMPARE(buf[static_cast<std::size_t>(i)], pattern(offset + i));
    }
    QCOMPARE(buf[static_cast<std::size_t>(got)], '\x5A');
}

QTEST_GUILESS_MAIN(TestFat32Readers)
#include "test_fat32_readers.moc"
