// The Recovery page end to end in the window, over the fixture machine: a real FAT32 image
// as USB disk 1 and a folder with its live files as the mounted volume.
#include <QtTest/qtestspontaneevent.h>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QWheelEvent>
#include <QtTest>
#include <memory>

#include "engine/size_text.h"
#include "engine/worker.h"
#include "fat32/contiguous_restore.h"
#include "tests/recovery_page/counting_backend.h"
#include "tests/recovery_page/recovery_volume.h"
#include "tests/support/mtools_volume.h"
#include "tests/support/page_widgets.h"
#include "tests/support/window_harness.h"

using namespace testing_support::page_widgets;

using testing_support::FixtureBackend;
using testing_support::ScriptedDialogs;

using Rows = QList<QStringList>;
using Files = QMap<QString, QByteArray>;  // file name -> SHA-256 (hex) of its content
// Makes the two aliases usable as column types, which addColumn and QFETCH need in copy_cases.
Q_DECLARE_METATYPE(Rows)
Q_DECLARE_METATYPE(Files)

#define WAIT_FOR_WORKERS(w) QTRY_VERIFY_WITH_TIMEOUT((w).workers.isEmpty(), 30000)

namespace {

// The state text in column 0 of a deleted row. The searches are checked against it, and
// deleted_row puts it into rows made by hand, so the copy sees the same text as after a real
// search.
const QString kDeletedState = QStringLiteral("محذوف — مرشح");
const QString kRefused = QStringLiteral("تم إيقاف القراءة الخام: القرص لم يجتز حماية USB/System.");
const QString kNoAdmin = QStringLiteral(
    "البحث السريع عن المحذوف يحتاج تشغيل Zelm بصلاحية المسؤول للوصول إلى بيانات نظام الملفات.");
// The quick search shows this note on the page and also repeats it within its log line, so both
// checks share the constant.
const QString kFat32Note =
    QStringLiteral("تم البحث مباشرة في إدخالات FAT32 المحذوفة قبل PhotoRec.");
// The copy's dialog shows this note after the summary and a blank line, even when some or all of
// the rows failed.
const QString kCopyNote = QStringLiteral(
    "ملاحظة: الاسترجاع السريع لمحذوف FAT32 يفترض أن بيانات الملف ما زالت متجاورة؛ افتح الملف "
    "وتحقق من سلامته. للملفات المهمة أو المتضررة استخدم TestDisk/PhotoRec.");

// Uses a backend that counts raw opens, which lets search_failures check that a refused disk was
// not opened at all.
struct Harness : testing_support::WindowHarness<CountingBackend> {
    // Describes the image as disk 1, with the folder of live files as its mounted root. The disk
    // number and the offset come back in the source cell, as in disk=1|offset=0, so the expected
    // texts depend on them.
    FixtureBackend::Volume volume(const RecoveryVolume& v) const {
        FixtureBackend::Volume usb;
        usb.root = v.mirror();
        usb.disk_number = 1;
        usb.offset = v.partition_offset();
        return usb;
    }
};

QPushButton* button(QWidget& w, const QString& text) {
    return testing_support::find_button(&w, text);
}

// Copies the cell texts row by row, hidden rows included. A cell without an item reads as an empty
// string, so rows filled with fewer cells can be read without touching a null pointer.
Rows table_rows(const QTableWidget* table) {
    Rows rows;
    for (int r = 0; r < table->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < table->columnCount(); ++c) {
            const QTableWidgetItem* item = table->item(r, c);
            cells << (item ? item->text() : QString());
        }
        rows << cells;
    }
    return rows;
}

// The log's messages, without their time stamps.
using testing_support::log_messages;

// Adds each row through the selection model. In extended selection mode selectRow would replace
// the previous choice, and only the last row would stay selected. The Rows flag widens the one
// index to its whole row.
void select_rows(QTableWidget* table, const QList<int>& rows) {
    table->clearSelection();
    for (int r : rows) {
        table->selectionModel()->select(table->model()->index(r, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

// The log line that names the index starts with this text, followed by the file's path in native
// form.
const QString kIndexLine = QStringLiteral("فهرس الاسترجاع: ");

// Also matches numbered indexes such as restore-index_1.tsv, which a copy uses when the plain name
// is taken.
bool is_index(const QString& name) {
    return name.startsWith("restore-index") && name.endsWith(".tsv");
}

// The files restored or copied into folder; the copy's own index is read by its own tests.
Files folder_files(const QString& folder) {
    // The map sorts by file name, so callers can compare keys() with an alphabetical list. Hidden
    // files are listed too, so a leftover with a leading dot would be noticed. Subfolders are not
    // entered.
    Files files;
    for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden)) {
        if (is_index(info.fileName())) {
            continue;
        }
        files.insert(info.fileName(), RecoveryVolume::file_sha256(info.filePath()));
    }
    return files;
}

// Replaces one value in a source text, whose parts are joined by a bar. With key size and value 0,
// the part size=10000 becomes size=0 and the rest stays as it was. The key is matched together
// with its equals sign, so a longer key with the same beginning is not touched. A key that is
// absent changes nothing.
QString with_value(const QString& source, const QString& key, const QString& value) {
    QStringList parts = source.split(QLatin1Char('|'));
    for (QString& part : parts) {
        if (part.startsWith(key + QLatin1Char('='))) {
            part = key + QLatin1Char('=') + value;
        }
    }
    return parts.join(QLatin1Char('|'));
}

// Drops the whole part, key and value, so that a copy meets a source with that key missing and not
// merely empty.
QString without_key(const QString& source, const QString& key) {
    QStringList parts = source.split(QLatin1Char('|'));
    parts.erase(
        std::remove_if(parts.begin(), parts.end(),
                       [&key](const QString& p) { return p.startsWith(key + QLatin1Char('=')); }),
        parts.end());
    return parts.join(QLatin1Char('|'));
}

// Builds the expected Arabic summary. A file that needs checking is counted among the restored
// ones as well, so the five numbers can add up to more than the number of rows: five files with
// one cut short give 0, 5, 0, 1, 0.
QString summary(int copied, int restored, int skipped, int checking, int errors) {
    return QStringLiteral(
               "موجود تم نسخه: %1 | محذوف تم استرجاعه: %2 | موجود مسبقًا: %3 | يحتاج "
               "تحقق: %4 | أخطاء: %5")
        .arg(copied)
        .arg(restored)
        .arg(skipped)
        .arg(checking)
        .arg(errors);
}

}  // namespace

// One image and its folder of live files serve the whole class. The tests read from them and write
// to temporary folders of their own, so each test finds the same volume.
class TestRecoveryPage : public QObject {
    Q_OBJECT

    std::unique_ptr<RecoveryVolume> usb_;

    // A deleted row as the quick search shows it.
    QStringList deleted_row(const QString& name, const QString& source = QString()) const {
        // A null source means that the volume's real source for this name is used, while an empty
        // but non-null string is kept. That difference lets copy_cases ask for a row with an
        // emptied source cell. Type, size and path stay blank, and such rows still restore, since
        // the copy takes what it needs from the source.
        return {kDeletedState, name,
                QString(),     QString(),
                QString(),     source.isNull() ? usb_->deleted_source.value(name) : source};
    }
    QStringList existing_row(const QString& name) const {
        // A name that is not among the live files gets a path inside the mirror folder. For
        // GONE.TXT this gives a well-formed row whose file does not exist.
        const QString path = usb_->live_paths.value(name, usb_->mirror() + "/" + name);
        return {QStringLiteral("موجود"),  name, QString(), QString(), path,
                QStringLiteral("Windows")};
    }
    QByteArray sha_of(const QString& scanned) const {
        // Takes the name as the search shows it, with the question mark, and not the name on disk.
        // An unknown name would give the hash of empty content.
        return RecoveryVolume::sha256(usb_->deleted_content.value(scanned));
    }

  private slots:
    void initTestCase() {
        try {
            usb_ = std::make_unique<RecoveryVolume>();
        } catch (const std::exception& e) {
            // A skip here skips the whole class, with the exception's text as the reason.
            QSKIP(e.what());
        }
        // Fixes the scan order that the later tests count on: the file in DOCS comes first, then
        // the files of the root.
        QCOMPARE(usb_->deleted_paths, (QStringList{"\\DOCS\\?LD.JPG", "\\?ILE.TXT", "\\?IC.JPG",
                                                   "\\?OEXT", "\\?AST.DOC"}));
    }

    // Checks the page before anything has run: widgets, sizes, texts and the order of the groups.
    // The indexes and columns confirmed here are the ones the other tests use as plain numbers.
    void page_as_built() {
        Harness h;
        ui::ClassicFull& w = h.open();
        // Tab 3 holds the Recovery page inside a scroll area. The cast gives null if the tabs are
        // reordered, and the next check stops the test before the pointer is used.
        auto* scroll = qobject_cast<QScrollArea*>(w.tabs->widget(3));
        QVERIFY(scroll);
        QVERIFY(scroll->widgetResizable());
        QCOMPARE(scroll->frameShape(), QFrame::NoFrame);

        // The object names have to lead to the same widgets that the accessors give to the other
        // tests.
        QCOMPARE(w.findChild<QComboBox*>("rec_type"), rec_type(w));
        QCOMPARE(w.findChild<QLineEdit*>("rec_dest"), rec_dest(w));
        QCOMPARE(w.findChild<QLabel*>("quick_scan_note"), quick_scan_note(w));
        QCOMPARE(w.findChild<QProgressBar*>("rec_progress"), rec_progress(w));
        QCOMPARE(w.findChild<QLabel*>("rec_action_status"), rec_action_status(w));
        QCOMPARE(w.findChild<QTableWidget*>("rec_table"), rec_table(w));

        QStringList types;
        for (int i = 0; i < rec_type(w)->count(); ++i) {
            types << rec_type(w)->itemText(i);
        }
        // The data rows of the search tests choose a category by its position in this list: 1
        // pictures, 2 video, 3 documents, 4 audio, 5 archives.
        QCOMPARE(types, (QStringList{"الكل", "صور", "فيديو", "مستندات", "صوت", "مضغوط"}));
        QCOMPARE(rec_type(w)->currentIndex(), 0);
        QCOMPARE(rec_type(w)->maximumWidth(), 110);
        QCOMPARE(rec_dest(w)->text(),
                 QDir::toNativeSeparators(QDir::homePath() + "/RecoveredUSB_Deleted"));
        QCOMPARE(rec_progress(w)->minimum(), 0);
        QCOMPARE(rec_progress(w)->maximum(), 100);
        // A progress bar that has not been given a value stands one below its minimum, so -1 means
        // idle. Later tests use it to tell that no operation has moved the bar.
        QCOMPARE(rec_progress(w)->value(), -1);
        QCOMPARE(rec_progress(w)->maximumHeight(), 20);
        QVERIFY(quick_scan_note(w)->text().isEmpty() && quick_scan_note(w)->wordWrap());
        QVERIFY(rec_action_status(w)->text().isEmpty() && rec_action_status(w)->wordWrap());

        QCOMPARE(rec_table(w)->rowCount(), 0);
        QStringList headers;
        for (int c = 0; c < rec_table(w)->columnCount(); ++c) {
            headers << rec_table(w)->horizontalHeaderItem(c)->text();
        }
        // This fixes the column numbers used throughout the tests: 0 state, 1 name, 2 type, 3
        // size, 4 path, 5 source.
        QCOMPARE(headers, (QStringList{"الحالة", "الاسم", "النوع", "الحجم", "المسار", "المصدر"}));
        QCOMPARE(rec_table(w)->selectionBehavior(), QAbstractItemView::SelectRows);
        QCOMPARE(rec_table(w)->selectionMode(), QAbstractItemView::ExtendedSelection);
        QVERIFY(rec_table(w)->minimumHeight() >= 190);
        QCOMPARE(rec_table(w)->horizontalHeader()->sectionResizeMode(0), QHeaderView::Stretch);

        QPushButton* choose = button(w, "اختيار");
        // The style sheet may widen a button's bounds once it is polished; what is laid out
        // keeps the page's sizes.
        QVERIFY(choose && choose->size() == QSize(74, 28) && choose->minimumWidth() == 74 &&
                choose->maximumWidth() == 74);
        // The text is passed as the failure message, so a failing run tells which button of the
        // loop was missing or had the wrong size.
        for (const char* text : {"عرض الموجود", "بحث سريع عن المحذوف", "بحث شامل"}) {
            QPushButton* b = button(w, text);
            QVERIFY2(b && b->height() == 28 && b->maximumWidth() == 190, text);
        }
        for (const char* text : {"نسخ / استرجاع المحدد", "نسخ / استرجاع الكل"}) {
            QPushButton* b = button(w, text);
            QVERIFY2(b && b->height() == 28 && b->maximumWidth() == 180, text);
        }
        for (const char* text : {"تشغيل TestDisk", "تشغيل PhotoRec"}) {
            QPushButton* b = button(w, text);
            QVERIFY2(b && b->height() == 28, text);
        }
        // Stop waits for a copy; the folders are kept only when asked. Both follow the language.
        QCOMPARE(w.findChild<QPushButton*>("rec_copy_stop"), rec_copy_stop(w));
        QCOMPARE(w.findChild<QCheckBox*>("rec_keep_folders"), rec_keep_folders(w));
        QVERIFY(!rec_copy_stop(w)->isEnabled() && rec_copy_stop(w)->height() == 28);
        QVERIFY(!rec_keep_folders(w)->isChecked());
        QCOMPARE(rec_copy_stop(w)->text(), QStringLiteral("إيقاف"));
        QCOMPARE(rec_keep_folders(w)->text(), QStringLiteral("الحفاظ على بنية المجلدات"));
        // Switches to English and back, because a text could change on the first switch and not
        // return on the second.
        w.toggle_language();
        QCOMPARE(rec_copy_stop(w)->text(), QStringLiteral("Stop"));
        QCOMPARE(rec_keep_folders(w)->text(), QStringLiteral("Keep the folder structure"));
        w.toggle_language();
        QCOMPARE(rec_keep_folders(w)->text(), QStringLiteral("الحفاظ على بنية المجلدات"));
        // The titles are collected in the order of the child widgets, so the comparison below
        // checks the arrangement of the groups as well as their presence.
        QStringList groups;
        for (QGroupBox* g : scroll->widget()->findChildren<QGroupBox*>()) {
            groups << g->title();
        }
        // The disk image group follows the built-in searches.
        QCOMPARE(groups, (QStringList{"البحث والاسترجاع", "المستوى 1 - البحث السريع", "صورة القرص",
                                      "أدوات الاسترجاع", "إرشادات PhotoRec"}));

        const QString guide = QStringLiteral(
            "<b>الأنواع:</b> صور: jpg, png, heic, tif &nbsp;&nbsp; | &nbsp;&nbsp; فيديو: mp4, mov "
            "&nbsp;&nbsp; | &nbsp;&nbsp; مستندات: pdf, doc, docx, xls, xlsx, txt &nbsp;&nbsp; | "
            "&nbsp;&nbsp; مضغوط: zip, 7z, rar<br><b>الخطوات:</b> File Formats → Reset → اختر "
            "الأنواع → OK → اختر القسم → FAT/NTFS/HFS+/ReiserFS/... → Whole → Browse إلى قرص آخر "
            "→ Search.<br><b>مهم:</b> لا تحفظ الملفات المسترجعة على نفس USB المصدر.");
        // The guide is found by its full text among all the labels. It counts only when it is also
        // rich text with word wrap, since the tags would otherwise be shown literally or the long
        // line would not break.
        bool guide_found = false;
        for (QLabel* label : scroll->widget()->findChildren<QLabel*>()) {
            if (label->text() == guide) {
                guide_found = label->textFormat() == Qt::RichText && label->wordWrap();
            }
        }
        QVERIFY(guide_found);
    }

    // A click may either show a dialog or start a program, depending on whether the tool is found.
    // The test accepts both and fails only when nothing happens, which is what an unconnected
    // button would do.
    void outside_tool_buttons_are_connected() {
        Harness h;
        ui::ClassicFull& w = h.open();
        for (const char* text : {"تشغيل TestDisk", "تشغيل PhotoRec"}) {
            // Taken anew for each button, so that the effect of the first click cannot count for
            // the second.
            const int before = h.dialogs->shown.size() + h.backend->started.size();
            button(w, text)->click();
            QVERIFY2(h.dialogs->shown.size() + h.backend->started.size() > before, text);
        }
    }

    // One folder answer is queued for two clicks. The first click takes it; the second finds the
    // queue empty, which stands for a cancelled dialog and must leave the path alone.
    void choose_recovery() {
        Harness h;
        ui::ClassicFull& w = h.open();
        rec_dest(w)->setText("/start/here");
        h.dialogs->folder_answers.enqueue(QStringLiteral("/picked/folder"));
        button(w, "اختيار")->click();
        QCOMPARE(rec_dest(w)->text(), QDir::toNativeSeparators("/picked/folder"));
        QCOMPARE(h.dialogs->shown.last().kind, QStringLiteral("folder"));
        QCOMPARE(h.dialogs->shown.last().title, QStringLiteral("مجلد الاسترجاع"));
        // The dialog has to open at the path already in the field and not at a fixed folder.
        QCOMPARE(h.dialogs->shown.last().text, QStringLiteral("/start/here"));
        button(w, "اختيار")->click();  // cancelled
        QCOMPARE(rec_dest(w)->text(), QDir::toNativeSeparators("/picked/folder"));
    }

    // The names are listed alphabetically because the test sorts what it found. README has no
    // extension and therefore appears only under all types, and no live file is an archive, so
    // that category gives an empty list.
    void existing_listing_data() {
        QTest::addColumn<int>("category");
        QTest::addColumn<bool>("english");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("all") << 0 << false << QStringList{"KEEP.TXT",   "PHOTO.JPG", "README",
                                                          "REPORT.PDF", "SONG.MP3",  "TUNE.FLAC"};
        QTest::newRow("pictures") << 1 << false << QStringList{"PHOTO.JPG"};
        QTest::newRow("documents") << 3 << false << QStringList{"KEEP.TXT", "REPORT.PDF"};
        QTest::newRow("audio") << 4 << false << QStringList{"SONG.MP3", "TUNE.FLAC"};
        QTest::newRow("audio in English") << 4 << true << QStringList{"SONG.MP3", "TUNE.FLAC"};
        QTest::newRow("archives: none") << 5 << false << QStringList{};
    }

    void existing_listing() {
        QFETCH(int, category);
        QFETCH(bool, english);
        QFETCH(QStringList, names);
        Harness h;
        h.backend->add_volume(h.volume(*usb_), usb_->image());
        ui::ClassicFull& w = h.open();
        // The window chooses its volume after opening, while the event loop runs. A click before
        // that would be handled as if no drive were selected.
        QTRY_VERIFY(w.current.has_value());
        if (english) {
            w.toggle_language();
        }
        rec_type(w)->setCurrentIndex(category);
        // A marker text: listing the existing files must not touch the note left by an earlier
        // search.
        quick_scan_note(w)->setText("earlier note");

        QPushButton* show = button(w, "عرض الموجود");
        QVERIFY(show);
        if (english) {
            QCOMPARE(w.ui_lang, QStringLiteral("en"));
        }
        show->click();
        WAIT_FOR_WORKERS(w);

        const Rows rows = table_rows(rec_table(w));
        QStringList got;
        for (const QStringList& row : rows) {
            got << row[1];
            // The expected size, type and path are read from the real file of that name, so no
            // sizes have to be kept in the test.
            const QFileInfo file(usb_->live_paths.value(row[1]));
            QCOMPARE(row[0], QStringLiteral("موجود"));
            // The type is the extension in lower case with its dot, so PHOTO.JPG gives .jpg. A
            // name without a dot shows a dash.
            QCOMPARE(row[2],
                     row[1].contains('.') ? "." + file.suffix().toLower() : QStringLiteral("—"));
            QCOMPARE(row[3], engine::fmt_size(file.size()));
            // Both paths are resolved before the comparison, so a temporary folder reached through
            // a link or written with other separators still matches.
            QCOMPARE(QFileInfo(row[4]).canonicalFilePath(), file.canonicalFilePath());
            QCOMPARE(row[5], QStringLiteral("Windows"));
        }
        // The order in which the folder is listed is not part of what is checked, so the names are
        // sorted first.
        got.sort();
        QCOMPARE(got, names);
        QCOMPARE(w.status_message->text(), "الملفات الموجودة: " + QString::number(names.size()));
        QCOMPARE(log_messages(w).last(),
                 "Existing recovery view: " + QString::number(names.size()));
        QCOMPARE(quick_scan_note(w)->text(), QStringLiteral("earlier note"));
        QCOMPARE(rec_progress(w)->maximum(), 100);
        QCOMPARE(rec_progress(w)->value(), 100);
        QVERIFY(h.dialogs->shown.isEmpty());
    }

    // The category does not narrow the quick search.
    void quick_search() {
        Harness h;
        h.backend->add_volume(h.volume(*usb_), usb_->image());
        ui::ClassicFull& w = h.open();
        QTRY_VERIFY(w.current.has_value());
        // Pictures are chosen, yet all five deleted files are expected below, text and untyped
        // ones included.
        rec_type(w)->setCurrentIndex(1);

        button(w, "بحث سريع عن المحذوف")->click();
        // A range of 0 to 0 makes a progress bar show a busy state. It is read right after the
        // click, before the event loop can deliver the end of the search and restore the range to
        // 100.
        QCOMPARE(rec_progress(w)->maximum(), 0);  // busy while it runs
        WAIT_FOR_WORKERS(w);

        struct Expected {
            const char* name;
            const char* type;
            int size;
            const char* path;
        };
        // The five files in scan order with the sizes they had before deletion. The size of
        // ?AST.DOC is the full 20000 bytes, although the disk ends before all of it can be read.
        const QList<Expected> expected = {{"?LD.JPG", ".jpg", 4500, "\\DOCS\\?LD.JPG"},
                                          {"?ILE.TXT", ".txt", 10000, "\\?ILE.TXT"},
                                          {"?IC.JPG", ".jpg", 5000, "\\?IC.JPG"},
                                          {"?OEXT", "—", 2000, "\\?OEXT"},
                                          {"?AST.DOC", ".doc", 20000, "\\?AST.DOC"}};
        Rows want;
        for (const Expected& e : expected) {
            want << QStringList{kDeletedState,
                                e.name,
                                QString::fromUtf8(e.type),
                                engine::fmt_size(e.size),
                                e.path,
                                usb_->deleted_source.value(e.name)};
        }
        QCOMPARE(table_rows(rec_table(w)), want);
        // The offset is 0 because this image has no partition table in front of the volume.
        // volume_behind_partition_offset covers the other case.
        QVERIFY(want[1][5].startsWith("FAT32 metadata|disk=1|offset=0|cluster="));
        QCOMPARE(quick_scan_note(w)->text(), kFat32Note);
        QCOMPARE(w.status_message->text(), QStringLiteral("البحث السريع: 5 سجل محذوف مرشح"));
        QCOMPARE(log_messages(w).last(),
                 "Quick deleted scan: 5 rows; " + kFat32Note +
                     QStringLiteral(" | سليم: 5 | مكتوب فوقه جزئيًا: 0 | مكتوب فوقه: 0"));
        // Nothing was written after the deletions, so every row is intact.
        for (int r = 0; r < rec_table(w)->rowCount(); ++r) {
            QCOMPARE(rec_table(w)->item(r, 1)->toolTip(), QStringLiteral("سليم"));
            QCOMPARE(rec_table(w)->item(r, 0)->background().color(), QColor(0xE3, 0xF4, 0xE3));
        }
        QCOMPARE(rec_progress(w)->maximum(), 100);
        QCOMPARE(rec_progress(w)->value(), 100);
        QVERIFY(h.dialogs->shown.isEmpty());
    }

    // The two name lists are ordered differently: the live names are sorted by the test before
    // they are compared, while the deleted names must come in scan order.
    void combined_search_data() {
        QTest::addColumn<int>("category");
        QTest::addColumn<QStringList>("existing");  // sorted names
        QTest::addColumn<QStringList>("deleted");   // in scan order
        QTest::newRow("all") << 0 << QStringList{"KEEP.TXT",   "PHOTO.JPG", "README",
                                                 "REPORT.PDF", "SONG.MP3",  "TUNE.FLAC"}
                             << QStringList{"?LD.JPG", "?ILE.TXT", "?IC.JPG", "?OEXT", "?AST.DOC"};
        // Unlike the quick search, the combined search narrows deleted files by category. ?OEXT
        // has no extension, so it is left out here although its content is unknown.
        QTest::newRow("pictures keep .jpg, drop untyped")
            << 1 << QStringList{"PHOTO.JPG"} << QStringList{"?LD.JPG", "?IC.JPG"};
        QTest::newRow("documents")
            << 3 << QStringList{"KEEP.TXT", "REPORT.PDF"} << QStringList{"?ILE.TXT", "?AST.DOC"};
        QTest::newRow("video: nothing") << 2 << QStringList{} << QStringList{};
    }

    void combined_search() {
        QFETCH(int, category);
        QFETCH(QStringList, existing);
        QFETCH(QStringList, deleted);
        Harness h;
        h.backend->add_volume(h.volume(*usb_), usb_->image());
        ui::ClassicFull& w = h.open();
        QTRY_VERIFY(w.current.has_value());
        rec_type(w)->setCurrentIndex(category);

        button(w, "بحث شامل")->click();
        WAIT_FOR_WORKERS(w);

        const Rows rows = table_rows(rec_table(w));
        QCOMPARE(rows.size(), existing.size() + deleted.size());
        QStringList got_existing;
        QStringList got_deleted;
        for (int i = 0; i < rows.size(); ++i) {
            // The live files come first and the deleted ones after them. With pictures chosen
            // there is one live file, so row 0 must be existing and rows 1 and 2 deleted.
            const bool is_existing = i < existing.size();
            QCOMPARE(rows[i][0], is_existing ? QStringLiteral("موجود") : kDeletedState);
            (is_existing ? got_existing : got_deleted) << rows[i][1];
        }
        got_existing.sort();
        QCOMPARE(got_existing, existing);
        QCOMPARE(got_deleted, deleted);
        QCOMPARE(quick_scan_note(w)->text(),
                 QStringLiteral("تم دمج الموجود مع سجلات FAT32 المحذوفة."));
        const QString n = QString::number(rows.size());
        QCOMPARE(w.status_message->text(), "البحث الشامل: " + n + " نتيجة");
        // The total counts live and deleted files, but the estimates cover the deleted ones alone.
        // For all types that is 11 results with 5 intact.
        QCOMPARE(log_messages(w).last(),
                 "Combined recovery: " + n + " results | سليم: " + QString::number(deleted.size()) +
                     QStringLiteral(" | مكتوب فوقه جزئيًا: 0 | مكتوب فوقه: 0"));
        QCOMPARE(rec_progress(w)->value(), 100);
    }

    // Each row names a situation, the button pressed and what must be seen afterwards. In the note
    // column a null string means that the earlier note stays, and in the status column an empty
    // string means that the status is not checked.
    void search_failures_data() {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QStringList>("warnings");
        QTest::addColumn<QString>("status");    // empty: not checked
        QTest::addColumn<QString>("note");      // null: unchanged
        QTest::addColumn<QString>("table");     // "unchanged", "empty" or "existing"
        QTest::addColumn<QString>("progress");  // "untouched", "idle" or "full"

        // Has to stay equal to the message that search_failures puts into the failed lookup, since
        // it is expected to reach the user unchanged.
        const QString lookup_error =
            QStringLiteral("Get-Partition : No MSFT_Partition objects found");
        const QString cannot_read = QStringLiteral("لا يوجد USB قابل للقراءة.");
        const QString failed = QStringLiteral("حدث خطأ");
        const QString prefix = QStringLiteral("تم عرض الموجود. تعذر البحث السريع عن المحذوف: ");

        // With no volume the two searches stop at different points. The quick search starts, fails
        // and leaves the bar idle with an error status; the combined search warns before it starts
        // anything, so the bar keeps its earlier value.
        QTest::newRow("no volume, quick")
            << "no volume"
            << "quick" << QStringList{"اختر USB أولًا."} << failed << QString() << "unchanged"
            << "idle";
        QTest::newRow("no volume, combined")
            << "no volume"
            << "combined" << QStringList{cannot_read} << "" << QString() << "unchanged"
            << "untouched";
        QTest::newRow("no volume, existing")
            << "no volume"
            << "existing" << QStringList{cannot_read} << "" << QString() << "unchanged"
            << "untouched";
        // Without administrator rights the quick search has nothing to offer and only warns. The
        // combined search can still list the live files, so it does that without a warning and
        // puts the advice in the note.
        QTest::newRow("no admin, quick")
            << "no admin"
            << "quick" << QStringList{kNoAdmin} << "" << QString() << "unchanged"
            << "untouched";
        QTest::newRow("no admin, combined")
            << "no admin"
            << "combined" << QStringList{} << ""
            << "تم عرض الموجود. شغل Zelm كمسؤول للبحث السريع الخام عن المحذوف."
            << "existing"
            << "full";
        // A file system the search does not read is not treated as an error: there is no warning,
        // the earlier rows are cleared, and the note points to the outside tools.
        QTest::newRow("NTFS, quick")
            << "ntfs"
            << "quick" << QStringList{} << "البحث السريع: 0 سجل محذوف مرشح"
            << "البحث السريع المباشر للمحذوف يقرأ FAT32 وFAT16 وFAT12 وexFAT ولا يقرأ نظام NTFS. "
               "استخدم "
               "TestDisk للمحافظة على الأسماء أو PhotoRec للاسترجاع العميق."
            << "empty"
            << "full";
        QTest::newRow("NTFS, combined")
            << "ntfs"
            << "combined" << QStringList{} << ""
            << "تم عرض الموجود. نظام الملفات يحتاج TestDisk/PhotoRec للمحذوف."
            << "existing"
            << "full";
        // The volume says exFAT, its sectors hold FAT32: the exFAT reader refuses it.
        const QString not_exfat =
            QStringLiteral("لا يوجد Boot Sector لنظام exFAT عند بداية القسم.");
        // In the quick search the reader's refusal becomes a warning and the table stays as it
        // was. In the combined search the same text follows the prefix in the note, below the live
        // files that could still be listed.
        QTest::newRow("exFAT named, FAT32 found, quick")
            << "exfat on fat32"
            << "quick" << QStringList{not_exfat} << failed << QString() << "unchanged"
            << "idle";
        QTest::newRow("exFAT named, FAT32 found, combined")
            << "exfat on fat32"
            << "combined" << QStringList{} << "" << prefix + not_exfat << "existing"
            << "full";
        QTest::newRow("no file system, quick")
            << "no file system"
            << "quick" << QStringList{} << ""
            << "البحث السريع المباشر للمحذوف يقرأ FAT32 وFAT16 وFAT12 وexFAT ولا يقرأ نظام غير "
               "معروف. استخدم "
               "TestDisk للمحافظة على الأسماء أو PhotoRec للاسترجاع العميق."
            << "empty"
            << "full";
        // The protection of the system disk holds for both searches. The combined one still lists
        // the mounted files, because that needs no raw reading.
        QTest::newRow("system disk, quick")
            << "system disk"
            << "quick" << QStringList{kRefused} << failed << QString() << "unchanged"
            << "idle";
        QTest::newRow("system disk, combined")
            << "system disk"
            << "combined" << QStringList{} << "" << prefix + kRefused << "existing"
            << "full";
        QTest::newRow("lookup fails, quick")
            << "lookup fails"
            << "quick" << QStringList{lookup_error} << failed << QString() << "unchanged"
            << "idle";
        QTest::newRow("lookup fails, combined")
            << "lookup fails"
            << "combined" << QStringList{} << "" << prefix + lookup_error << "existing"
            << "full";
        // A FAT32 volume with nothing deleted is a success with zero rows: the table is emptied,
        // and the usual note tells that the search did take place.
        QTest::newRow("nothing deleted, quick")
            << "fresh FAT32"
            << "quick" << QStringList{} << "البحث السريع: 0 سجل محذوف مرشح" << kFat32Note << "empty"
            << "full";
    }

    // Puts known values into the table, the note and the bar before the click, so that a part left
    // alone can be told from one that was set again.
    void search_failures() {
        QFETCH(QString, setup);
        QFETCH(QString, operation);
        QFETCH(QStringList, warnings);
        QFETCH(QString, status);
        QFETCH(QString, note);
        QFETCH(QString, table);
        QFETCH(QString, progress);

        QTemporaryDir tmp;
        Harness h;
        // A copy of the description, so a change to its file system or system flag stays within
        // this data row.
        FixtureBackend::Volume v = h.volume(*usb_);
        QString image = usb_->image();
        if (setup == "no admin") {
            h.backend->admin = false;
        } else if (setup == "exfat on fat32") {
            v.file_system = "exFAT";
        } else if (setup == "ntfs") {
            v.file_system = "NTFS";
        } else if (setup == "no file system") {
            v.file_system = "";
        } else if (setup == "system disk") {
            v.is_system = true;
        } else if (setup == "lookup fails") {
            h.backend->partition_results.insert(
                v.root, platform::PartitionLookupResult::failed(
                            platform::PartitionLookupError::ToolFailed, QString(), 1,
                            "Get-Partition : No MSFT_Partition objects found"));
        } else if (setup == "fresh FAT32") {
            image = tmp.filePath("fresh.img");
            // Building the object creates the image file. The volume is registered below while the
            // temporary folder still exists.
            const MtoolsVolume fresh(image, {512, 1, 40, 0});
        }
        if (setup != "no volume") {
            h.backend->add_volume(v, image);
        }
        ui::ClassicFull& w = h.open();
        if (setup == "no volume") {
            // Waits until the drive list has settled at its one entry and then checks that no
            // volume is current, so the click really meets the situation without a drive.
            QTRY_COMPARE(w.drive_combo->count(), 1);
            QVERIFY(!w.current.has_value());
        } else {
            QTRY_VERIFY(w.current.has_value());
        }
        // One-letter cells that no search would produce, so finding them afterwards proves that
        // the table was not refilled.
        const Rows before = {{"a", "b", "c", "d", "e", "f"}};
        w.fill(rec_table(w), before);
        quick_scan_note(w)->setText("earlier note");
        rec_progress(w)->setRange(0, 100);
        rec_progress(w)->setValue(42);

        const QString text = operation == "quick"      ? "بحث سريع عن المحذوف"
                             : operation == "combined" ? "بحث شامل"
                                                       : "عرض الموجود";
        button(w, text)->click();
        if (progress == "untouched") {
            // Read directly after the click, before the wait below, which would also be satisfied
            // by a worker that had started and already finished.
            QVERIFY(w.workers.isEmpty());  // nothing started
        }
        WAIT_FOR_WORKERS(w);

        // The whole list is compared, so an empty expected list also proves that no warning was
        // shown.
        QCOMPARE(h.dialogs->texts("warning"), warnings);
        if (!status.isEmpty()) {
            QCOMPARE(w.status_message->text(), status);
        }
        QCOMPARE(quick_scan_note(w)->text(), note.isNull() ? QStringLiteral("earlier note") : note);
        if (table == "unchanged") {
            QCOMPARE(table_rows(rec_table(w)), before);
        } else if (table == "empty") {
            QCOMPARE(rec_table(w)->rowCount(), 0);
        } else {
            QCOMPARE(rec_table(w)->rowCount(), usb_->live_paths.size());
            for (const QStringList& row : table_rows(rec_table(w))) {
                QCOMPARE(row[5], QStringLiteral("Windows"));
            }
        }
        QCOMPARE(rec_progress(w)->minimum(), 0);
        QCOMPARE(rec_progress(w)->maximum(), 100);
        // 42 is the value set above and survives only if the operation did not touch the bar; -1
        // is a bar reset after a failure; 100 is a finished search, including one that could list
        // only the live files.
        QCOMPARE(rec_progress(w)->value(), progress == "untouched" ? 42
                                           : progress == "idle"    ? -1
                                                                   : 100);
        if (setup == "system disk") {
            // The refusal has to come before the disk is opened for raw reading, and not after a
            // first look at its sectors.
            QCOMPARE(h.backend->opens.load(), 0);
        }
    }

    // Every deleted file restores; the contiguous, not overwritten ones byte for byte, the
    // one the disk's end cuts short as far as the disk goes.
    void copy_all_after_quick_search() {
        QTemporaryDir tmp;
        Harness h;
        h.backend->add_volume(h.volume(*usb_), usb_->image());
        ui::ClassicFull& w = h.open();
        QTRY_VERIFY(w.current.has_value());
        button(w, "بحث سريع عن المحذوف")->click();
        WAIT_FOR_WORKERS(w);
        // Neither folder exists yet, so the copy has to create the missing parent as well.
        const QString out = tmp.filePath("out/deeper");
        rec_dest(w)->setText(out);

        button(w, "نسخ / استرجاع الكل")->click();
        // The bar is set to 0 as part of the click itself; the wait that follows lets it advance.
        QCOMPARE(rec_progress(w)->value(), 0);
        WAIT_FOR_WORKERS(w);

        // All five files count as restored, and the one cut short is counted a second time as
        // needing a check.
        const QString expected = summary(0, 5, 0, 1, 0);
        QCOMPARE(rec_action_status(w)->text(), expected);
        const QStringList log = log_messages(w);
        // The summary and then the index line end the log. With no failures, no line for a single
        // file stands between or after them.
        QCOMPARE(log.mid(log.size() - 2),
                 (QStringList{expected,
                              kIndexLine + QDir::toNativeSeparators(out + "/restore-index.tsv")}));
        QCOMPARE(h.dialogs->shown.last().kind, QStringLiteral("information"));
        QCOMPARE(h.dialogs->shown.last().title, QStringLiteral("النسخ والاسترجاع"));
        QCOMPARE(h.dialogs->shown.last().text, expected + "\n\n" + kCopyNote);
        QCOMPARE(rec_progress(w)->value(), 100);

        const Files files = folder_files(out);
        QCOMPARE(files.keys(),
                 (QStringList{"_AST.DOC", "_IC.JPG", "_ILE.TXT", "_LD.JPG", "_OEXT"}));
        for (const char* name : {"?LD.JPG", "?ILE.TXT", "?IC.JPG", "?OEXT"}) {
            // The question mark that stands for the lost first letter becomes an underscore in the
            // written name, while the content is looked up under the name as scanned.
            QCOMPARE(files.value(QString(name).replace('?', '_')), sha_of(name));
        }
        // The last file runs past the end of the disk, so its copy has to be exactly the part that
        // could be read. It is neither padded to the size in the entry nor left out.
        const QByteArray cut = usb_->deleted_content.value("?AST.DOC").left(usb_->cut_bytes);
        QCOMPARE(QFileInfo(out + "/_AST.DOC").size(), usb_->cut_bytes);
        QCOMPARE(files.value("_AST.DOC"), RecoveryVolume::sha256(cut));
    }

    // A volume behind a partition table: every read is counted from the partition's start.
    void volume_behind_partition_offset() {
        std::unique_ptr<RecoveryVolume> partitioned;
        try {
            // Places the volume 1 MiB into the image, which appears below as offset=1048576. A
            // read that forgot the offset would land in front of the volume and give other bytes.
            partitioned = std::make_unique<RecoveryVolume>(1024 * 1024);
        } catch (const std::exception& e) {
            QSKIP(e.what());
        }
        // The same files in the same order as on the plain image, so the expected counts and names
        // can be shared with the tests above.
        QCOMPARE(partitioned->deleted_paths, usb_->deleted_paths);
        QTemporaryDir tmp;
        Harness h;
        h.backend->add_volume(h.volume(*partitioned), partitioned->image());
        ui::ClassicFull& w = h.open();
        QTRY_VERIFY(w.current.has_value());
        button(w, "بحث سريع عن المحذوف")->click();
        WAIT_FOR_WORKERS(w);
        QCOMPARE(rec_table(w)->rowCount(), 5);
        QVERIFY(
            rec_table(w)->item(0, 5)->text().startsWith("FAT32 metadata|disk=1|offset=1048576|"));
        rec_dest(w)->setText(tmp.path());
        button(w, "نسخ / استرجاع الكل")->click();
        WAIT_FOR_WORKERS(w);

        QCOMPARE(rec_action_status(w)->text(), summary(0, 5, 0, 1, 0));
        const Files files = folder_files(tmp.path());
        for (const char* name : {"?LD.JPG", "?ILE.TXT", "?IC.JPG", "?OEXT"}) {
            QCOMPARE(files.value(QString(name).replace('?', '_')),
                     RecoveryVolume::sha256(partitioned->deleted_content.value(name)));
        }
    }

    // One existing file, one whole deleted file and one cut short, chosen by selection.
    void copy_selected_example_summary() {
        QTemporaryDir tmp;
        Harness h;
        h.backend->add_volume(h.volume(*usb_), usb_->image());
        ui::ClassicFull& w = h.open();
        QTRY_VERIFY(w.current.has_value());
        button(w, "بحث شامل")->click();
        WAIT_FOR_WORKERS(w);
        const Rows rows = table_rows(rec_table(w));
        QList<int> chosen;
        for (int r = 0; r < rows.size(); ++r) {
            // The rows are chosen by name, since the position of a live file depends on how its
            // folder is listed.
            if (rows[r][1] == "KEEP.TXT" || rows[r][1] == "?ILE.TXT" || rows[r][1] == "?AST.DOC") {
                chosen << r;
            }
        }
        // Ensures that all three rows were found; otherwise the summary below would fail without
        // showing the cause.
        QCOMPARE(chosen.size(), 3);
        select_rows(rec_table(w), chosen);
        rec_dest(w)->setText(tmp.path());

        button(w, "نسخ / استرجاع المحدد")->click();
        WAIT_FOR_WORKERS(w);

        // Written out in full here and not built by summary(), so a mistake in that helper would
        // show up as a difference.
        QCOMPARE(rec_action_status(w)->text(),
                 QStringLiteral("موجود تم نسخه: 1 | محذوف تم استرجاعه: 2 | موجود مسبقًا: 0 | يحتاج "
                                "تحقق: 1 | أخطاء: 0"));
        const Files files = folder_files(tmp.path());
        // Exactly the selected files, although the table holds eleven rows: a copy that ignored
        // the selection would add more names.
        QCOMPARE(files.keys(), (QStringList{"KEEP.TXT", "_AST.DOC", "_ILE.TXT"}));
        QCOMPARE(files.value("KEEP.TXT"),
                 RecoveryVolume::file_sha256(usb_->live_paths["KEEP.TXT"]));
        QCOMPARE(files.value("_ILE.TXT"), sha_of("?ILE.TXT"));
    }

    // The rows go straight into the table without a search, so a source can be damaged in one
    // place at a time. Each case gives the summary, the folder's content afterwards and the
    // beginnings of the error lines.
    void copy_cases_data() {
        QTest::addColumn<Rows>("rows");
        QTest::addColumn<QStringList>("present");  // live files put into the folder first
        QTest::addColumn<QString>("summary");
        QTest::addColumn<Files>("files");         // the folder afterwards
        QTest::addColumn<QStringList>("errors");  // logged after the summary (prefixes)

        // The real source of a restorable file is the starting point. with_value and without_key
        // change one key in it, so a failure can be traced to that key.
        const QString file_meta = usb_->deleted_source.value("?ILE.TXT");
        const QByteArray empty_sha = RecoveryVolume::sha256(QByteArray());
        const QByteArray keep_sha = RecoveryVolume::file_sha256(usb_->live_paths["KEEP.TXT"]);

        // Three clusters hold 12288 bytes. The last one contributes 10000 - 8192 = 1808 bytes, and
        // the hash fails if the rest of that cluster is written as well.
        QTest::newRow("10000 bytes over three 4096-byte clusters")
            << Rows{deleted_row("?ILE.TXT")} << QStringList{} << summary(0, 1, 0, 0, 0)
            << Files{{"_ILE.TXT", sha_of("?ILE.TXT")}} << QStringList{};
        // A restored file does not replace one that is there, even one with the same content. The
        // second row gets the suffix _1 before the extension.
        QTest::newRow("the same row twice takes a free name")
            << Rows{deleted_row("?ILE.TXT"), deleted_row("?ILE.TXT")} << QStringList{}
            << summary(0, 2, 0, 0, 0)
            << Files{{"_ILE.TXT", sha_of("?ILE.TXT")}, {"_ILE_1.TXT", sha_of("?ILE.TXT")}}
            << QStringList{};
        // The entry still names cluster 9, but with size 0 no data belongs to the file. The result
        // is an empty file, counted as restored with no need for a check.
        QTest::newRow("size 0 makes an empty file")
            << Rows{deleted_row("?MPTY.TXT",
                                with_value(with_value(file_meta, "size", "0"), "cluster", "9"))}
            << QStringList{} << summary(0, 1, 0, 0, 0) << Files{{"_MPTY.TXT", empty_sha}}
            << QStringList{};
        // Three ways of having no usable source: an emptied cell, a row with only two cells, and a
        // source that is not FAT metadata. Each gives the same error under the file's own name,
        // and nothing is written.
        QTest::newRow("emptied or missing source cell")
            << Rows{deleted_row("?ILE.TXT", ""), QStringList{kDeletedState, "?IC.JPG"},
                    deleted_row("?OEXT", "PhotoRec")}
            << QStringList{} << summary(0, 0, 0, 0, 3) << Files{}
            << QStringList{"?ILE.TXT: مصدر غير قابل للنسخ المباشر",
                           "?IC.JPG: مصدر غير قابل للنسخ المباشر",
                           "?OEXT: مصدر غير قابل للنسخ المباشر"};
        // A live file is handled differently from a deleted one: when the folder already has that
        // name with the same size, it is counted as already there and gets no second copy.
        QTest::newRow("existing file already there with the same size")
            << Rows{existing_row("KEEP.TXT")} << QStringList{"KEEP.TXT"} << summary(0, 0, 1, 0, 0)
            << Files{{"KEEP.TXT", keep_sha}} << QStringList{};
        // Only the name and the colon are expected, because the rest of the line is the system's
        // wording. The second row shows that the copy went on after the failure.
        QTest::newRow("existing file gone")
            << Rows{existing_row("GONE.TXT"), existing_row("KEEP.TXT")} << QStringList{}
            << summary(1, 0, 0, 0, 1) << Files{{"KEEP.TXT", keep_sha}} << QStringList{"GONE.TXT: "};
        // Data clusters on a FAT volume are numbered from 2, so 0 and 1 cannot be the start of a
        // file that has content. Both are refused before anything is written.
        QTest::newRow("first cluster 0 with data is refused")
            << Rows{deleted_row("?ILE.TXT", with_value(file_meta, "cluster", "0")),
                    deleted_row("?IC.JPG",
                                with_value(usb_->deleted_source["?IC.JPG"], "cluster", "1"))}
            << QStringList{} << summary(0, 0, 0, 0, 2) << Files{}
            << QStringList{QStringLiteral("?ILE.TXT: ") +
                               QString::fromUtf8(
                                   "العنقود الأول غير صالح (0 أو 1)؛ لا يمكن الاسترجاع المتجاور."),
                           QStringLiteral("?IC.JPG: ") +
                               QString::fromUtf8(
                                   "العنقود الأول غير صالح (0 أو 1)؛ لا يمكن الاسترجاع المتجاور.")};
        QTest::newRow("disk not attached")
            << Rows{deleted_row("?ILE.TXT", with_value(file_meta, "disk", "7"))} << QStringList{}
            << summary(0, 0, 0, 0, 1) << Files{}
            << QStringList{"?ILE.TXT: Disk 7 is not attached."};
        // The message names the missing key, and the two rows lack different ones, so a fixed text
        // would fail one of them.
        QTest::newRow("metadata key missing")
            << Rows{deleted_row("?ILE.TXT", without_key(file_meta, "spf")),
                    deleted_row("?IC.JPG", without_key(file_meta, "disk"))}
            << QStringList{} << summary(0, 0, 0, 0, 2) << Files{}
            << QStringList{"?ILE.TXT: مفتاح ناقص في بيانات FAT: spf",
                           "?IC.JPG: مفتاح ناقص في بيانات FAT: disk"};
        QTest::newRow("metadata value not an integer")
            << Rows{deleted_row("?ILE.TXT", with_value(file_meta, "size", "ten"))} << QStringList{}
            << summary(0, 0, 0, 0, 1) << Files{} << QStringList{"?ILE.TXT: "};
        // The first row fails and the other three still run: one live file copied, two deleted
        // files restored, one of these cut short and therefore also marked for checking, and one
        // error.
        QTest::newRow("failures do not stop the copy")
            << Rows{deleted_row("?ILE.TXT", ""), existing_row("KEEP.TXT"), deleted_row("?ILE.TXT"),
                    deleted_row("?AST.DOC")}
            << QStringList{} << summary(1, 2, 0, 1, 1)
            << Files{{"KEEP.TXT", keep_sha},
                     {"_ILE.TXT", sha_of("?ILE.TXT")},
                     {"_AST.DOC", RecoveryVolume::sha256(
                                      usb_->deleted_content["?AST.DOC"].left(usb_->cut_bytes))}}
            << QStringList{"?ILE.TXT: مصدر غير قابل للنسخ المباشر"};
    }

    void copy_cases() {
        QFETCH(Rows, rows);
        QFETCH(QStringList, present);
        QFETCH(QString, summary);
        QFETCH(Files, files);
        QFETCH(QStringList, errors);

        QTemporaryDir tmp;
        for (const QString& name : present) {
            // Puts the real live file into the folder beforehand, so it has the same size as the
            // one the row points to.
            QVERIFY(QFile::copy(usb_->live_paths.value(name), tmp.filePath(name)));
        }
        Harness h;
        h.backend->add_volume(h.volume(*usb_), usb_->image());
        ui::ClassicFull& w = h.open();
        QTRY_VERIFY(w.current.has_value());
        w.fill(rec_table(w), rows);
        rec_dest(w)->setText(tmp.path());

        button(w, "نسخ / استرجاع الكل")->click();
        WAIT_FOR_WORKERS(w);

        QCOMPARE(rec_action_status(w)->text(), summary);
        QCOMPARE(folder_files(tmp.path()), files);
        const QStringList log = log_messages(w);
        // The lines after the last summary belong to this copy: first an error line for each
        // failed row, then the index line, if there is one.
        const int at = log.lastIndexOf(summary);
        QVERIFY(at >= 0);
        QStringList logged = log.mid(at + 1);
        // A copy that wrote something names its index last.
        const bool indexed = !logged.isEmpty() && logged.last().startsWith(kIndexLine);
        // The log line and the index file have to agree: either both are there or neither is. A
        // copy in which every row failed leaves no index behind.
        QCOMPARE(indexed, QFileInfo::exists(tmp.filePath("restore-index.tsv")));
        if (indexed) {
            logged.removeLast();
        }
        // The counts are compared before the loop, so an unexpected extra error fails the test and
        // the loop stays within both lists.
        QCOMPARE(logged.size(), errors.size());
        for (int i = 0; i < errors.size(); ++i) {
            QVERIFY2(logged[i].startsWith(errors[i]) && logged[i].size() > errors[i].size() - 1,
                     qPrintable(logged[i]));
        }
        // Failures of single rows are reported in the log and in the count. The dialog stays a
        // single information message with the summary, and no warnings appear.
        QCOMPARE(h.dialogs->texts("information"), QStringList{summary + "\n\n" + kCopyNote});
        QVERIFY(h.dialogs->texts("warning").isEmpty());
    }

    // The last case has a row in the table but none selected, and must not be treated as a request
    // to copy everything.
    void nothing_to_copy_data() {
        QTest::addColumn<bool>("rows");
        QTest::addColumn<bool>("selected_only");
        QTest::newRow("empty table, all") << false << false;
        QTest::newRow("empty table, selected") << false << true;
        QTest::newRow("rows but none selected") << true << true;
    }

    void nothing_to_copy() {
        QFETCH(bool, rows);
        QFETCH(bool, selected_only);
        QTemporaryDir tmp;
        Harness h;
        ui::ClassicFull& w = h.open();
        if (rows) {
            w.fill(rec_table(w), {deleted_row("?ILE.TXT")});
        }
        // Clears any selection that filling the table may have left, since the case depends on
        // there being none.
        rec_table(w)->clearSelection();
        const QString out = tmp.filePath("never");
        rec_dest(w)->setText(out);
        button(w, selected_only ? "نسخ / استرجاع المحدد" : "نسخ / استرجاع الكل")->click();
        QVERIFY(w.workers.isEmpty());
        QCOMPARE(h.dialogs->texts("warning"), QStringList{"لا توجد نتائج."});
        // The check for rows comes before the folder is created, so a refused copy leaves no empty
        // folder behind.
        QVERIFY(!QFileInfo::exists(out));
        QCOMPARE(rec_progress(w)->value(), -1);
    }

    void destination_cannot_be_created() {
        QTemporaryDir tmp;
        // A plain file stands where a parent folder would be needed. Creating a folder below it
        // fails whatever rights the user has, so the test does not depend on permissions.
        QFile blocker(tmp.filePath("plain-file"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        Harness h;
        ui::ClassicFull& w = h.open();
        w.fill(rec_table(w), {deleted_row("?ILE.TXT")});
        rec_dest(w)->setText(tmp.filePath("plain-file/out"));

        button(w, "نسخ / استرجاع الكل")->click();
        // The folder is created before the copy starts, so this failure is known at once, with no
        // worker begun and the bar still idle.
        QVERIFY(w.workers.isEmpty());
        const QStringList warnings = h.dialogs->texts("warning");
        QCOMPARE(warnings.size(), 1);
        // The warning has two lines: the first names the folder, the second gives the reason. Its
        // wording depends on the system, so it only has to be non-empty.
        const QStringList lines = warnings.first().split('\n');
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines[0].startsWith("تعذر إنشاء المجلد: "), qPrintable(lines[0]));
        QVERIFY(!lines[1].trimmed().isEmpty());  // the system's reason
        QCOMPARE(rec_progress(w)->value(), -1);
        QVERIFY(rec_action_status(w)->text().isEmpty());
    }

    // Two copies into one folder at once: every restore gets its own file.
    void concurrent_copies_never_replace() {
        QTemporaryDir tmp;
        Harness h;
        h.backend->add_volume(h.volume(*usb_), usb_->image());
        ui::ClassicFull& w = h.open();
        QTRY_VERIFY(w.current.has_value());
        Rows rows;
        for (int i = 0; i < 4; ++i) {
            rows << deleted_row("?ILE.TXT") << deleted_row("?IC.JPG");
        }
        w.fill(rec_table(w), rows);
        rec_dest(w)->setText(tmp.path());

        // Both calls are made without returning to the event loop, so the second starts while the
        // first is still in the worker list. The check for two workers confirms it.
        w.copy_recovery_all();
        w.copy_recovery_all();
        QCOMPARE(w.workers.size(), 2);
        WAIT_FOR_WORKERS(w);

        QCOMPARE(h.dialogs->texts("information").size(), 2);
        const Files files = folder_files(tmp.path());
        // Each copy restores four rows of each of the two files, so two copies make 2 * 8 = 16
        // files. A smaller number would mean that one restore had replaced another.
        QCOMPARE(files.size(), 16);
        // Each copy keeps its own index.
        QCOMPARE(QDir(tmp.path()).entryList({"restore-index*.tsv"}).size(), 2);
        for (const QString& stem : {QStringLiteral("_ILE"), QStringLiteral("_IC")}) {
            const QString ext = stem == QLatin1String("_ILE") ? ".TXT" : ".JPG";
            const QByteArray sha = sha_of(stem == QLatin1String("_ILE") ? "?ILE.TXT" : "?IC.JPG");
            QCOMPARE(files.value(stem + ext), sha);
            // Each file is written eight times: once under its plain name and then with the
            // suffixes _1 to _7. Checking each number shows that no name was skipped, and the
            // hashes show that no two writers mixed their data in one file.
            for (int n = 1; n < 8; ++n) {
                QCOMPARE(files.value(stem + "_" + QString::number(n) + ext), sha);
            }
        }
    }

    // Every copy that writes lists what it wrote beside the files; the folders are kept only
    // when asked.
    void index_and_folders_data() {
        QTest::addColumn<bool>("keep");
        QTest::addColumn<bool>("index_there");
        // For KEEP.TXT, REPORT.PDF, ?LD.JPG and ?ILE.TXT: where each is written.
        QTest::addColumn<QStringList>("written");
        // In the flat layout the folder DOCS is dropped from both the live and the deleted file.
        // The order must match the names list in index_and_folders, which finds the expected path
        // by position.
        const QStringList flat{"KEEP.TXT", "REPORT.PDF", "_LD.JPG", "_ILE.TXT"};
        QTest::newRow("flat") << false << false << flat;
        QTest::newRow("folders kept")
            << true << false
            << QStringList{"KEEP.TXT", "DOCS/REPORT.PDF", "DOCS/_LD.JPG", "_ILE.TXT"};
        QTest::newRow("an index already there") << false << true << flat;
    }

    void index_and_folders() {
        QFETCH(bool, keep);
        QFETCH(bool, index_there);
        QFETCH(QStringList, written);
        const QStringList names{"KEEP.TXT", "REPORT.PDF", "?LD.JPG", "?ILE.TXT"};
        QTemporaryDir tmp;
        // An index from an earlier copy, with each backslash of the path doubled as in a real one.
        // The test reads it again at the end to see that it was left unchanged.
        const QByteArray earlier = "name\tpath\testimate\nold.txt\t\\\\OLD.TXT\tintact\n";
        if (index_there) {
            QFile old(tmp.filePath("restore-index.tsv"));
            QVERIFY(old.open(QIODevice::WriteOnly) && old.write(earlier) == earlier.size());
        }
        Harness h;
        h.backend->add_volume(h.volume(*usb_), usb_->image());
        ui::ClassicFull& w = h.open();
        QTRY_VERIFY(w.current.has_value());
        QVERIFY(!rec_keep_folders(w)->isChecked());
        rec_keep_folders(w)->setChecked(keep);
        button(w, "بحث شامل")->click();
        WAIT_FOR_WORKERS(w);
        QList<int> chosen;
        // The expected index grows in the order of the table and not of the names list, because
        // the copy goes through the rows from top to bottom.
        QByteArray index = "name\tpath\testimate\n";
        for (int r = 0; r < rec_table(w)->rowCount(); ++r) {
            const int at = names.indexOf(rec_table(w)->item(r, 1)->text());
            if (at >= 0) {
                chosen << r;
                const QString path = rec_table(w)->item(r, 4)->text();
                // Each line holds the written path, the path shown in the table with its
                // backslashes doubled, and the estimate. With folders kept, the deleted picture
                // gives DOCS/_LD.JPG, then \\DOCS\\?LD.JPG, then intact. The first two names are
                // live files, so their estimate stays empty.
                index += written[at].toUtf8() + '\t' +
                         QString(path).replace("\\", "\\\\").toUtf8() + '\t' +
                         (at < 2 ? "" : "intact") + '\n';
            }
        }
        QCOMPARE(chosen.size(), names.size());
        select_rows(rec_table(w), chosen);
        rec_dest(w)->setText(tmp.path());

        button(w, "نسخ / استرجاع المحدد")->click();
        WAIT_FOR_WORKERS(w);

        QCOMPARE(rec_action_status(w)->text(), summary(2, 2, 0, 0, 0));
        // The plain name is used when it is free; otherwise the new index takes the suffix _1, as
        // restored files do.
        const QString index_path =
            tmp.filePath(index_there ? "restore-index_1.tsv" : "restore-index.tsv");
        QFile made(index_path);
        QVERIFY(made.open(QIODevice::ReadOnly));
        QCOMPARE(made.readAll(), index);
        QCOMPARE(log_messages(w).last(), kIndexLine + QDir::toNativeSeparators(index_path));
        if (index_there) {
            QFile old(tmp.filePath("restore-index.tsv"));
            QVERIFY(old.open(QIODevice::ReadOnly));
            QCOMPARE(old.readAll(), earlier);
        }
        // The four files are read at the expected relative paths, so this also checks that the
        // DOCS folder is created when folders are kept.
        QCOMPARE(RecoveryVolume::file_sha256(tmp.filePath(written[0])),
                 RecoveryVolume::file_sha256(usb_->live_paths["KEEP.TXT"]));
        QCOMPARE(RecoveryVolume::file_sha256(tmp.filePath(written[1])),
                 RecoveryVolume::file_sha256(usb_->live_paths["REPORT.PDF"]));
        QCOMPARE(RecoveryVolume::file_sha256(tmp.filePath(written[2])), sha_of("?LD.JPG"));
        QCOMPARE(RecoveryVolume::file_sha256(tmp.filePath(written[3])), sha_of("?ILE.TXT"));
    }

    // A kept folder never leads out of the recovery folder, whatever the stick names it.
    void kept_folders_stay_inside_data() {
        // Characters and names that Windows does not accept are changed, and the file is still
        // restored: A:B becomes A_B, the device name CON becomes CON_, and NUL with a dot becomes
        // NUL_. Paths that would step out of the folder are refused as a whole.
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("written");  // below the folder; empty: refused
        QTest::newRow("refused characters and device names") << "\\A:B\\CON\\NUL.\\?ILE.TXT"
                                                             << "A_B/CON_/NUL_/_ILE.TXT";
        QTest::newRow("a control character") << "\\TAB\tNAME\\?ILE.TXT"
                                             << "TAB_NAME/_ILE.TXT";
        // Without a path there is no folder to keep, so the file goes straight into the recovery
        // folder and is not an error.
        QTest::newRow("no path") << ""
                                 << "_ILE.TXT";
        QTest::newRow("parent folder") << "\\..\\?ILE.TXT"
                                       << "";
        QTest::newRow("parent folders deeper") << "\\DOCS\\..\\..\\?ILE.TXT"
                                               << "";
        QTest::newRow("this folder") << "\\.\\?ILE.TXT"
                                     << "";
        // LINK is an acceptable name as text. It has to be refused because of what already lies in
        // the recovery folder, so checking the path's characters alone is not enough.
        QTest::newRow("a link in the recovery folder") << "\\LINK\\?ILE.TXT"
                                                       << "";
    }

    void kept_folders_stay_inside() {
        QFETCH(QString, path);
        QFETCH(QString, written);
        QTemporaryDir tmp;
        const QString out = tmp.filePath("out");
        const QString elsewhere = tmp.filePath("elsewhere");
        QVERIFY(QDir().mkpath(out) && QDir().mkpath(elsewhere));
        // The link points to a second folder beside the output folder. Writing through it would
        // place the file there, which the check after the copy would notice.
        QVERIFY(QFile::link(elsewhere, out + "/LINK"));
        Harness h;
        h.backend->add_volume(h.volume(*usb_), usb_->image());
        ui::ClassicFull& w = h.open();
        QTRY_VERIFY(w.current.has_value());
        QStringList row = deleted_row("?ILE.TXT");
        // Only the path cell is changed. The source stays valid, so a refusal can come from the
        // path alone.
        row[4] = path;
        w.fill(rec_table(w), {row});
        rec_dest(w)->setText(out);
        rec_keep_folders(w)->setChecked(true);

        button(w, "نسخ / استرجاع الكل")->click();
        WAIT_FOR_WORKERS(w);

        // Checked in all the cases, before the refused ones return early.
        QVERIFY(QDir(elsewhere).isEmpty());
        if (written.isEmpty()) {
            QCOMPARE(rec_action_status(w)->text(), summary(0, 0, 0, 0, 1));
            // After a refusal the link is the only entry, so neither a partly made folder nor an
            // index was left behind.
            QCOMPARE(QDir(out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                     QStringList{"LINK"});
            return;
        }
        QCOMPARE(rec_action_status(w)->text(), summary(0, 1, 0, 0, 0));
        QCOMPARE(RecoveryVolume::file_sha256(out + "/" + written), sha_of("?ILE.TXT"));
        QFile index(out + "/restore-index.tsv");
        QVERIFY(index.open(QIODevice::ReadOnly));
        // Backslashes are doubled first and the tab is replaced afterwards. In the other order the
        // backslash of the new \t would be doubled too. The escaping keeps a tab in a name from
        // looking like a column separator in the index.
        const QString escaped = QString(path).replace("\\", "\\\\").replace("\t", "\\t");
        QCOMPARE(index.readAll(), "name\tpath\testimate\n" + written.toUtf8() + '\t' +
                                      escaped.toUtf8() + "\tintact\n");
    }

    // At 1366x768, scrolled to the copy buttons, the buttons, the bar, the summary and the whole
    // table are in view, the table taking most of it; the wheel over the table scrolls the
    // table and stops at its end instead of going on with the page.
    void table_fills_the_view() {
        Harness h;
        ui::ClassicFull& w = h.open();
        w.resize(1366, 768);
        w.tabs->setCurrentIndex(3);
        auto* scroll = qobject_cast<QScrollArea*>(w.tabs->widget(3));
        QTRY_COMPARE(w.size(), QSize(1366, 768));
        Rows rows;
        // Enough rows for the table to need scrolling of its own; without that the wheel checks
        // below would have nothing to move.
        for (int i = 0; i < 200; ++i) {
            rows << deleted_row("?ILE.TXT");
        }
        w.fill(rec_table(w), rows);
        QTest::qWait(50);  // the layout settles
        const int view = scroll->viewport()->height();
        QPushButton* copy_all = button(w, "نسخ / استرجاع الكل");
        // Both edges are measured in the coordinates of the scrolled page, so the result does not
        // depend on how far the page is scrolled at the moment.
        const int top = copy_all->mapTo(scroll->widget(), QPoint(0, 0)).y();
        const int bottom =
            rec_table(w)->mapTo(scroll->widget(), QPoint(0, 0)).y() + rec_table(w)->height();
        QVERIFY2(bottom - top <= view, qPrintable(QString("%1 > %2").arg(bottom - top).arg(view)));
        // Requires the table to take at least three quarters of the visible height, written with
        // whole numbers to avoid a division.
        QVERIFY2(rec_table(w)->height() * 4 >= view * 3,
                 qPrintable(QString("%1 of %2").arg(rec_table(w)->height()).arg(view)));

        QScrollBar* page_bar = scroll->verticalScrollBar();
        QScrollBar* table_bar = rec_table(w)->verticalScrollBar();
        // Both bars need room to move. If the page fitted the window, its bar would stay at 0 for
        // that reason alone and the checks below would prove nothing.
        QVERIFY(page_bar->maximum() > 0 && table_bar->maximum() > 0);
        const auto wheel = [&w]() {
            QWidget* viewport = rec_table(w)->viewport();
            const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
            // An angle of -120 is one notch of a common wheel, turned towards the user, which
            // scrolls down.
            QWheelEvent event(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            // As the window system delivers it: only such an event goes on to the parents.
            QSpontaneKeyEvent::setSpontaneous(&event);
            QApplication::sendEvent(viewport, &event);
        };
        page_bar->setValue(0);
        wheel();
        QVERIFY(table_bar->value() > 0);
        QCOMPARE(page_bar->value(), 0);
        // At its end a scroll bar would normally leave the wheel event unused, and Qt would offer
        // it to the parents, here the page. The page bar staying at 0 shows that the table keeps
        // the event.
        table_bar->setValue(table_bar->maximum());
        wheel();
        QCOMPARE(page_bar->value(), 0);
    }
};

QTEST_MAIN(TestRecoveryPage)
#include "test_recovery_page.moc"
