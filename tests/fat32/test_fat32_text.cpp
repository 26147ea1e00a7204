// Names, types and the metadata text of deleted entries.
#include <QtTest>

#include <stdexcept>
#include <string>

#include "fat32/byte_view.h"
#include "fat32/cp437.h"
#include "fat32/fat_meta.h"
#include "fat32/short_name.h"
#include "fat32/tsv_field.h"

namespace {

// These tests feed fixed rows to the FAT32 text helpers and compare exact results: code page 437
// bytes, 8.3 names and their types, the metadata line of a deleted file, and escaping for TSV
// fields. Each _data slot fills a table that the slot of the same base name reads row by row. The
// metadata and escaping tests run in both directions, so writer and parser have to agree. The
// helper here pads an 11-byte name with zeros to a full 32-byte directory entry, because the name
// decoder takes a view of the whole entry.
std::string name_of(const QByteArray& name11) {
    QByteArray entry = name11;
    entry.resize(32, '\0');
    return fat32::short_name(
        fat32::ByteView(reinterpret_cast<const std::uint8_t*>(entry.constData()), 32));
}

}  // namespace

// Qt Test finds the private slots through the meta-object and pairs X with X_data by name, so
// renaming one of a pair means renaming the other.
class TestFat32Text : public QObject {
    Q_OBJECT

  private slots:
    void cp437_high_bytes_data();
    void cp437_high_bytes();
    void short_name_and_type_data();
    void short_name_and_type();
    void meta_text_round_trip();
    void meta_parse_data();
    void meta_parse();
    void tsv_field_escapes_data();
    void tsv_field_escapes();
    void tsv_field_refusals_data();
    void tsv_field_refusals();
};

void TestFat32Text::cp437_high_bytes_data() {
    // The column name and type must match the QFETCH in the test slot; a mismatch shows up at run
    // time, not when compiling.
    QTest::addColumn<int>("byte");
    QTest::addColumn<uint>("code_point");
    QTest::newRow("C cedilla") << 0x80 << 0x00C7u;
    QTest::newRow("sharp s") << 0xE1 << 0x00DFu;
    QTest::newRow("pound") << 0x9C << 0x00A3u;
    QTest::newRow("peseta") << 0x9E << 0x20A7u;
    QTest::newRow("light shade") << 0xB0 << 0x2591u;
    QTest::newRow("capital sigma") << 0xE4 << 0x03A3u;
    QTest::newRow("no-break space") << 0xFF << 0x00A0u;
    QTest::newRow("ASCII") << 0x41 << 0x41u;
}

void TestFat32Text::cp437_high_bytes() {
    QFETCH(int, byte);
    QFETCH(uint, code_point);
    const auto b = static_cast<std::uint8_t>(byte);
    QCOMPARE(static_cast<uint>(fat32::cp437_code_point(b)), code_point);
    // The expected code point is read as one char32_t, so this checks the UTF-8 encoding as well
    // as the table: 0x80 gives U+00C7, which has to come back from the bytes C3 87.
    QCOMPARE(QString::fromStdString(fat32::cp437_to_utf8(&b, 1)),
             QString::fromUcs4(reinterpret_cast<const char32_t*>(&code_point), 1));
}

void TestFat32Text::short_name_and_type_data() {
    QTest::addColumn<QByteArray>("name11");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("type");
    // A first byte of 0xE5 marks a deleted entry and has overwritten the real first letter, hence
    // the question mark. Names are eight bytes plus a three-byte extension, both padded with
    // spaces and stored without the dot.
    QTest::newRow("deleted FILE.TXT") << QByteArray("\xE5ILE    TXT") << "?ILE.TXT"
                                      << ".txt";
    QTest::newRow("no extension") << QByteArray("\xE5OEXT      ") << "?OEXT"
                                  << "";
    QTest::newRow("live name keeps first byte") << QByteArray("FILE    TXT") << "FILE.TXT"
                                                << ".txt";
    // A name that really starts with 0xE5, sigma in code page 437, is stored with 0x05 so that it
    // does not look deleted. The literal is split because A, B and C are hex digits and would be
    // taken into the \x escape.
    QTest::newRow("0x05 stands for sigma") << QByteArray(
                                                  "\x05"
                                                  "ABC    TXT")
                                           << QString::fromUtf8("σABC.TXT") << ".txt";
    QTest::newRow("0x05 only as the first byte") << QByteArray(
                                                        "A\x05"
                                                        "BC    TXT")
                                                 << QString::fromUtf8(
                                                        "A\x05"
                                                        "BC.TXT")
                                                 << ".txt";
    QTest::newRow("high bytes decode as code page 437")
        << QByteArray("\xE5\x80\xE1\x9C    TXT") << "?Çß£.TXT"
        << ".txt";
    // Byte 0xFF decodes to U+00A0 and counts as padding at the end of both parts: AB plus five
    // such bytes fills the eight-byte name, and TX plus one fills the extension.
    QTest::newRow("no-break space padding is stripped") << QByteArray(
                                                               "\xE5"
                                                               "AB\xFF\xFF\xFF\xFF\xFFTX\xFF")
                                                        << "?AB.TX"
                                                        << ".tx";
    // The three extension bytes are É, Ä and Ç. The name keeps its capitals while the type is
    // lower-cased, which has to work on characters beyond ASCII.
    QTest::newRow("non-ASCII extension is lower-cased")
        << QByteArray("\xE5X      \x90\x8E\x80") << "?X.ÉÄÇ"
        << ".éäç";
    QTest::newRow("one-letter extension") << QByteArray("\xE5       C  ") << "?.C"
                                          << ".c";
    // The one dot is the first character, so it belongs to the name and the type is empty.
    QTest::newRow("leading dot is no extension") << QByteArray(".PROFILE   ") << ".PROFILE"
                                                 << "";
    QTest::newRow("last dot counts") << QByteArray("\xE5.B     C  ") << "?.B.C"
                                     << ".c";
    // Trailing padding goes, but spaces between letters are part of the name and of the type.
    QTest::newRow("inner spaces stay") << QByteArray("\xE5 B C   T X") << "? B C.T X"
                                       << ".t x";
}

void TestFat32Text::short_name_and_type() {
    QFETCH(QByteArray, name11);
    QFETCH(QString, name);
    QFETCH(QString, type);
    // The type is taken from the decoded UTF-8 name, not from the raw entry, so an error in
    // decoding can fail both comparisons.
    const std::string got = name_of(name11);
    QCOMPARE(QString::fromStdString(got), name);
    QCOMPARE(QString::fromStdString(fat32::file_type(got)), type);
}

void TestFat32Text::meta_text_round_trip() {
    const std::string text = fat32::fat_meta_text(1, 1048576, 5, 100, {512, 8, 32, 2, 100});
    QCOMPARE(QString::fromStdString(text),
             "FAT32 metadata|disk=1|offset=1048576|cluster=5|size=100|bps=512|spc=8|reserved=32|"
             "nfats=2|spf=100");
    const auto meta = fat32::parse_fat_meta(text);
    QVERIFY(meta.has_value());
    const std::map<std::string, std::int64_t> want = {
        {"disk", 1}, {"offset", 1048576}, {"cluster", 5}, {"size", 100}, {"bps", 512},
        {"spc", 8},  {"reserved", 32},    {"nfats", 2},   {"spf", 100}};
    // Comparing the whole map also catches a missing key or one too many, which looking up single
    // keys would not.
    QVERIFY(meta->values == want);
    QCOMPARE(meta->at("offset"), std::int64_t{1048576});
    // Largest values the fields can hold survive the trip.
    const auto big = fat32::parse_fat_meta(fat32::fat_meta_text(
        -1, 0x7FFFFFFFFFFFFFFFull, 0xFFFFFFFFu, 0xFFFFFFFFu, {4096, 255, 65535, 255, 0xFFFFFFFFu}));
    // Values are signed 64-bit: -1 keeps its sign, the offset is the largest such number, and the
    // cluster 0xFFFFFFFF must come back as 4294967295 rather than wrap to -1.
    QCOMPARE(big->at("disk"), std::int64_t{-1});
    QCOMPARE(big->at("offset"), std::int64_t{0x7FFFFFFFFFFFFFFF});
    QCOMPARE(big->at("cluster"), std::int64_t{0xFFFFFFFF});
}

void TestFat32Text::meta_parse_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("is_meta");
    // The test looks only at whether this is empty; the word itself is not compared with the
    // exception's message.
    QTest::addColumn<QString>("error");  // non-empty: parsing throws
    QTest::addColumn<QString>("key");
    QTest::addColumn<qlonglong>("value");
    QTest::newRow("Windows source") << "Windows" << false << ""
                                    << "" << 0ll;
    QTest::newRow("prefix without bar") << "FAT32 metadata" << false << ""
                                        << "" << 0ll;
    QTest::newRow("later key replaces") << "FAT32 metadata|size=1|size=2" << true << ""
                                        << "size" << 2ll;
    // The final bar leaves an empty piece, which has no equals sign either and is passed over like
    // junk.
    QTest::newRow("pieces without = are ignored") << "FAT32 metadata|junk|cluster=9|" << true << ""
                                                  << "cluster" << 9ll;
    // The split at the first equals sign gives key a and value "=5", which is not an integer.
    QTest::newRow("value after first =") << "FAT32 metadata|a==5" << true << "invalid"
                                         << "" << 0ll;
    QTest::newRow("not an integer") << "FAT32 metadata|size=12x" << true << "invalid"
                                    << "" << 0ll;
    QTest::newRow("empty value") << "FAT32 metadata|size=" << true << "invalid"
                                 << "" << 0ll;
    // This is 2^63, one more than the largest signed 64-bit value, so it must be refused rather
    // than wrapped or clamped.
    QTest::newRow("beyond 64 bits")
        << "FAT32 metadata|offset=9223372036854775808" << true << "invalid"
        << "" << 0ll;
    QTest::newRow("negative") << "FAT32 metadata|disk=-3" << true << ""
                              << "disk" << -3ll;
    QTest::newRow("unknown keys carried") << "FAT32 metadata|extra=4" << true << ""
                                          << "extra" << 4ll;
}

void TestFat32Text::meta_parse() {
    QFETCH(QString, text);
    QFETCH(bool, is_meta);
    QFETCH(QString, error);
    QFETCH(QString, key);
    QFETCH(qlonglong, value);
    if (!error.isEmpty()) {
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, fat32::parse_fat_meta(text.toStdString()));
        // A row that throws has no result to inspect, so its is_meta, key and value columns go
        // unused.
        return;
    }
    const auto meta = fat32::parse_fat_meta(text.toStdString());
    QCOMPARE(meta.has_value(), is_meta);
    if (!key.isEmpty()) {
        QCOMPARE(meta->at(key.toStdString()), value);
        // No row uses this key, so the lookup must throw instead of returning a default such as 0.
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, meta->at("nothing"));
    }
}

void TestFat32Text::tsv_field_escapes_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("field");
    QTest::newRow("plain") << QByteArray("?ILE.TXT") << QByteArray("?ILE.TXT");
    QTest::newRow("path separators")
        << QByteArray("\\DCIM\\?MG.JPG") << QByteArray("\\\\DCIM\\\\?MG.JPG");
    QTest::newRow("TAB, LF, CR") << QByteArray("a\tb\nc\rd") << QByteArray("a\\tb\\nc\\rd");
    QTest::newRow("ESC and DEL") << QByteArray("\x1b[0m\x7f") << QByteArray("\\x1b[0m\\x7f");
    // The length is given because a QByteArray built from a plain C string would end at the NUL.
    QTest::newRow("NUL") << QByteArray("a\0b", 3) << QByteArray("a\\x00b");
    QTest::newRow("UTF-8 kept") << QByteArray("σ—ß") << QByteArray("σ—ß");
    // U+009B and U+0085 are control characters that UTF-8 writes as C2 plus a second byte; both
    // bytes are escaped. The literal is split so that the digits of 31m do not join the hex
    // escape.
    QTest::newRow("C1 CSI and NEL") << QByteArray(
                                           "a\xc2\x9b"
                                           "31m\xc2\x85")
                                    << QByteArray("a\\xc2\\x9b31m\\xc2\\x85");
    // U+00A0 also starts with C2 but lies just past the control range U+0080 to U+009F, so a test
    // on the first byte alone would be wrong.
    QTest::newRow("U+00A0 kept") << QByteArray("a\xc2\xa0") << QByteArray("a\xc2\xa0");
    // The text is a backslash and a t, two characters. Doubling the backslash keeps it from coming
    // back as a TAB.
    QTest::newRow("escape look-alike") << QByteArray("\\t") << QByteArray("\\\\t");
    // With no byte after the C2 there is no pair to judge, so it stays as it is.
    QTest::newRow("lone C2 at the end") << QByteArray("a\xc2") << QByteArray("a\xc2");
    QTest::newRow("controls side by side") << QByteArray("\t\t\\") << QByteArray("\\t\\t\\\\");
}

void TestFat32Text::tsv_field_escapes() {
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, field);
    const std::string escaped = fat32::escape_tsv_field(text.toStdString());
    QCOMPARE(QByteArray::fromStdString(escaped), field);
    // Undoing the escape must give the very bytes that went in, including NUL and incomplete
    // UTF-8.
    const auto back = fat32::unescape_tsv_field(escaped);
    QVERIFY(back.has_value());
    QCOMPARE(QByteArray::fromStdString(*back), text);
}

void TestFat32Text::tsv_field_refusals_data() {
    QTest::addColumn<QByteArray>("field");
    QTest::newRow("lone backslash at the end") << QByteArray("abc\\");
    QTest::newRow("unknown letter") << QByteArray("\\q");
    // A hex escape needs exactly two digits, and here the field ends after one.
    QTest::newRow("one hex digit") << QByteArray("\\x1");
    QTest::newRow("not hex") << QByteArray("\\xzz");
}

void TestFat32Text::tsv_field_refusals() {
    QFETCH(QByteArray, field);
    // A malformed field yields no value at all, not the part decoded so far.
    QVERIFY(!fat32::unescape_tsv_field(field.toStdString()).has_value());
}

QTEST_GUILESS_MAIN(TestFat32Text)
#include "test_fat32_text.moc"
