// The Files page through the main window: listing a real folder tree as the volume, the
// category filter, flat copies with their summary, box and log lines, and the destination.
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/window_harness.h"
#include "ui/classic_full.h"

using testing_support::FixtureBackend;
using testing_support::ScriptedDialogs;

namespace {

// The page widgets, found by name as a person finds them.
QProgressBar* exp_copy_progress(const ui::ClassicFull& w) {
    return testing_support::named<QProgressBar>(w, "exp_copy_progress");
}
QLabel* exp_copy_status(const ui::ClassicFull& w) {
    return testing_support::named<QLabel>(w, "exp_copy_status");
}
QLineEdit* exp_dest(const ui::ClassicFull& w) {
    return testing_support::named<QLineEdit>(w, "exp_dest");
}
QComboBox* exp_filter(const ui::ClassicFull& w) {
    return testing_support::named<QComboBox>(w, "exp_filter");
}
QTableWidget* exp_table(const ui::ClassicFull& w) {
    return testing_support::named<QTableWidget>(w, "exp_table");
}

const QString kNoVolume = QStringLiteral("لا يوجد USB قابل للقراءة.");
const QString kNothingToCopy = QStringLiteral("لا توجد ملفات للنسخ.");
// The seconds are not zero on purpose of comparison: the table shows 14:07 only, while a copied
// file must carry the full time.
const QDateTime kModified(QDate(2024, 5, 1), QTime(14, 7, 30));

// Adds the steps of a person on the Files page to the general window harness. open() must come
// first, since the other members read the window it creates.
struct Harness : testing_support::WindowHarness<> {
    // Opens the window on the Files page once the start-up refresh has run, so its status
    // text cannot land on top of what a test checks. False when the refresh never came.
    bool open(const QString& volume_root = QString()) {
        // The volume is handed to the backend before the window opens, so the start-up refresh
        // already finds it. An empty path means a computer with no volume.
        if (!volume_root.isEmpty()) {
            FixtureBackend::Volume v;
            v.root = volume_root;
            backend->add_volume(v);
        }
        WindowHarness::open();
        // The drive box gets an entry even when there is no volume, so a filled box marks the end
        // of the refresh in both cases.
        const bool refreshed =
            QTest::qWaitFor([this]() { return window->drive_combo->count() > 0; });
        window->show_page(2);
        return refreshed;
    }

    // The search is limited to the page's own tab, the same index that show_page gets, so an equal
    // label on another page cannot be pressed by mistake.
    QPushButton* button(const QString& text) const {
        return testing_support::find_button(window->tabs->widget(2), text);
    }

    // Presses a button of the page; false when the page has no such button.
    bool press(const QString& text) const {
        QPushButton* b = button(text);
        if (b == nullptr) {
            return false;
        }
        // click() runs the connected handlers before it returns. Boxes shown by the handler can be
        // checked right away, while results of a worker have to be waited for.
        b->click();
        return true;
    }

    // Log lines without their time stamp, leaving out the start-up self-check's line,
    // which lands at its own time.
    QStringList log_messages() const {
        QStringList out;
        for (const QString& message : testing_support::log_messages(*window)) {
            if (!message.startsWith(QLatin1String("UI SELF-CHECK"))) {
                out << message;
            }
        }
        return out;
    }

    // A missing cell still adds an entry, so the position in the list stays equal to the table
    // row. row_named depends on this.
    QStringList column(int c) const {
        QStringList out;
        for (int r = 0; r < exp_table(*window)->rowCount(); ++r) {
            const QTableWidgetItem* item = exp_table(*window)->item(r, c);
            out << (item ? item->text() : QStringLiteral("<none>"));
        }
        return out;
    }

    // Gives the first row of that name, or -1 when there is none. Names can repeat, because files
    // from different folders share one table.
    int row_named(const QString& name) const { return column(0).indexOf(name); }
};

// Writes a file with the given content and a fixed modification time; false on failure.
bool make_file(const QString& path, const QByteArray& content) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        return false;
    }
    QFile f(path);
    // Flushed first: a later flush of buffered data would set the time again.
    if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size() || !f.flush()) {
        return false;
    }
    // The time is set through the open file, as setFileTime requires, and after the flush, so
    // closing has nothing left to write.
    return f.setFileTime(kModified, QFileDevice::FileModificationTime);
}

QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// The marker keeps a missing file apart from an empty one in comparisons.
QString read_all(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QStringLiteral("<none>");
}

}  // namespace

// Most tests follow one path: make files in a temporary folder, open the window with that folder
// as the volume, press the search button, wait until w.workers is empty, then read the table. Copy
// tests go on from that table, set the destination field and press a copy button. The harness
// records the dialogs, so no test waits for a person. The names of buttons and messages are the
// Arabic texts on screen, and changing a text in the page means changing it here.
class TestFilesPage : public QObject {
    Q_OBJECT

  private slots:
    void page_as_built() {
        Harness h;
        QVERIFY(h.open());
        ui::ClassicFull& w = *h.window;
        QWidget* page = w.tabs->widget(2);
        for (const char* name :
             {"exp_filter", "exp_table", "exp_dest", "exp_copy_progress", "exp_copy_status"}) {
            QVERIFY2(page->findChild<QWidget*>(QString::fromLatin1(name)) != nullptr, name);
        }
        // The helper starts from the window and this lookup from the page. Getting the same widget
        // shows that the helpers used by the other tests act on this page.
        QCOMPARE(page->findChild<QComboBox*>("exp_filter"), exp_filter(w));
        QCOMPARE(page->findChild<QTableWidget*>("exp_table"), exp_table(w));

        QStringList filter;
        for (int i = 0; i < exp_filter(w)->count(); ++i) {
            filter << exp_filter(w)->itemText(i);
        }
        // The order matters as much as the texts, because the category is chosen by position;
        // category_by_position checks what each position lets through.
        QCOMPARE(filter, (QStringList{"كل الملفات", "صور", "فيديو", "مستندات", "مضغوط", "تنفيذي"}));
        QCOMPARE(exp_filter(w)->currentIndex(), 0);

        QCOMPARE(exp_table(w)->rowCount(), 0);
        QCOMPARE(exp_table(w)->columnCount(), 5);
        QStringList headers;
        for (int c = 0; c < 5; ++c) {
            headers << exp_table(w)->horizontalHeaderItem(c)->text();
            QCOMPARE(exp_table(w)->horizontalHeader()->sectionResizeMode(c), QHeaderView::Stretch);
        }
        QCOMPARE(headers, (QStringList{"الاسم", "النوع", "الحجم", "آخر تعديل", "المسار"}));
        QCOMPARE(exp_table(w)->selectionBehavior(), QAbstractItemView::SelectRows);
        QCOMPARE(exp_table(w)->selectionMode(), QAbstractItemView::ExtendedSelection);

#ifdef Q_OS_WIN
        QCOMPARE(exp_dest(w)->text(), QStringLiteral("C:\\RecoveredUSB_Current"));
#else
        QCOMPARE(exp_dest(w)->text(), native(QDir::homePath() + "/RecoveredUSB_Current"));
#endif
        QCOMPARE(exp_copy_progress(w)->minimum(), 0);
        QCOMPARE(exp_copy_progress(w)->maximum(), 100);
        QCOMPARE(exp_copy_progress(w)->value(),
                 -1);  // no value: an empty bar
        QCOMPARE(exp_copy_status(w)->text(), QString());

        QStringList groups;
        for (QGroupBox* g : page->findChildren<QGroupBox*>()) {
            groups << g->title();
        }
        QCOMPARE(groups, QStringList{"البحث والنسخ"});
        QStringList labels;
        for (QLabel* l : page->findChildren<QLabel*>()) {
            // The status label starts out empty and is checked on its own, so only the fixed
            // captions are collected.
            if (l != exp_copy_status(w)) {
                labels << l->text();
            }
        }
        labels.sort();
        QCOMPARE(labels, (QStringList{"مكان النسخ:", "نوع الملفات:"}));
        for (const char* text : {"بحث", "اختيار", "نسخ المحدد", "نسخ الكل"}) {
            QVERIFY2(h.button(QString::fromUtf8(text)) != nullptr, text);
        }
        // Together with the four labels looked up above, the count rules out any further button on
        // the page.
        QCOMPARE(page->findChildren<QPushButton*>().size(), 4);
        // The search row sits in the group; the destination row beside the field.
        QVERIFY(qobject_cast<QGroupBox*>(h.button("بحث")->parentWidget()) != nullptr);
        QVERIFY(qobject_cast<QGroupBox*>(exp_filter(w)->parentWidget()) != nullptr);
        QCOMPARE(h.button("نسخ الكل")->parentWidget(), page);
    }

    void search_without_readable_volume_data() {
        QTest::addColumn<bool>("with_volume");
        QTest::newRow("no volume") << false;
        QTest::newRow("volume folder gone") << true;
    }

    void search_without_readable_volume() {
        QFETCH(bool, with_volume);
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        Harness h;
        // The folder "stick" is never created, so the backend offers a volume whose root does not
        // exist.
        QVERIFY(h.open(with_volume ? tmp.path() + "/stick" : QString()));
        ui::ClassicFull& w = *h.window;
        // In the second row a volume is current and the search must still refuse, so having a
        // current volume is not enough.
        QCOMPARE(w.current.has_value(), with_volume);
        QVERIFY(h.press("بحث"));
        QCOMPARE(h.dialogs->texts("warning"), QStringList{kNoVolume});
        QCOMPARE(h.dialogs->shown.first().title, QStringLiteral("Zelm USB Inspector"));
        // The refusal happens before any work starts: no worker is made and the status bar keeps
        // its idle text.
        QVERIFY(w.workers.isEmpty());
        QCOMPARE(w.status_message->text(), QStringLiteral("جاهز"));
        QCOMPARE(exp_table(w)->rowCount(), 0);
    }

    void listing_fills_table() {
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        const QString root = tmp.path();
        // One file per folder, so the walk order is fixed: a folder's own files first.
        QVERIFY(make_file(root + "/notes.txt", "hello"));
        // 2048 bytes are shown as "2.0 KB", so a unit is 1024 bytes. The name column keeps the
        // capitals that the type column lowers to ".jpg".
        QVERIFY(make_file(root + "/DCIM/PHOTO.JPG", QByteArray(2048, 'p')));
        QVERIFY(make_file(root + "/DCIM/old/README", QByteArray()));

        Harness h;
        QVERIFY(h.open(root));
        ui::ClassicFull& w = *h.window;
        QVERIFY(h.press("بحث"));
        // Both checks come before the event loop runs again, while the search still counts as
        // under way.
        QCOMPARE(w.status_message->text(), QStringLiteral("جاري البحث…"));
        QCOMPARE(w.workers.size(), 1);
        // An empty worker list is the sign that the search is over and its rows can be read.
        QTRY_VERIFY(w.workers.isEmpty());

        QCOMPARE(exp_table(w)->rowCount(), 3);
        QCOMPARE(h.column(0), (QStringList{"notes.txt", "PHOTO.JPG", "README"}));
        QCOMPARE(h.column(1), (QStringList{".txt", ".jpg", "—"}));
        QCOMPARE(h.column(2), (QStringList{"5.0 B", "2.0 KB", "0.0 B"}));
        QCOMPARE(h.column(3),
                 (QStringList{"2024-05-01 14:07", "2024-05-01 14:07", "2024-05-01 14:07"}));
        QCOMPARE(h.column(4),
                 (QStringList{native(root + "/notes.txt"), native(root + "/DCIM/PHOTO.JPG"),
                              native(root + "/DCIM/old/README")}));
        QCOMPARE(w.status_message->text(), QStringLiteral("تم العثور على 3 ملف"));
        QCOMPARE(h.log_messages(), QStringList{"مستكشف USB: 3 نتيجة"});
        QVERIFY(h.dialogs->shown.isEmpty());

        // The next listing replaces every earlier row, here with fewer.
        exp_filter(w)->setCurrentIndex(1);
        QVERIFY(h.press("بحث"));
        QTRY_VERIFY(w.workers.isEmpty());
        QCOMPARE(h.column(0), QStringList{"PHOTO.JPG"});
        QCOMPARE(w.status_message->text(), QStringLiteral("تم العثور على 1 ملف"));
        QCOMPARE(h.log_messages(), (QStringList{"مستكشف USB: 3 نتيجة", "مستكشف USB: 1 نتيجة"}));

        // Nothing found is still a listing: an empty table and a zero count.
        exp_filter(w)->setCurrentIndex(4);
        QVERIFY(h.press("بحث"));
        QTRY_VERIFY(w.workers.isEmpty());
        QCOMPARE(exp_table(w)->rowCount(), 0);
        QCOMPARE(w.status_message->text(), QStringLiteral("تم العثور على 0 ملف"));
    }

    void category_by_position_data() {
        QTest::addColumn<int>("position");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("0 all files")
            << 0 << QStringList{".profile",  "README",   "clip.mp4",  "data.csv", "movie.wmv",
                                "notes.txt", "pack.zip", "photo.JPG", "run.exe"};
        QTest::newRow("1 pictures, upper-case extension") << 1 << QStringList{"photo.JPG"};
        // movie.wmv and data.csv belong to no category and turn up only under position 0.
        QTest::newRow("2 video without .wmv") << 2 << QStringList{"clip.mp4"};
        QTest::newRow("3 documents without .csv") << 3 << QStringList{"notes.txt"};
        QTest::newRow("4 archives") << 4 << QStringList{"pack.zip"};
        QTest::newRow("5 executables") << 5 << QStringList{"run.exe"};
    }

    void category_by_position() {
        QFETCH(int, position);
        QFETCH(QStringList, names);
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        for (const char* name : {"photo.JPG", "clip.mp4", "movie.wmv", "notes.txt", "data.csv",
                                 "pack.zip", "run.exe", "README", ".profile"}) {
            QVERIFY(make_file(tmp.path() + "/" + QString::fromLatin1(name), "x"));
        }
        Harness h;
        QVERIFY(h.open(tmp.path()));
        ui::ClassicFull& w = *h.window;
        exp_filter(w)->setCurrentIndex(position);
        QVERIFY(h.press("بحث"));
        QTRY_VERIFY(w.workers.isEmpty());
        // All files lie in one folder, where the system decides the order, so the names are sorted
        // before comparing.
        QStringList got = h.column(0);
        got.sort();
        QCOMPARE(got, names);
    }

    // The page asks for at most 5000 rows; the first 5000 in walk order fill the table.
    void listing_stops_at_5000_rows() {
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        const QString root = tmp.path();
        for (int i = 0; i < 5000; ++i) {
            // The files are empty, since only their number matters here. Each one is closed at the
            // end of its turn, which keeps the number of open files low.
            QFile f(root + QStringLiteral("/f%1.txt").arg(i));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        // Walked after every file of the root folder, so it is the one left out.
        QVERIFY(make_file(root + "/later/last.txt", "x"));
        Harness h;
        QVERIFY(h.open(root));
        ui::ClassicFull& w = *h.window;
        QVERIFY(h.press("بحث"));
        // The usual wait of QTRY_VERIFY is 5 seconds, which may be too short for this many files
        // on a slow machine.
        QTRY_VERIFY_WITH_TIMEOUT(w.workers.isEmpty(), 60000);
        QCOMPARE(exp_table(w)->rowCount(), 5000);
        // There are 5001 files in the tree, so the missing one shows that the limit cut the list
        // and that it was not merely exhausted.
        QVERIFY(!h.column(0).contains("last.txt"));
        QCOMPARE(w.status_message->text(), QStringLiteral("تم العثور على 5000 ملف"));
        QCOMPARE(h.log_messages(), QStringList{"مستكشف USB: 5000 نتيجة"});
    }

    // A table holding paths the user did not get from a listing: the copy reads the cells.
    void explorer_rows_read_the_path_column() {
        Harness h;
        QVERIFY(h.open());
        ui::ClassicFull& w = *h.window;
        // Row "b" has four cells and so no path. It must be skipped, not passed on as an empty
        // path.
        w.fill(exp_table(w), {{"a", ".txt", "1.0 B", "t", "/p/a"},
                              {"b", ".txt", "1.0 B", "t"},
                              {"c", ".txt", "1.0 B", "t", "/p/c"},
                              {"d", ".txt", "1.0 B", "t", "/p/d"}});
        // The argument chooses between all rows (false) and the selected ones (true). With nothing
        // selected the second form gives an empty list and does not fall back to all rows.
        QCOMPARE(w.explorer_rows(false), (QStringList{"/p/a", "/p/c", "/p/d"}));
        QCOMPARE(w.explorer_rows(true), QStringList{});
        QItemSelectionModel* selection = exp_table(w)->selectionModel();
        selection->select(exp_table(w)->model()->index(3, 0),
                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
        selection->select(exp_table(w)->model()->index(1, 0),
                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // The Rows flag widens a single cell to its whole row, so it does not matter that this
        // index is in column 2 and not in the path column.
        selection->select(exp_table(w)->model()->index(0, 2),
                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // The rows were selected in the order 3, 1, 0 and come back in table order; row 1 drops
        // out for lack of a path.
        QCOMPARE(w.explorer_rows(true), (QStringList{"/p/a", "/p/d"}));
    }

    void selected_table_rows_data() {
        QTest::addColumn<QList<QPoint>>("cells");  // (column, row)
        QTest::addColumn<QList<int>>("rows");
        QTest::newRow("none") << QList<QPoint>{} << QList<int>{};
        QTest::newRow("one cell") << QList<QPoint>{{2, 1}} << QList<int>{1};
        // The cells touch row 4 twice, row 2 twice and row 0 once, in mixed order, which must come
        // down to 0, 2, 4.
        QTest::newRow("several cells of one row, sorted distinct")
            << QList<QPoint>{{3, 4}, {0, 2}, {1, 4}, {4, 0}, {2, 2}} << QList<int>{0, 2, 4};
    }

    void selected_table_rows() {
        QFETCH(QList<QPoint>, cells);
        QFETCH(QList<int>, rows);
        QTableWidget table(5, 5);
        table.setSelectionBehavior(QAbstractItemView::SelectItems);
        table.setSelectionMode(QAbstractItemView::MultiSelection);
        for (const QPoint& cell : cells) {
            // index() takes the row first, so y goes before x. Without the Rows flag only the
            // single cell is selected, and the function has to work out the rows by itself.
            table.selectionModel()->select(table.model()->index(cell.y(), cell.x()),
                                           QItemSelectionModel::Select);
        }
        QCOMPARE(ui::EngineV220::selected_table_rows(&table), rows);
    }

    void copy_data() {
        QTest::addColumn<bool>("selected_only");
        QTest::newRow("copy all") << false;
        QTest::newRow("copy selected") << true;
    }

    // Flat copy end to end: names clash across folders, one file is already there with its
    // content, one source vanished after the listing.
    void copy() {
        QFETCH(bool, selected_only);
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        const QString root = tmp.path() + "/stick";
        const QString dest = native(tmp.path() + "/out/nested");
        // A folder's own files are walked first, so this a.txt is copied first and keeps its name;
        // the one from sub/ then has to become a_1.txt.
        QVERIFY(make_file(root + "/a.txt", "hello"));
        QVERIFY(make_file(root + "/sub/a.txt", "hello world"));
        QVERIFY(make_file(root + "/sub/deep/same.bin", "12345678"));
        QVERIFY(make_file(root + "/sub/deep/gone.txt", "x"));
        QVERIFY(make_file(root + "/sub/deep/extra.txt", "not chosen"));
        // Same name, bytes and modification time as the source, so this file counts as already
        // there and no same_1.bin may appear. Writing it also creates the destination folder.
        QVERIFY(make_file(dest + "/same.bin", "12345678"));

        Harness h;
        QVERIFY(h.open(root));
        ui::ClassicFull& w = *h.window;
        QVERIFY(h.press("بحث"));
        QTRY_VERIFY(w.workers.isEmpty());
        QCOMPARE(exp_table(w)->rowCount(), 5);
        // The row stays in the table, so the copy is asked for a file that no longer exists.
        QVERIFY(QFile::remove(root + "/sub/deep/gone.txt"));
        // extra.txt is left out on purpose: it is the file by which the two buttons differ.
        QStringList chosen = {"a.txt", "same.bin", "gone.txt"};
        if (selected_only) {
            for (const QString& name : chosen) {
                // row_named finds only the first a.txt, so the loop selects three rows and the
                // fourth is added below.
                exp_table(w)->selectionModel()->select(
                    exp_table(w)->model()->index(h.row_named(name), 1),
                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
            }
            // The second a.txt, from sub/, is the other row of that name.
            const int second = h.column(0).lastIndexOf("a.txt");
            QVERIFY(second != h.row_named("a.txt"));
            exp_table(w)->selectionModel()->select(
                exp_table(w)->model()->index(second, 4),
                QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        exp_dest(w)->setText(dest);
        QVERIFY(h.press(selected_only ? "نسخ المحدد" : "نسخ الكل"));
        // The bar goes from no value to 0 as soon as the copy starts, before any file is done.
        QCOMPARE(exp_copy_progress(w)->value(), 0);
        QCOMPARE(w.workers.size(), 1);
        QTRY_VERIFY(w.workers.isEmpty());

        // Five rows are listed. One is already there and one is gone, which leaves both a.txt
        // files, plus extra.txt when everything is copied.
        const int copied = selected_only ? 2 : 3;
        const QString summary =
            QStringLiteral("تم النسخ: %1 | موجود مسبقًا: 1 | أخطاء: 1").arg(copied);
        QCOMPARE(exp_copy_progress(w)->value(), 100);
        QCOMPARE(exp_copy_status(w)->text(), summary);

        const QStringList log = h.log_messages();
        QCOMPARE(log.size(), 3);
        // The log keeps this order: the listing, the summary of the copy, then a line for the file
        // that failed.
        QCOMPARE(log[0], QStringLiteral("مستكشف USB: 5 نتيجة"));
        QCOMPARE(log[1], summary);
        const QString gone_entry = native(root + "/sub/deep/gone.txt") + ": ";
        // The line has to go on after the path and the colon. Only the presence of a reason is
        // checked, not its wording.
        QVERIFY2(log[2].startsWith(gone_entry) && log[2].size() > gone_entry.size(),
                 qPrintable(log[2]));

        QCOMPARE(h.dialogs->shown.size(), 1);
        QCOMPARE(h.dialogs->shown[0].kind, QStringLiteral("information"));
        QCOMPARE(h.dialogs->shown[0].title,
                 selected_only ? QStringLiteral("نسخ المحدد") : QStringLiteral("نسخ كل النتائج"));
        // The box repeats the summary of the status label and names the folder exactly as it
        // stands in the field.
        QCOMPARE(h.dialogs->shown[0].text, summary + "\n\nالمجلد:\n" + dest);

        // Flat: every file directly in the folder; the clash took a free name; the file
        // already there kept its own content.
        QStringList written = QDir(dest).entryList(QDir::Files | QDir::Hidden);
        written.sort();
        QCOMPARE(written, selected_only
                              ? (QStringList{"a.txt", "a_1.txt", "same.bin"})
                              : (QStringList{"a.txt", "a_1.txt", "extra.txt", "same.bin"}));
        QCOMPARE(read_all(dest + "/a.txt"), QStringLiteral("hello"));
        QCOMPARE(read_all(dest + "/a_1.txt"), QStringLiteral("hello world"));
        QCOMPARE(read_all(dest + "/same.bin"), QStringLiteral("12345678"));
        // The copy carries the time of its source. A file merely written anew would show the time
        // of the test run.
        QCOMPARE(QFileInfo(dest + "/a_1.txt").lastModified(), kModified);
        // No folder named sub or deep may appear in the destination.
        QCOMPARE(QDir(dest).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{});
    }

    void nothing_to_copy_data() {
        QTest::addColumn<bool>("listed");
        QTest::addColumn<QString>("button");
        // The two rows reach an empty list in different ways: a filled table without a selection,
        // and a volume that was never searched.
        QTest::newRow("copy selected, no row selected") << true << QStringLiteral("نسخ المحدد");
        QTest::newRow("copy all, empty table") << false << QStringLiteral("نسخ الكل");
    }

    void nothing_to_copy() {
        QFETCH(bool, listed);
        QFETCH(QString, button);
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        const QString root = tmp.path() + "/stick";
        QVERIFY(make_file(root + "/a.txt", "a"));
        Harness h;
        QVERIFY(h.open(root));
        ui::ClassicFull& w = *h.window;
        if (listed) {
            QVERIFY(h.press("بحث"));
            QTRY_VERIFY(w.workers.isEmpty());
            QCOMPARE(exp_table(w)->rowCount(), 1);
        }
        const QString dest = native(tmp.path() + "/new/folder");
        exp_dest(w)->setText(dest);
        QVERIFY(h.press(button));
        // The folder is made before the page finds that there is nothing to copy, so it exists and
        // stays empty.
        QVERIFY(QFileInfo(dest).isDir());
        QCOMPARE(h.dialogs->texts("warning"), QStringList{kNothingToCopy});
        QVERIFY(w.workers.isEmpty());
        // -1 means the bar was never started; a copy that had begun would have set it to 0.
        QCOMPARE(exp_copy_progress(w)->value(), -1);
        QCOMPARE(exp_copy_status(w)->text(), QString());
        QCOMPARE(QDir(dest).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{});
    }

    // A stick written under another code page and holding a link to a file of this
    // computer: the odd names are copied by their own bytes, the link not at all.
    void odd_names_copied_links_not() {
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        const QString root = tmp.path() + "/stick";
        QVERIFY(make_file(root + "/plain.txt", "plain"));
        QVERIFY(make_file(tmp.path() + "/home/secret.txt", "private"));
        // The link sits on the stick under an ordinary text file's name, while its target lies
        // outside the volume's root.
        QVERIFY(QFile::link(tmp.path() + "/home/secret.txt", root + "/notes.txt"));
        // A lone 0xE9 byte is not valid UTF-8, so the path is put together from bytes and never
        // passes through a QString.
        const QByteArray folder = QFile::encodeName(root) + "/Fotos \xe9t\xe9";
        QCOMPARE(::mkdir(folder.constData(), 0755), 0);
        {
            // Qt cannot spell the name: it is written through the system.
            const int fd = ::open((folder + "/caf\xe9.jpg").constData(), O_WRONLY | O_CREAT, 0644);
            QVERIFY(fd >= 0);
            QCOMPARE(::write(fd, "jpeg", 4), ssize_t(4));
            ::close(fd);
        }
        const QString dest = native(tmp.path() + "/out");

        Harness h;
        QVERIFY(h.open(root));
        ui::ClassicFull& w = *h.window;
        QVERIFY(h.press("بحث"));
        QTRY_VERIFY(w.workers.isEmpty());
        // The three rows are plain.txt, the link and the file with the odd name, so the walk goes
        // into the odd folder as well.
        QCOMPARE(exp_table(w)->rowCount(), 3);
        // The type column says that this is a symbolic link and does not go by the .txt in its
        // name.
        QCOMPARE(exp_table(w)->item(h.row_named("notes.txt"), 1)->text(),
                 QStringLiteral("رابط رمزي"));
        exp_dest(w)->setText(dest);
        QVERIFY(h.press("نسخ الكل"));
        QTRY_VERIFY(w.workers.isEmpty());

        // The link is counted as an error and not passed over in silence; its line in the log is
        // checked next.
        QCOMPARE(exp_copy_status(w)->text(),
                 QStringLiteral("تم النسخ: 2 | موجود مسبقًا: 0 | أخطاء: 1"));
        const QStringList log = h.log_messages();
        QVERIFY2(log.last().startsWith(native(root + "/notes.txt") + ": "), qPrintable(log.last()));
        // Qt leaves out names it cannot decode, so only plain.txt is listed. The other copy is
        // looked for below by its bytes.
        QCOMPARE(QDir(dest).entryList(QDir::Files | QDir::Hidden), QStringList{"plain.txt"});
        const QByteArray odd = QFile::encodeName(dest) + "/caf\xe9.jpg";
        QCOMPARE(::access(odd.constData(), R_OK), 0);
        // QTemporaryDir cannot remove what Qt cannot spell.
        QCOMPARE(::unlink(odd.constData()), 0);
        // The file has to go before its folder, because rmdir removes only an empty one.
        QCOMPARE(::unlink((folder + "/caf\xe9.jpg").constData()), 0);
        QCOMPARE(::rmdir(folder.constData()), 0);
    }

    void destination_cannot_be_made_data() {
        QTest::addColumn<QString>("relative");  // below the temp folder; "" for an empty text
        QTest::addColumn<QString>("reason");
        // Here a parent in the path is a file, and in the next row the destination itself is one.
        // The system reports these as different errors, and its text has to reach the user
        // unchanged.
        QTest::newRow("a file where a parent folder should be")
            << QStringLiteral("blocker/sub") << QStringLiteral("Not a directory");
        QTest::newRow("a file of that name")
            << QStringLiteral("blocker") << QStringLiteral("File exists");
        // An empty field gets a message of the page's own, since there is no path for the system
        // to refuse.
        QTest::newRow("empty text") << QString() << QStringLiteral("لم يُكتب اسم المجلد.");
    }

    // The folder cannot be made: the reason is shown, no copy starts, the page keeps the
    // previous copy's result.
    void destination_cannot_be_made() {
        QFETCH(QString, relative);
        QFETCH(QString, reason);
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        const QString root = tmp.path() + "/stick";
        QVERIFY(make_file(root + "/a.txt", "a"));
        QVERIFY(make_file(tmp.path() + "/blocker", "file, not folder"));
        Harness h;
        QVERIFY(h.open(root));
        ui::ClassicFull& w = *h.window;
        QVERIFY(h.press("بحث"));
        QTRY_VERIFY(w.workers.isEmpty());
        // A first copy that succeeds leaves the bar at 100 and a summary in the label. Only then
        // can the test tell that the failed attempt left both alone.
        exp_dest(w)->setText(native(tmp.path() + "/first"));
        QVERIFY(h.press("نسخ الكل"));
        QTRY_VERIFY(w.workers.isEmpty());
        const QString first_summary = QStringLiteral("تم النسخ: 1 | موجود مسبقًا: 0 | أخطاء: 0");
        QCOMPARE(exp_copy_status(w)->text(), first_summary);
        // The first copy showed its own box, which would spoil the count of one below.
        h.dialogs->shown.clear();
        const QStringList log_before = h.log_messages();

        // An empty text must stay empty. Joined to the temporary folder it would name that folder,
        // which exists, and the copy would go ahead.
        const QString dest = relative.isEmpty() ? QString() : native(tmp.path() + "/" + relative);
        exp_dest(w)->setText(dest);
        QVERIFY(h.press("نسخ الكل"));
        // Checked without waiting: the refusal has to come while the button is being handled,
        // before a worker is made.
        QVERIFY(w.workers.isEmpty());
        QCOMPARE(h.dialogs->shown.size(), 1);
        QCOMPARE(h.dialogs->shown[0].kind, QStringLiteral("warning"));
        QCOMPARE(h.dialogs->shown[0].text,
                 QStringLiteral("تعذر إنشاء المجلد: ") + dest + "\n" + reason);
        QCOMPARE(exp_copy_progress(w)->value(), 100);
        QCOMPARE(exp_copy_status(w)->text(), first_summary);
        QCOMPARE(exp_table(w)->rowCount(), 1);
        // The failed attempt is reported in the box only and adds nothing to the log.
        QCOMPARE(h.log_messages(), log_before);
        // The file in the way must not be replaced by a folder.
        QVERIFY(QFileInfo(tmp.path() + "/blocker").isFile());
    }

    void choose_destination_data() {
        QTest::addColumn<bool>("answered");
        QTest::newRow("folder picked") << true;
        QTest::newRow("cancelled") << false;
    }

    void choose_destination() {
        QFETCH(bool, answered);
        Harness h;
        QVERIFY(h.open());
        ui::ClassicFull& w = *h.window;
        exp_dest(w)->setText(QStringLiteral("/start/here"));
        // With no answer in the queue the scripted dialog behaves as if it had been cancelled, and
        // the field must keep its text.
        if (answered) {
            h.dialogs->folder_answers.enqueue(QStringLiteral("/picked/folder"));
        }
        QVERIFY(h.press("اختيار"));
        QCOMPARE(h.dialogs->shown.size(), 1);
        QCOMPARE(h.dialogs->shown[0].kind, QStringLiteral("folder"));
        QCOMPARE(h.dialogs->shown[0].title, QStringLiteral("مكان نسخ الملفات"));
        // The dialog is offered the folder now in the field as its starting point.
        QCOMPARE(h.dialogs->shown[0].text, QStringLiteral("/start/here"));
        QCOMPARE(exp_dest(w)->text(),
                 answered ? QStringLiteral("/picked/folder") : QStringLiteral("/start/here"));
    }
};

// This main creates a QApplication, which the widgets need.
QTEST_MAIN(TestFilesPage)
#include "test_files_page.moc"
