// Long names of deleted entries from crafted directory bytes: what proves a name, and
// every damage that must leave the short-name row as it is.
#include <QtTest>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "crafted_volume.h"
#include "fat32/deleted_scan.h"
#include "fat32/long_name.h"

namespace {

using Entry = std::array<std::uint8_t, 32>;

constexpr std::uint8_t kDeleted = 0xE5;

Entry short_entry(const std::string& name11, std::uint8_t attributes, std::uint32_t cluster,
                  std::uint32_t size) {
    Entry e{};
    for (std::size_t i = 0; i < 11; ++i) {
        e[i] = static_cast<std::uint8_t>(name11[i]);
    }
    e[11] = attributes;
    e[20] = static_cast<std::uint8_t>(cluster >> 16);
    e[21] = static_cast<std::uint8_t>(cluster >> 24);
    e[26] = static_cast<std::uint8_t>(cluster);
    e[27] = static_cast<std::uint8_t>(cluster >> 8);
    for (int i = 0; i < 4; ++i) {
        e[28 + i] = static_cast<std::uint8_t>(size >> (8 * i));
    }
    // 2024-03-05 14:30:20
    e[22] = 0xCA;
    e[23] = 0x73;
    e[24] = 0x65;
    e[25] = 0x58;
    return e;
}

std::uint8_t checksum_of(const std::string& name11) {
    return fat32::short_name_checksum(reinterpret_cast<const std::uint8_t*>(name11.data()));
}

Entry long_entry(std::uint8_t order, const std::vector<std::uint16_t>& units13,
                 std::uint8_t checksum) {
    static const std::size_t offsets[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
    Entry e{};
    e[0] = order;
    e[11] = 0x0F;
    e[13] = checksum;
    for (std::size_t i = 0; i < 13; ++i) {
        e[offsets[i]] = static_cast<std::uint8_t>(units13[i]);
        e[offsets[i] + 1] = static_cast<std::uint8_t>(units13[i] >> 8);
    }
    return e;
}

std::vector<std::uint16_t> utf16(const QString& text) {
    std::vector<std::uint16_t> units;
    for (const QChar c : text) {
        units.push_back(c.unicode());
    }
    return units;
}

// The long-name entries of name as a driver writes them, last part first: end mark and
// 0xFFFF padding, sequence numbers, or the deleted mark in every one when deleted.
std::vector<Entry> long_run(const std::vector<std::uint16_t>& units, std::uint8_t checksum,
                            bool deleted) {
    const std::size_t count = (units.size() + 12) / 13;
    std::vector<Entry> out;
    for (std::size_t k = count; k >= 1; --k) {
        std::vector<std::uint16_t> part;
        for (std::size_t i = (k - 1) * 13; i < k * 13; ++i) {
            part.push_back(i < units.size() ? units[i] : (i == units.size() ? 0 : 0xFFFF));
        }
        const auto order = static_cast<std::uint8_t>(k | (k == count ? 0x40 : 0));
        out.push_back(long_entry(deleted ? kDeleted : order, part, checksum));
    }
    return out;
}

QByteArray bytes_of(const std::vector<Entry>& entries) {
    QByteArray out;
    for (const Entry& e : entries) {
        out.append(reinterpret_cast<const char*>(e.data()), 32);
    }
    return out;
}

std::vector<Entry> operator+(std::vector<Entry> a, const std::vector<Entry>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The entries of a deleted file: its run, then its short entry whose first byte is lost.
std::vector<Entry> deleted_file(const QString& long_name, const std::string& name11) {
    std::string stored = name11;
    stored[0] = static_cast<char>(kDeleted);
    return long_run(utf16(long_name), checksum_of(name11), true) +
           std::vector<Entry>{short_entry(stored, 0x20, 10, 5)};
}

}  // namespace

class TestFat32LongNames : public QObject {
    Q_OBJECT

  private slots:
    void names_data();
    void names();
    void run_at_the_directory_end();
    void live_folders_give_long_paths();
};

void TestFat32LongNames::names_data() {
    // entries: a directory's slots from its start; the last one is the short entry looked
    // at. name: the row's name; an 8.3 text with "?" is the short-name row.
    QTest::addColumn<QByteArray>("entries");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("type");

    QTest::newRow("Latin, two entries")
        << bytes_of(deleted_file("Report 2024 final.docx", "REPORT~1DOC"))
        << "Report 2024 final.docx"
        << ".docx";
    QTest::newRow("Arabic, short name of underscores")
        << bytes_of(deleted_file(QString::fromUtf8("تقرير.txt"), "_____~1 TXT"))
        << QString::fromUtf8("تقرير.txt") << ".txt";
    QTest::newRow("emoji as a surrogate pair")
        << bytes_of(deleted_file(QString::fromUtf8("😀 smile.png"), "_SMILE~1PNG"))
        << QString::fromUtf8("😀 smile.png") << ".png";
    QTest::newRow("Latin-1 first letter in code page 437")
        << bytes_of(deleted_file(QString::fromUtf8("été 2024.txt"), "\x90T2024~1TXT"))
        << QString::fromUtf8("été 2024.txt") << ".txt";
    QTest::newRow("leading dot left out of the short name")
        << bytes_of(deleted_file(".profile backup", "PROFIL~1   ")) << ".profile backup"
        << QString();
    QTest::newRow("exactly 13 units with an extension")
        << bytes_of(deleted_file("abcdefghi.txt", "ABCDEF~1TXT")) << "abcdefghi.txt"
        << ".txt";
    QTest::newRow("exactly 26 units with an extension")
        << bytes_of(deleted_file("Holiday at the beach1.jpeg", "HOLIDA~1JPE"))
        << "Holiday at the beach1.jpeg"
        << ".jpeg";
    QTest::newRow("exactly 13 units, no extension: its end may be gone")
        << bytes_of(deleted_file("Long filename", "LONGFI~1   ")) << "?ONGFI~1" << QString();

    // A newer file took the run's front slots: its short entry sits where the run's last
    // part was; the remaining part holds the name's start without an end mark.
    {
        std::vector<Entry> old = deleted_file("Report 2024 final.docx", "REPORT~1DOC");
        old[0] = short_entry("NEWFILE TXT", 0x20, 20, 1);
        QTest::newRow("front entries reused by a newer file") << bytes_of(old) << "?EPORT~1.DOC"
                                                              << ".doc";
    }
    {
        std::vector<Entry> broken = deleted_file("Report 2024 final.docx", "REPORT~1DOC");
        broken[0][0] = 0x42;
        broken[1][0] = 0x03;
        QTest::newRow("broken sequence") << bytes_of(broken) << "?EPORT~1.DOC"
                                         << ".doc";
    }
    {
        // A checksum whose one matching first byte is a lower-case letter, which no short
        // name holds.
        std::vector<Entry> e =
            long_run(utf16("report 2024 final.docx"), checksum_of("rEPORT~1DOC"), true);
        e.push_back(
            short_entry("\xE5"
                        "EPORT~1DOC",
                        0x20, 10, 5));
        QTest::newRow("checksum matches no valid first byte") << bytes_of(e) << "?EPORT~1.DOC"
                                                              << ".doc";
    }
    {
        // The checksum restores X, which is not what "Report..." becomes.
        std::vector<Entry> e =
            long_run(utf16("Report 2024 final.docx"), checksum_of("XEPORT~1DOC"), true);
        e.push_back(
            short_entry("\xE5"
                        "EPORT~1DOC",
                        0x20, 10, 5));
        QTest::newRow("first byte disagrees with the long name") << bytes_of(e) << "?EPORT~1.DOC"
                                                                 << ".doc";
    }
    {
        // Another file's run, whose short entry is gone, right in front of this one's.
        std::vector<Entry> e =
            long_run(utf16("Orphan name.txt"), checksum_of("ORPHAN~1TXT"), true) +
            std::vector<Entry>{short_entry("\xE5"
                                           "ILE    TXT",
                                           0x20, 10, 5)};
        QTest::newRow("orphan run with no short entry of its own") << bytes_of(e) << "?ILE.TXT"
                                                                   << ".txt";
    }
    {
        std::vector<Entry> e = deleted_file("Report 2024 final.docx", "REPORT~1DOC");
        e[1][1] = 0;  // the end mark in an entry that is not the name's last
        e[1][2] = 0;
        QTest::newRow("end mark before the last entry") << bytes_of(e) << "?EPORT~1.DOC"
                                                        << ".doc";
    }
    {
        std::vector<std::uint16_t> units = utf16("ab.txt");
        units.insert(units.begin(), 0xD83D);  // a high surrogate with no low one
        std::vector<Entry> e = long_run(units, checksum_of("_AB~1   TXT"), true);
        e.push_back(
            short_entry("\xE5"
                        "AB~1   TXT",
                        0x20, 10, 5));
        QTest::newRow("unpaired surrogate") << bytes_of(e) << "?AB~1.TXT"
                                            << ".txt";
    }
    QTest::newRow("slash in the long name")
        << bytes_of(deleted_file("a/b.txt", "AB~1    TXT")) << "?B~1.TXT"
        << ".txt";
    {
        // 21 entries of one checksum: more than a 255-unit name can take.
        const std::string name11 = "LONGNA~1TXT";
        std::vector<Entry> e;
        for (int i = 0; i < 21; ++i) {
            e.push_back(long_entry(kDeleted, utf16("aaaaaaaaaaaaa"), checksum_of(name11)));
        }
        e.push_back(
            short_entry("\xE5"
                        "ONGNA~1TXT",
                        0x20, 10, 5));
        QTest::newRow("more than 20 entries") << bytes_of(e) << "?ONGNA~1.TXT"
                                              << ".txt";
    }
    {
        // README.TXT took the slot of the run's far part: what is left, "notes.txt - C",
        // fills its entry exactly and its extension agrees, but NOTEST~1 is no 8.3 form of it.
        std::vector<Entry> e = deleted_file("notes.txt - Copy.txt", "NOTEST~1TXT");
        e[0] = short_entry("README  TXT", 0x20, 30, 7);
        QTest::newRow("far part taken by a newer entry") << bytes_of(e) << "?OTEST~1.TXT"
                                                         << ".txt";
    }
    {
        // The camera's IMG_1107.JPG has no run of its own; the deleted run in front of it
        // is "Photo of Mum.jpg"'s, whose checksum restores the first byte to P.
        std::vector<Entry> e =
            long_run(utf16("Photo of Mum.jpg"), checksum_of("PHOTOO~1JPG"), true);
        e.push_back(short_entry("\xE5MG_1107JPG", 0x20, 10, 5));
        QTest::newRow("another file's run in front") << bytes_of(e) << "?MG_1107.JPG"
                                                     << ".jpg";
    }
    {
        // Two deleted runs of one checksum back to back: the nearer one, filled exactly,
        // is the short entry's own.
        std::vector<Entry> e =
            long_run(utf16("Report 2024 final version.docx"), checksum_of("REPORT~1DOC"), true) +
            deleted_file("Report 99.doc", "REPORT~1DOC");
        QTest::newRow("an older run of the same checksum in front")
            << bytes_of(e) << "Report 99.doc"
            << ".doc";
    }
    QTest::newRow("basis is no prefix of the long name")
        << bytes_of(deleted_file("Holiday.txt", "HOLLY~1 TXT")) << "?OLLY~1.TXT"
        << ".txt";
    QTest::newRow("extension is not the long name's")
        << bytes_of(deleted_file("Holiday.txt", "HOLIDA~1DOC")) << "?OLIDA~1.DOC"
        << ".doc";
    QTest::newRow("Windows' hashed form")
        << bytes_of(deleted_file("Holiday at the beach.jpeg", "HO3F2A~1JPE"))
        << "Holiday at the beach.jpeg"
        << ".jpeg";
    QTest::newRow("name that fits 8.3 whole")
        << bytes_of(deleted_file("readme.txt", "README  TXT")) << "readme.txt"
        << ".txt";
    {
        // A deleted run in front of a live entry belongs to some other, deleted file.
        std::vector<Entry> e = long_run(utf16("Live name.txt"), checksum_of("LIVENA~1TXT"), true);
        e.push_back(short_entry("LIVENA~1TXT", 0x20, 10, 5));
        e.push_back(
            short_entry("\xE5"
                        "IVENA~1TXT",
                        0x20, 11, 5));
        QTest::newRow("no run right in front") << bytes_of(e) << "?IVENA~1.TXT"
                                               << ".txt";
    }
}

void TestFat32LongNames::names() {
    QFETCH(QByteArray, entries);
    QFETCH(QString, name);
    QFETCH(QString, type);
    const auto* data = reinterpret_cast<const std::uint8_t*>(entries.constData());
    const fat32::ByteView dir(data, static_cast<std::size_t>(entries.size()));
    const std::size_t last = static_cast<std::size_t>(entries.size()) - 32;
    const std::optional<std::string> found = fat32::proven_long_name(dir, last);
    if (name.startsWith('?')) {
        QVERIFY(!found);
    } else {
        QVERIFY(found);
        QCOMPARE(QString::fromStdString(*found), name);
    }

    // The whole scan, with the entries in a root of three clusters.
    CraftedVolume v;
    v.link({2, 3, 4});
    for (int i = 0; i < entries.size(); ++i) {
        v.set_u8(v.cluster_offset(2) + static_cast<std::uint64_t>(i),
                 static_cast<std::uint8_t>(entries[i]));
    }
    auto reader = v.reader();
    const auto rows = fat32::fat32_deleted_entries(reader, 0, 0);
    QVERIFY(!rows.empty());
    const fat32::RecoveryRow& row = rows.back();
    QCOMPARE(QString::fromStdString(row.name), name);
    QCOMPARE(QString::fromStdString(row.type), type);
    QCOMPARE(QString::fromStdString(row.path), "\\" + name);
    QVERIFY(row.times.modified.has_value());
    QCOMPARE(row.times.modified->year, 2024);
    QCOMPARE(row.times.modified->second, 20);
}

void TestFat32LongNames::run_at_the_directory_end() {
    // A deleted file, then a run filling the directory's last slots with nothing after it.
    CraftedVolume v;
    v.link({2, 3, 4});
    std::vector<Entry> e = deleted_file("Report 2024 final.docx", "REPORT~1DOC");
    const std::vector<Entry> tail =
        long_run(utf16("Cut off at the end.txt"), checksum_of("CUTOFF~1TXT"), true);
    auto put = [&v](std::size_t slot, const Entry& entry) {
        for (std::size_t i = 0; i < 32; ++i) {
            v.set_u8(v.cluster_offset(2) + slot * 32 + i, entry[i]);
        }
    };
    for (std::size_t i = 0; i < e.size(); ++i) {
        put(i, e[i]);
    }
    for (std::size_t i = 0; i < tail.size(); ++i) {
        put(48 - tail.size() + i, tail[i]);
    }
    auto reader = v.reader();
    const auto rows = fat32::fat32_deleted_entries(reader, 0, 0);
    QCOMPARE(rows.size(), std::size_t{1});
    QCOMPARE(QString::fromStdString(rows[0].name), QString("Report 2024 final.docx"));
    // A short entry in the directory's first slot has nothing in front of it.
    const QByteArray lone =
        bytes_of({short_entry("\xE5"
                              "ILE    TXT",
                              0x20, 10, 5)});
    const fat32::ByteView dir(reinterpret_cast<const std::uint8_t*>(lone.constData()), 32);
    QVERIFY(!fat32::proven_long_name(dir, 0));
    QVERIFY(!fat32::proven_long_name(dir, 32));
}

void TestFat32LongNames::live_folders_give_long_paths() {
    // A live folder with sequence numbers, and one whose run lacks the last-entry flag.
    CraftedVolume v;
    std::vector<Entry> root =
        long_run(utf16("My Documents 2024"), checksum_of("MYDOCU~1   "), false);
    root.push_back(short_entry("MYDOCU~1   ", 0x10, 3, 0));
    std::vector<Entry> unflagged =
        long_run(utf16("Other folder"), checksum_of("OTHERF~1   "), false);
    unflagged[0][0] = 0x01;
    root = root + unflagged;
    root.push_back(short_entry("OTHERF~1   ", 0x10, 4, 0));
    for (std::size_t s = 0; s < root.size(); ++s) {
        for (std::size_t i = 0; i < 32; ++i) {
            v.set_u8(v.cluster_offset(2) + s * 32 + i, root[s][i]);
        }
    }
    v.set_fat(3, 0x0FFFFFFF);
    v.set_fat(4, 0x0FFFFFFF);
    v.entry(3, 0, "\xE5ILE    TXT", 0x20, 10, 5);
    v.entry(4, 0, "\xE5ILE    TXT", 0x20, 11, 5);
    auto reader = v.reader();
    const auto rows = fat32::fat32_deleted_entries(reader, 0, 0);
    QCOMPARE(rows.size(), std::size_t{2});
    QCOMPARE(QString::fromStdString(rows[0].path), QString("\\My Documents 2024\\?ILE.TXT"));
    QCOMPARE(QString::fromStdString(rows[1].path), QString("\\OTHERF~1\\?ILE.TXT"));
}

QTEST_GUILESS_MAIN(TestFat32LongNames)
#include "test_fat32_long_names.moc"
