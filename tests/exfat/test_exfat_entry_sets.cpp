// Entry sets as a damaged or hostile directory holds them, time stamps and the metadata
// text of an exFAT row.
#include <QtTest>

#include <optional>
#include <vector>

#include "fat32/exfat_entry_set.h"
#include "fat32/exfat_error.h"
#include "fat32/exfat_meta.h"
#include "fat32/fat_meta.h"

// Feeds hand-built directory bytes, time stamp fields and metadata texts to the exFAT parsing
// functions and compares what they return. The entry-set test starts from one well-formed deleted
// set, damages it in a named way and checks how much the reader still vouches for. The stamp and
// metadata tests work the same way on single values, with bad input expected to give no value or a
// numbered error. No disk or image is involved.
Q_DECLARE_METATYPE(std::optional<fat32::ExfatProof>)

namespace {

constexpr std::size_t kEntry = 32;

// A deleted set (file, stream, name entries) for name in a buffer of 8 entries, its
// checksum and name hash as a writer leaves them.
std::vector<std::uint8_t> deleted_set(const std::u16string& name) {
    // Rounds up to whole name entries of 15 units: 22 units give (22 + 14) / 15 = 2, and 15 units
    // give 1.
    const std::size_t names = (name.size() + 14) / 15;
    std::vector<std::uint8_t> dir(8 * kEntry, 0);
    dir[0] = 0x85;
    // The count covers the entries after the file entry: the stream and the names, so 3 for two
    // name entries.
    dir[1] = static_cast<std::uint8_t>(1 + names);
    dir[4] = 0x20;  // archive
    // Year since 1980, month, day, hour and minute: 2026-12-21 13:05:00. The seconds bits stay 0.
    const std::uint32_t stamp = (46u << 25) | (12u << 21) | (21u << 16) | (13u << 11) | (5u << 5);
    for (int i = 0; i < 4; ++i) {
        // Little-endian, byte by byte: creation time at 8, modification time at 12.
        dir[8 + i] = static_cast<std::uint8_t>(stamp >> (8 * i));
        dir[12 + i] = static_cast<std::uint8_t>(stamp >> (8 * i));
    }
    std::uint8_t* s = dir.data() + kEntry;
    s[0] = 0xC0;
    s[1] = 0x03;  // allocation possible, NoFatChain
    s[3] = static_cast<std::uint8_t>(name.size());
    // The hash is kept in the stream entry, apart from the name, so a reader can check the name
    // even when the set's checksum no longer fits.
    const std::uint16_t hash = fat32::exfat_name_hash(name, fat32::ExfatUpcase());
    s[4] = static_cast<std::uint8_t>(hash);
    s[5] = static_cast<std::uint8_t>(hash >> 8);
    // Bytes 8 and 9 together are 0x1010 = 4112. The same pair at 24 and 25 makes the valid length
    // equal to the full length.
    s[8] = s[24] = 0x10;  // 4112 bytes, valid and in all
    s[9] = s[25] = 0x10;
    s[20] = 9;  // first cluster
    for (std::size_t n = 0; n < names; ++n) {
        std::uint8_t* e = dir.data() + (2 + n) * kEntry;
        e[0] = 0xC1;
        // Stops at the end of the name, so the rest of the last entry stays zero: 22 units leave 7
        // in the second entry.
        for (std::size_t u = 0; u < 15 && n * 15 + u < name.size(); ++u) {
            e[2 + 2 * u] = static_cast<std::uint8_t>(name[n * 15 + u]);
            e[3 + 2 * u] = static_cast<std::uint8_t>(name[n * 15 + u] >> 8);
        }
    }
    // Taken while the types are still 0x85, 0xC0 and 0xC1. It has to come before the loop below,
    // as a driver sums a live set and a deletion leaves the stored sum alone.
    const std::uint16_t sum =
        fat32::exfat_set_checksum(fat32::ByteView(dir.data(), dir.size()), 2 + names);
    dir[2] = static_cast<std::uint8_t>(sum);
    dir[3] = static_cast<std::uint8_t>(sum >> 8);
    for (std::size_t n = 0; n < 2 + names; ++n) {
        // Clearing the top bit turns 0x85, 0xC0 and 0xC1 into 0x05, 0x40 and 0x41. The four unused
        // entries behind the set stay zero.
        dir[n * kEntry] &= 0x7F;  // deleted
    }
    return dir;
}

}  // namespace

class TestExfatEntrySets : public QObject {
    Q_OBJECT

  private slots:
    // Each row names one damage and the proof expected after it. A set whose checksum fails can
    // still give its name if the stored hash agrees; otherwise the name is empty. An empty
    // optional means that no set is returned at all.
    void damaged_sets_prove_only_what_survives_data() {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<std::optional<fat32::ExfatProof>>("proof");
        QTest::addColumn<QString>("name");
        using P = fat32::ExfatProof;
        const QString name = QStringLiteral("report 2026 final.docx");  // two name entries
        QTest::newRow("intact") << "none" << std::optional(P::whole) << name;
        QTest::newRow("a stamp changed, name agrees with its hash")
            << "stamp" << std::optional(P::name_by_hash) << name;
        QTest::newRow("second name entry taken by a newer live set")
            << "taken" << std::optional(P::no_name) << QString();
        QTest::newRow("second name entry taken by a newer deleted set")
            << "taken deleted" << std::optional(P::no_name) << QString();
        QTest::newRow("a name unit changed") << "unit" << std::optional(P::no_name) << QString();
        QTest::newRow("stream entry taken") << "stream" << std::optional<P>() << QString();
        QTest::newRow("set cut by the end of the directory")
            << "cut" << std::optional(P::name_by_hash) << name;
        QTest::newRow("name length 0") << "length 0" << std::optional(P::no_name) << QString();
        QTest::newRow("secondary count leaves no room for the name")
            << "count 1" << std::optional(P::no_name) << QString();
        QTest::newRow("secondary count 255 past the buffer")
            << "count 255" << std::optional(P::name_by_hash) << name;
    }

    void damaged_sets_prove_only_what_survives() {
        QFETCH(QString, damage);
        QFETCH(std::optional<fat32::ExfatProof>, proof);
        QFETCH(QString, name);
        // The set takes entries 0 to 3: file, stream and two name entries. The damages below leave
        // the stored checksum and name hash as they were.
        std::vector<std::uint8_t> dir =
            deleted_set(QStringLiteral("report 2026 final.docx").toStdU16String());
        if (damage == "stamp") {
            // Flips the lowest bit of the modification time. The name entries are untouched, so
            // the hash still matches while the checksum does not.
            dir[12] ^= 0x01;
        } else if (damage == "taken") {
            // Entry 3 held the last 7 units of the name; its type now says that a live file entry
            // starts there.
            dir[3 * kEntry] = 0x85;
        } else if (damage == "taken deleted") {
            dir[3 * kEntry] = 0x05;
        } else if (damage == "unit") {
            // The low byte of the first unit in the second name entry, the 'a' of "final". The
            // entry keeps its type, so the hash is what gives the change away.
            dir[3 * kEntry + 2] ^= 0x01;
        } else if (damage == "stream") {
            // Puts the in-use bit back, so a live stream entry follows a deleted file entry.
            dir[kEntry] = 0xC0;
        } else if (damage == "cut") {
            // A count of 5 claims six entries, but the buffer now ends after four. The checksum
            // cannot cover the claimed set, while the name is complete and its hash agrees.
            dir[1] = 5;
            dir.resize(4 * kEntry);
        } else if (damage == "length 0") {
            dir[kEntry + 3] = 0;
        } else if (damage == "count 1") {
            // One secondary entry is the stream alone, though the name length still says 22 units.
            dir[1] = 1;
        } else if (damage == "count 255") {
            // Claims 256 entries in a buffer of 8, so the reader must stop at the end of the
            // buffer. Both name entries lie inside it.
            dir[1] = 255;
        }
        const fat32::ByteView view(dir.data(), dir.size());
        const auto set = fat32::read_entry_set(view, 0, fat32::ExfatUpcase());
        QCOMPARE(set.has_value(), proof.has_value());
        // Both sides are empty here, so there is no set to look into.
        if (!set) {
            return;
        }
        QCOMPARE(set->proof, *proof);
        QCOMPARE(QString::fromStdU16String(set->name), name);
        QVERIFY(set->deleted);
        // Size and place come from the stream, which the file entry's neighbour proves.
        QCOMPARE(set->size, std::uint64_t{4112});
        QCOMPARE(set->first_cluster, 9u);
        QVERIFY(set->no_fat_chain);
    }

    void names_with_surrogates() {
        // An emoji is a surrogate pair; a lone high surrogate cannot be spelled in UTF-8.
        const std::u16string pair = u"\U0001F600.jpg";
        // The pair must come out as one character; Qt's own conversion of the same units is the
        // yardstick.
        QCOMPARE(QString::fromStdString(fat32::utf16_to_utf8(pair)),
                 QString::fromStdU16String(pair));
        const std::u16string lone = {0xD83D, u'.', u'j'};
        // The high surrogate is followed by '.', not by a low one, so it becomes U+FFFD and the
        // units after it are kept.
        QCOMPARE(QString::fromStdString(fat32::utf16_to_utf8(lone)), QStringLiteral("\uFFFD.j"));
    }

    void stamps_data() {
        QTest::addColumn<quint32>("field");
        QTest::addColumn<int>("ten_ms");
        QTest::addColumn<int>("utc");
        QTest::addColumn<QString>("expected");  // empty: no stamp
        // 2026-12-21 13:05:08
        const quint32 f = (46u << 25) | (12u << 21) | (21u << 16) | (13u << 11) | (5u << 5) | 4u;
        QTest::newRow("no offset") << f << 0 << 0x00 << "2026-12-21 13:05:08.000 local";
        // 199 steps of 10 ms are 1.99 s, so 08 becomes 09.990.
        QTest::newRow("10 ms part past a second")
            << f << 199 << 0x00 << "2026-12-21 13:05:09.990 local";
        // The top bit marks the offset as valid and the rest counts quarter hours: 12 * 15 = 180
        // minutes.
        QTest::newRow("UTC+03:00") << f << 0 << (0x80 | 12) << "2026-12-21 13:05:08.000 +180";
        // The offset is a signed 7-bit number: 128 - 20 = 108 reads as -20 quarters, which is -300
        // minutes.
        QTest::newRow("UTC-05:00")
            << f << 50 << (0x80 | (128 - 20)) << "2026-12-21 13:05:08.500 -300";
        QTest::newRow("10 ms part out of range") << f << 200 << 0x00 << "";
        // The mask clears the four month bits and leaves the other parts of the stamp valid.
        QTest::newRow("month 0") << (f & ~(0x0Fu << 21)) << 0 << 0x00 << "";
        QTest::newRow("February 30")
            << ((f & ~(0x0Fu << 21) & ~(0x1Fu << 16)) | (2u << 21) | (30u << 16)) << 0 << 0x00
            << "";
    }

    void stamps() {
        QFETCH(quint32, field);
        QFETCH(int, ten_ms);
        QFETCH(int, utc);
        QFETCH(QString, expected);
        const auto s = fat32::exfat_stamp(field, static_cast<std::uint8_t>(ten_ms),
                                          static_cast<std::uint8_t>(utc));
        // An empty expectation means the fields must be refused, not turned into some nearby date.
        if (expected.isEmpty()) {
            QVERIFY(!s);
            return;
        }
        QVERIFY(s);
        const fat32::FatTimestamp& t = s->local;
        const QString text =
            QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d.%03d ", t.year, t.month, t.day, t.hour,
                              t.minute, t.second, t.millisecond) +
            (s->utc_offset_minutes ? QString::asprintf("%+d", *s->utc_offset_minutes)
                                   : QStringLiteral("local"));
        QCOMPARE(text, expected);
    }

    void metadata_text_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("outcome");  // "none", "ok", or the error code's number
        // One valid text made by the writer itself. The broken rows below each change one piece of
        // it, so the outcome belongs to that piece.
        const QString base = QString::fromStdString(fat32::exfat_meta_text([] {
            fat32::ExfatRowMeta m;
            m.disk = 2;
            m.offset = 1048576;
            m.cluster = 9;
            // Above 4294967295, so a size cut to 32 bits would not survive the round trip.
            m.size = 5000000000ull;  // past 4 GiB
            m.valid_size = 4096;
            m.bps = 512;
            m.spc = 64;
            m.heap = 4096;
            m.clusters = 7680;
            // Above 2147483647, so it fits a 32-bit serial only when that is unsigned.
            m.serial = 4223509953u;
            return m;
        }()));
        QTest::newRow("as written") << base << "ok";
        QTest::newRow("with an image named") << base + "|image:/tmp/a%7Cb.img"
                                             << "ok";
        QTest::newRow("FAT32 row") << "FAT32 metadata|disk=1|offset=0|cluster=5|size=1|bps=512|"
                                      "spc=8|reserved=32|nfats=2|spf=100"
                                   << "none";
        QTest::newRow("fs of another kind")
            << QString(base).replace("fs=exfat", "fs=ntfs") << "none";
        QTest::newRow("Windows") << "Windows"
                                 << "none";
        // A misspelt key leaves the serial out, which has its own code, apart from the 11 of a bad
        // value.
        QTest::newRow("serial missing") << QString(base).replace("|serial=", "|serlal=") << "10";
        QTest::newRow("cluster not a number")
            << QString(base).replace("cluster=9", "cluster=9x") << "11";
        // 1536 is 3 * 512: a well-formed number, but not a possible sector size.
        QTest::newRow("bps not a power of two")
            << QString(base).replace("bps=512", "bps=1536") << "11";
        QTest::newRow("nofat 2") << QString(base).replace("nofat=0", "nofat=2") << "11";
        QTest::newRow("negative size")
            << QString(base).replace("size=5000000000", "size=-1") << "11";
    }

    void metadata_text() {
        QFETCH(QString, text);
        QFETCH(QString, outcome);
        // Three endings are told apart: a value, no value for a text that is not an exFAT row, and
        // an exception for an exFAT row with a missing or bad piece.
        try {
            const auto meta = fat32::parse_exfat_meta(text.toStdString());
            QCOMPARE(meta ? QStringLiteral("ok") : QStringLiteral("none"), outcome);
            if (meta) {
                QCOMPARE(meta->size, 5000000000ull);
                QCOMPARE(meta->serial, 4223509953u);
                QCOMPARE(meta->disk, std::int64_t{2});
            }
        } catch (const fat32::ExfatError& e) {
            QCOMPARE(QString::number(static_cast<int>(e.code())), outcome);
        }
    }

    // The exFAT row keeps the FAT32 prefix; the FAT32 reading of it fails on the file system
    // piece rather than take exFAT numbers for FAT32 geometry.
    void fat32_reading_refuses_an_exfat_row() {
        fat32::ExfatRowMeta m;
        m.bps = 512;
        m.spc = 8;
        m.clusters = 1;
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                                 fat32::parse_fat_meta(fat32::exfat_meta_text(m)));
    }
};

QTEST_GUILESS_MAIN(TestExfatEntrySets)
#include "test_exfat_entry_sets.moc"
