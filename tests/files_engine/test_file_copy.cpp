// The flat copy: same name and content skipped, free names otherwise (within 255 bytes), nothing
// ever replaced (links and concurrent copies included), time stamps kept, failures recorded per
// file with no partial file left, and the destination folder with the system's reason.
#include <QtTest>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <atomic>
#include <cerrno>
#include <thread>

#include "engine/file_copy.h"
#include "platform/error.h"
#include "tree_fixture.h"

using files_test::read_file;
using files_test::write_file;

namespace {

// Runs either copier behind one result type, so each test body can check both with the same
// assertions. The portable side copies one file per call and reports by return value or exception;
// the loop here turns that into counts and error texts. A failure is caught inside the loop, so
// the paths after it are still tried.
engine::CopyResult run_copy(bool portable, const QStringList& paths, const QString& dest) {
    if (!portable) {
        return engine::copy_files(paths, dest);
    }
    engine::CopyResult result;
    for (const QString& path : paths) {
        try {
            if (engine::copy_one_file_portable(path, dest) == engine::CopyOutcome::Copied) {
                ++result.copied;
            } else {
                ++result.skipped;
            }
        } catch (const platform::Error& e) {
            // The "path: reason" shape has to match what copy_files records, because failing_files
            // compares both copiers with the same expected text.
            result.errors << path + QStringLiteral(": ") + e.text();
        }
    }
    return result;
}

// The column name and type must match the QFETCH(bool, portable) in each test that uses these
// rows.
void add_copier_rows() {
    QTest::addColumn<bool>("portable");
    QTest::newRow("native") << false;
    QTest::newRow("portable") << true;
}

// "name=content" for a file, "name/" for a folder, "name@" for a dangling link,
// "name>content" for a link to a file with that content outside the folder.
void make_entries(const QString& folder, const QStringList& entries) {
    QVERIFY(QDir().mkpath(folder));
    for (const QString& entry : entries) {
        // The checks run in a fixed order: '>' first, then a trailing '/' or '@', then '='. File
        // content in an entry therefore must not contain '>' or end in '/' or '@'; "a.txt=x/"
        // would be taken as a folder.
        const qsizetype arrow = entry.indexOf(QLatin1Char('>'));
        if (arrow > 0) {
            // The target is a sibling of the folder, not a member: for ".../dest" and
            // "a.txt>hello" it is ".../dest.a.txt". That keeps it out of what describe() lists.
            const QString outside = folder + QStringLiteral(".") + entry.left(arrow);
            write_file(outside, entry.mid(arrow + 1).toUtf8());
            QVERIFY(QFile::link(outside, folder + QLatin1Char('/') + entry.left(arrow)));
        } else if (entry.endsWith(QLatin1Char('/'))) {
            QVERIFY(QDir(folder).mkdir(entry.chopped(1)));
        } else if (entry.endsWith(QLatin1Char('@'))) {
            QVERIFY(QFile::link(folder + QStringLiteral("/nowhere"),
                                folder + QLatin1Char('/') + entry.chopped(1)));
        } else {
            // The split is at the first '=', so content may hold more of them, and "e.txt=" makes
            // an empty file.
            const qsizetype eq = entry.indexOf(QLatin1Char('='));
            write_file(folder + QLatin1Char('/') + entry.left(eq), entry.mid(eq + 1).toUtf8());
        }
    }
}

// Turns a folder back into the notation of make_entries, so that the state before and after can be
// written alike. Links come back as "name@" whether or not they dangle; their target's content is
// not read.
QStringList describe(const QString& folder) {
    QStringList entries;
    for (const QString& name : files_test::folder_entries(folder)) {
        const QFileInfo info(folder + QLatin1Char('/') + name);
        // The link check must come first, because isDir() follows links and would report a link to
        // a folder as a folder.
        if (info.isSymLink()) {
            entries << name + QLatin1Char('@');
        } else if (info.isDir()) {
            entries << name + QLatin1Char('/');
        } else {
            entries << name + QLatin1Char('=') + QString::fromUtf8(read_file(info.filePath()));
        }
    }
    // Expected lists have to be in this order, which goes by character code: '.' and '=' come
    // before '_', so "a.txt=..." precedes "a_1.txt=..." and "README=xx" precedes "README_1=1".
    entries.sort();
    return entries;
}

// Repeatable pseudo-random bytes: the same size and seed give the same content, while a block
// copied to the wrong offset shows up as a difference, which constant filler would hide.
QByteArray pattern(qsizetype size, unsigned seed) {
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 x = seed * 2654435761u + 1;
    for (qsizetype i = 0; i < size; ++i) {
        // Unsigned arithmetic wraps modulo 2^32 by definition, so overflow is intended here. The
        // top byte is used because the low bits of such a generator repeat after short periods.
        x = x * 1664525u + 1013904223u;
        bytes[i] = char(x >> 24);
    }
    return bytes;
}

struct timespec at(time_t seconds, long nanoseconds) {
    struct timespec t;
    t.tv_sec = seconds;
    t.tv_nsec = nanoseconds;
    return t;
}

// Files may grow only to limit bytes while it lives; the signal is ignored so that the
// write fails with EFBIG instead of ending the test.
class FileSizeLimit {
  public:
    // The signal is ignored before the limit drops, so there is no moment in which an oversized
    // write could end the process. Both settings belong to the whole process, not to one thread or
    // file, so the object should live just as long as the copy under test.
    explicit FileSizeLimit(rlim_t limit) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = signal(SIGXFSZ, SIG_IGN);
        struct rlimit lowered = saved_;
        // Lowering the soft limit alone leaves the hard limit as it was, and an unprivileged
        // process may raise the soft limit back up to the hard one. A lowered hard limit could not
        // be undone.
        lowered.rlim_cur = limit;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit() {
        // Undone in reverse order: the limit goes up while the signal is still ignored, then the
        // old handler returns.
        setrlimit(RLIMIT_FSIZE, &saved_);
        signal(SIGXFSZ, previous_);
    }

  private:
    struct rlimit saved_;
    void (*previous_)(int);
};

}  // namespace

// Qt Test pairs each slot with the slot of the same name ending in _data and runs it once per row.
// Every test but destination_folder has a portable column, so its checks apply to both copiers.
// Each run builds its own temporary folder, so rows do not depend on one another.
class FileCopyTest : public QObject {
    Q_OBJECT
  private slots:
    void copy_rules_data();
    void copy_rules();
    void content_of_large_files_data() { add_copier_rows(); }
    void content_of_large_files();
    void time_stamps_kept_data() { add_copier_rows(); }
    void time_stamps_kept();
    void copies_started_together_data() { add_copier_rows(); }
    void copies_started_together();
    void failing_files_data();
    void failing_files();
    void failed_write_leaves_no_file_data() { add_copier_rows(); }
    void failed_write_leaves_no_file();
    void destination_folder_data();
    void destination_folder();
};

void FileCopyTest::copy_rules_data() {
    QTest::addColumn<bool>("portable");
    QTest::addColumn<QStringList>("sources");  // "folder/name=content", copied in this order
    QTest::addColumn<QStringList>("present");  // what the destination holds before
    QTest::addColumn<int>("copied");
    QTest::addColumn<int>("skipped");
    QTest::addColumn<QStringList>("after");  // what it holds after, sorted
    for (const bool portable : {false, true}) {
        const char* kind = portable ? "portable" : "native";
        // Streams the portable column itself, so each row below supplies the remaining five values
        // in column order: sources, present, copied, skipped, after.
        auto row = [&](const char* name) -> QTestData& {
            return QTest::addRow("%s: %s", kind, name) << portable;
        };
        row("new") << QStringList{"s/a.txt=hello"} << QStringList{} << 1 << 0
                   << QStringList{"a.txt=hello"};
        row("same content skipped") << QStringList{"s/a.txt=hello"} << QStringList{"a.txt=hello"}
                                    << 0 << 1 << QStringList{"a.txt=hello"};
        row("same size, other content gets _1")
            << QStringList{"s/a.txt=hello"} << QStringList{"a.txt=HELLO"} << 1 << 0
            << QStringList{"a.txt=HELLO", "a_1.txt=hello"};
        // Equal sizes and an equal beginning: the difference is found only if the comparison reads
        // through to the last byte.
        row("same size, last byte differs")
            << QStringList{"s/a.txt=hello"} << QStringList{"a.txt=hellO"} << 1 << 0
            << QStringList{"a.txt=hellO", "a_1.txt=hello"};
        // The link resolves to a file with the very same content, yet the source is copied and not
        // skipped. A copier that compared through the link would report 0 copied and 1 skipped.
        row("link to the same content is not a file there")
            << QStringList{"s/a.txt=hello"} << QStringList{"a.txt>hello"} << 1 << 0
            << QStringList{"a.txt@", "a_1.txt=hello"};
        row("other size gets _1") << QStringList{"s/a.txt=hello"} << QStringList{"a.txt=hi"} << 1
                                  << 0 << QStringList{"a.txt=hi", "a_1.txt=hello"};
        row("_1 taken too gets _2")
            << QStringList{"s/a.txt=hello"} << QStringList{"a.txt=hi", "a_1.txt=HELLO"} << 1 << 0
            << QStringList{"a.txt=hi", "a_1.txt=HELLO", "a_2.txt=hello"};
        row("folder of that name") << QStringList{"s/a.txt=hello"} << QStringList{"a.txt/"} << 1
                                   << 0 << QStringList{"a.txt/", "a_1.txt=hello"};
        row("dangling link is not written through")
            << QStringList{"s/a.txt=hello"} << QStringList{"a.txt@"} << 1 << 0
            << QStringList{"a.txt@", "a_1.txt=hello"};
        row("two a.txt of the same size")
            << QStringList{"one/a.txt=hello", "two/a.txt=HELLO"} << QStringList{} << 2 << 0
            << QStringList{"a.txt=hello", "a_1.txt=HELLO"};
        // The second source is compared with the copy that the first one has just made, hence one
        // copied and one skipped within a single run.
        row("two identical a.txt") << QStringList{"one/a.txt=hello", "two/a.txt=hello"}
                                   << QStringList{} << 1 << 1 << QStringList{"a.txt=hello"};
        // p.jpg and p_2.jpg are taken, so the first source gets p_1, the second passes over p_2 to
        // p_3, and the rest follow as p_4 to p_6. The first source and the existing p.jpg are both
        // one byte long, so there the content decides.
        row("many of one name") << QStringList{"1/p.jpg=1", "2/p.jpg=22", "3/p.jpg=333",
                                               "4/p.jpg=4444", "5/p.jpg=55555"}
                                << QStringList{"p.jpg=x", "p_2.jpg=x"} << 5 << 0
                                << QStringList{"p.jpg=x",      "p_1.jpg=1",   "p_2.jpg=x",
                                               "p_3.jpg=22",   "p_4.jpg=333", "p_5.jpg=4444",
                                               "p_6.jpg=55555"};
        // 250 + 4 bytes is 254, which fits, but adding "_1" makes 256. Cutting one byte from the
        // stem gives 249 + 2 + 4 = 255.
        const QString long_stem(250, QLatin1Char('x'));
        row("numbered name kept within 255 bytes")
            << QStringList{"s/" + long_stem + ".txt=hello"} << QStringList{long_stem + ".txt=hi"}
            << 1 << 0 << QStringList{long_stem.left(249) + "_1.txt=hello", long_stem + ".txt=hi"};
        // 125 characters are 250 bytes, so the numbered name would again be 256 bytes. One byte
        // too many costs a whole two-byte character here: 124 characters give 248 + 2 + 4 = 254,
        // since half a character would not be valid UTF-8.
        const QString wide_stem(125, QChar(0xE9));  // two bytes each in UTF-8
        row("shortened between characters")
            << QStringList{"s/" + wide_stem + ".txt=hello"} << QStringList{wide_stem + ".txt=hi"}
            << 1 << 0 << QStringList{wide_stem.left(124) + "_1.txt=hello", wide_stem + ".txt=hi"};
        row("two a.txt of other sizes")
            << QStringList{"one/a.txt=hello", "two/a.txt=hi"} << QStringList{} << 2 << 0
            << QStringList{"a.txt=hello", "a_1.txt=hi"};
        // The number goes before the last extension only, so archive.tar.gz becomes
        // archive.tar_1.gz. A leading dot does not start an extension: .profile is treated like
        // README and gets its number at the end.
        row("names without plain extensions")
            << QStringList{"s/README=1", "s/archive.tar.gz=22", "s/.profile=333"}
            << QStringList{"README=xx", "archive.tar.gz=x", ".profile=x"} << 3 << 0
            << QStringList{".profile=x", ".profile_1=333",   "README=xx",
                           "README_1=1", "archive.tar.gz=x", "archive.tar_1.gz=22"};
        row("three files, one there")
            << QStringList{"s/a.txt=aa", "s/b.txt=bbb", "s/c.txt=c"} << QStringList{"b.txt=bbb"}
            << 2 << 1 << QStringList{"a.txt=aa", "b.txt=bbb", "c.txt=c"};
        row("empty file") << QStringList{"s/e.txt="} << QStringList{} << 1 << 0
                          << QStringList{"e.txt="};
        row("empty file there") << QStringList{"s/e.txt="} << QStringList{"e.txt="} << 0 << 1
                                << QStringList{"e.txt="};
    }
}

void FileCopyTest::copy_rules() {
    QFETCH(bool, portable);
    QFETCH(QStringList, sources);
    QFETCH(QStringList, present);
    QFETCH(int, copied);
    QFETCH(int, skipped);
    QFETCH(QStringList, after);
    QTemporaryDir scratch;
    const QString dest = scratch.filePath(QStringLiteral("dest"));
    make_entries(dest, present);
    QStringList paths;
    for (const QString& source : sources) {
        // The part before '=' keeps its folder, so "one/a.txt" and "two/a.txt" become separate
        // sources that compete for one name in the flat destination.
        const qsizetype eq = source.indexOf(QLatin1Char('='));
        paths << scratch.filePath(QStringLiteral("src/") + source.left(eq));
        write_file(paths.last(), source.mid(eq + 1).toUtf8());
    }

    const engine::CopyResult result = run_copy(portable, paths, dest);
    QCOMPARE(result.errors, QStringList());
    QCOMPARE(result.copied, copied);
    QCOMPARE(result.skipped, skipped);
    QCOMPARE(describe(dest), after);
}

void FileCopyTest::content_of_large_files() {
    QFETCH(bool, portable);
    QTemporaryDir scratch;
    // The sizes are 5242897 and 1048575 bytes. Both are odd, so no even block size divides them
    // and a copy made in blocks has to handle a short last one.
    const QByteArray big = pattern((5 << 20) + 17, 1);
    const QByteArray odd = pattern((1 << 20) - 1, 2);
    write_file(scratch.filePath(QStringLiteral("src/big.bin")), big);
    write_file(scratch.filePath(QStringLiteral("src/odd.bin")), odd);
    const QString dest = scratch.filePath(QStringLiteral("dest"));
    QVERIFY(QDir().mkpath(dest));
    const engine::CopyResult result = run_copy(portable,
                                               {scratch.filePath(QStringLiteral("src/big.bin")),
                                                scratch.filePath(QStringLiteral("src/odd.bin"))},
                                               dest);
    QCOMPARE(result.errors, QStringList());
    QCOMPARE(result.copied, 2);
    QVERIFY(read_file(dest + QStringLiteral("/big.bin")) == big);
    QVERIFY(read_file(dest + QStringLiteral("/odd.bin")) == odd);
}

void FileCopyTest::time_stamps_kept() {
    QFETCH(bool, portable);
    QTemporaryDir scratch;
    const QString source = scratch.filePath(QStringLiteral("src/photo.jpg"));
    write_file(source, pattern(300000, 3));
    // The access time is later than the modification time and old, so reading the file
    // moves it (relatime): the copy must take the times before it reads.
    const struct timespec times[2] = {at(1262304000, 987654321),  // 2010-01-01 access
                                      at(981173106, 123456789)};  // 2001-02-03 modification
    QCOMPARE(utimensat(AT_FDCWD, QFile::encodeName(source).constData(), times, 0), 0);
    const QString dest = scratch.filePath(QStringLiteral("dest"));
    QVERIFY(QDir().mkpath(dest));

    QCOMPARE(run_copy(portable, {source}, dest).copied, 1);
    struct stat st;
    QCOMPARE(stat(QFile::encodeName(dest + QStringLiteral("/photo.jpg")).constData(), &st), 0);
    QCOMPARE(st.st_mtim.tv_sec, times[1].tv_sec);
    QCOMPARE(st.st_atim.tv_sec, times[0].tv_sec);
    // Qt's own calls keep milliseconds, the system calls every digit.
    const long unit = portable ? 1000000 : 1;
    QCOMPARE(st.st_mtim.tv_nsec / unit, times[1].tv_nsec / unit);
    QCOMPARE(st.st_atim.tv_nsec / unit, times[0].tv_nsec / unit);
}

// Two threads copy same-named files into one folder, twenty times over with a fresh destination
// each round. Which thread gets the plain name is left open; what must hold is that each content
// lands exactly once and that the file already there keeps its own.
void FileCopyTest::copies_started_together() {
    QFETCH(bool, portable);
    constexpr int kFiles = 30;
    QTemporaryDir scratch;
    // Two selections with the same names and different sizes, so no copy may skip.
    QStringList first;
    QStringList second;
    QList<QByteArray> contents;
    for (int i = 0; i < kFiles; ++i) {
        const QString name = QStringLiteral("f%1.txt").arg(i, 2, 10, QLatin1Char('0'));
        // Lengths run from 10 to 39 for one selection and from 100 to 129 for the other, so no two
        // source files are alike and a lost or doubled copy changes the sorted list.
        contents << QByteArray("A").repeated(10 + i) << QByteArray("B").repeated(100 + i);
        first << scratch.filePath(QStringLiteral("one/") + name);
        second << scratch.filePath(QStringLiteral("two/") + name);
        // The loop has just appended two entries, so the last but one belongs to the first
        // selection and the last to the second.
        write_file(first.last(), contents[contents.size() - 2]);
        write_file(second.last(), contents.last());
    }
    const QByteArray original("was here first");
    contents << original;
    // Sorted because the landed names depend on thread timing. The contents, 30 + 30 + 1 = 61 of
    // them, do not.
    std::sort(contents.begin(), contents.end());

    for (int round = 0; round < 20; ++round) {
        const QString dest = scratch.filePath(QStringLiteral("dest%1").arg(round));
        QVERIFY(QDir().mkpath(dest));
        // Both selections contain an f07.txt too, so in every round two copies must find other
        // names while this file stays untouched.
        write_file(dest + QStringLiteral("/f07.txt"), original);

        std::atomic<int> ready{0};
        engine::CopyResult results[2];
        auto copy = [&](int which) {
            ready.fetch_add(1);
            // Each thread announces itself and spins until the other has done so, which makes the
            // two copies overlap instead of running one after the other.
            while (ready.load() < 2) {
            }
            // Each thread writes its own array element and the main thread reads them after the
            // joins, so no lock is needed.
            results[which] = run_copy(portable, which == 0 ? first : second, dest);
        };
        std::thread a(copy, 0);
        std::thread b(copy, 1);
        // Both joins come before the first check, because a failing QCOMPARE returns from the
        // function, and destroying a thread that is still joinable ends the program.
        a.join();
        b.join();

        QCOMPARE(results[0].errors, QStringList());
        QCOMPARE(results[1].errors, QStringList());
        QCOMPARE(results[0].copied + results[1].copied, 2 * kFiles);
        QList<QByteArray> landed;
        for (const QString& name : files_test::folder_entries(dest)) {
            landed << read_file(dest + QLatin1Char('/') + name);
        }
        std::sort(landed.begin(), landed.end());
        QCOMPARE(landed, contents);
        QCOMPARE(read_file(dest + QStringLiteral("/f07.txt")), original);
    }
}

// Reasons ending in ": " are followed by further detail, while the one for a file that is not
// regular is the complete text. failing_files relies on that difference.
void FileCopyTest::failing_files_data() {
    QTest::addColumn<bool>("portable");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("reason");  // how the error text begins
    for (const bool portable : {false, true}) {
        const char* kind = portable ? "portable" : "native";
        QTest::addRow("%s: removed after listing", kind)
            << portable << "removed" << QStringLiteral("تعذر فتح الملف: ");
        QTest::addRow("%s: a folder", kind)
            << portable << "folder" << QStringLiteral("ليس ملفًا عاديًا");
        QTest::addRow("%s: a named pipe", kind)
            << portable << "pipe" << QStringLiteral("ليس ملفًا عاديًا");
        QTest::addRow("%s: no destination folder", kind)
            << portable << "no destination" << QStringLiteral("تعذر إنشاء الملف: ");
    }
}

void FileCopyTest::failing_files() {
    QFETCH(bool, portable);
    QFETCH(QString, failure);
    QFETCH(QString, reason);
    QTemporaryDir scratch;
    QString dest = scratch.filePath(QStringLiteral("dest"));
    QVERIFY(QDir().mkpath(dest));
    const QString bad = scratch.filePath(QStringLiteral("src/bad.txt"));
    // The bad file stands between two good ones, which shows that a failure neither stops the
    // batch nor spoils what was copied before it.
    const QStringList paths{scratch.filePath(QStringLiteral("src/good1.txt")), bad,
                            scratch.filePath(QStringLiteral("src/good2.txt"))};
    write_file(paths[0], "one");
    write_file(paths[2], "two");
    if (failure == QLatin1String("removed")) {
        write_file(bad, "listed, then gone");
        QVERIFY(QFile::remove(bad));
    } else if (failure == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(bad));
    } else if (failure == QLatin1String("pipe")) {
        // Nothing opens this pipe for writing, so a plain blocking open for reading would wait
        // without end. The copier has to refuse it without getting stuck.
        QCOMPARE(mkfifo(QFile::encodeName(bad).constData(), 0600), 0);
    } else {
        write_file(bad, "fine");
        // The source is fine here and the destination alone is missing, so all three files fail
        // and not just the middle one.
        dest = scratch.filePath(QStringLiteral("missing"));
    }

    const engine::CopyResult result = run_copy(portable, paths, dest);
    const bool all_fail = failure == QLatin1String("no destination");
    QCOMPARE(result.copied, all_fail ? 0 : 2);
    QCOMPARE(result.skipped, 0);
    QCOMPARE(result.errors.size(), all_fail ? 3 : 1);
    // Errors keep the order of the paths: the bad file is entry 1 when all three fail and entry 0
    // when it fails alone.
    const QString entry = result.errors[all_fail ? 1 : 0];
    QVERIFY2(entry.startsWith(bad + QStringLiteral(": ") + reason), qPrintable(entry));
    // The text must go on after the expected beginning, so a missing system reason is caught. The
    // text for a file that is not regular is exempt because nothing follows it.
    QVERIFY2(entry.size() > (bad + QStringLiteral(": ") + reason).size() ||
                 reason == QStringLiteral("ليس ملفًا عاديًا"),
             qPrintable(entry));
    if (!all_fail) {
        QCOMPARE(describe(dest), (QStringList{"good1.txt=one", "good2.txt=two"}));
    } else {
        // Copying must not create the missing folder as a side effect.
        QVERIFY(!QFileInfo::exists(dest));
    }
}

void FileCopyTest::failed_write_leaves_no_file() {
    QFETCH(bool, portable);
    QTemporaryDir scratch;
    const QString source = scratch.filePath(QStringLiteral("src/big.bin"));
    write_file(source, pattern(1 << 20, 4));
    const QString dest = scratch.filePath(QStringLiteral("dest"));
    QVERIFY(QDir().mkpath(dest));
    // The name is already taken by other content, so the failing copy is written to big_1.bin and
    // cleaning up must leave big.bin alone.
    make_entries(dest, {"big.bin=smaller"});

    engine::CopyResult result;
    {
        // 64 KiB against a 1 MiB source: the write fails after part of the content could already
        // have been written, which is the case where a partial file might remain.
        const FileSizeLimit limit(64 * 1024);
        result = run_copy(portable, {source}, dest);
    }
    QCOMPARE(result.copied, 0);
    QCOMPARE(result.errors.size(), 1);
    QVERIFY2(result.errors[0].startsWith(source + QStringLiteral(": تعذر الكتابة في الملف: ") +
                                         dest + QStringLiteral("/big_1.bin: ")),
             qPrintable(result.errors[0]));
    QCOMPARE(describe(dest), QStringList{"big.bin=smaller"});
}

void FileCopyTest::destination_folder_data() {
    QTest::addColumn<QString>("dest");  // under the scratch folder; "<empty>" for no text
    // Positive values are errno codes. A file as the last part of the path gives EEXIST, while a
    // file that would have to be passed through gives ENOTDIR.
    QTest::addColumn<int>("error");     // 0: created; -1: the empty-text reason
    QTest::newRow("new, nested") << "a/b/c" << 0;
    QTest::newRow("trailing separator") << "a/b/" << 0;
    QTest::newRow("already there") << "there" << 0;
    QTest::newRow("a file of that name") << "file.txt" << EEXIST;
    QTest::newRow("a file on the way") << "file.txt/sub/deeper" << ENOTDIR;
    QTest::newRow("no text") << "<empty>" << -1;
}

void FileCopyTest::destination_folder() {
    QFETCH(QString, dest);
    QFETCH(int, error);
    QTemporaryDir scratch;
    QVERIFY(QDir().mkpath(scratch.filePath(QStringLiteral("there"))));
    write_file(scratch.filePath(QStringLiteral("file.txt")), "in the way");
    // The marker becomes a null string and is not joined to the scratch path, which would name an
    // existing folder instead of no folder.
    const QString path = dest == QLatin1String("<empty>") ? QString() : scratch.filePath(dest);

    QString text;
    try {
        engine::make_destination_folder(path);
    } catch (const platform::Error& e) {
        text = e.text();
    }
    if (error == 0) {
        QCOMPARE(text, QString());
        QVERIFY(QFileInfo(path).isDir());
        return;
    }
    // The system's own text for the errno value is computed here and not spelled out, so the check
    // does not depend on its wording.
    const QString reason =
        error < 0 ? QStringLiteral("لم يُكتب اسم المجلد.") : qt_error_string(error);
    QCOMPARE(text, QStringLiteral("تعذر إنشاء المجلد: ") + path + QLatin1Char('\n') + reason);
    // Reached only by the failing rows: the file that stood in the way must still be a file
    // afterwards.
    QVERIFY(QFileInfo(scratch.filePath(QStringLiteral("file.txt"))).isFile());
}

// The guiless main creates no GUI application, so the test runs without a display. The .moc file
// is included because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(FileCopyTest)
#include "test_file_copy.moc"
