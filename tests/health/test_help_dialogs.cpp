// The Help menu's dialogs and the health report dialog on the real window, offscreen, with the
// person's answers given in advance.
#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextList>
#include <QToolBar>
#include <QtTest>

#include "engine/program_site.h"
#include "platform/invoking_user.h"
#include "tests/support/page_widgets.h"
#include "tests/support/window_harness.h"
#include "zelm_version.h"

using namespace testing_support::page_widgets;

namespace {

using Harness = testing_support::WindowHarness<>;
using Shown = testing_support::ScriptedDialogs::Shown;

// Matches the full visible text among the menu's direct actions; submenus aren't searched. The
// result is nullptr when nothing matches, and callers use it without a check, so the text must be
// exactly what the menu shows at that moment.
QAction* help_entry(ui::ClassicFull& w, const QString& text) {
    for (QAction* a : w.menu_help->actions()) {
        if (a->text() == text) {
            return a;
        }
    }
    return nullptr;
}

// Same lookup as help_entry, on the toolbar's own actions; health_report uses it to start the
// report through the real button rather than the slot.
QAction* toolbar_entry(ui::ClassicFull& w, const QString& text) {
    for (QAction* a : w.toolbar->actions()) {
        if (a->text() == text) {
            return a;
        }
    }
    return nullptr;
}

// Clicks a standard button by its role, so the call works whatever language the button is labelled
// in. QVERIFY returns from the enclosing function, which therefore has to be void; on failure only
// this helper ends, and the caller carries on with the failure recorded.
void press(QDialog* dialog, QDialogButtonBox::StandardButton which) {
    QDialogButtonBox* box = dialog->findChild<QDialogButtonBox*>();
    QVERIFY(box != nullptr);
    QVERIFY(box->button(which) != nullptr);
    box->button(which)->click();
}

// The harness logs dialogs, warnings and opened addresses in one list, told apart by kind. This
// keeps the dialogs in the order they were shown, so first() and [0] are the earliest, and a
// warning doesn't upset the counts.
QList<Shown> dialogs_shown(const testing_support::ScriptedDialogs& d) {
    QList<Shown> out;
    for (const Shown& s : d.shown) {
        if (s.kind == QLatin1String("dialog")) {
            out << s;
        }
    }
    return out;
}

// A USB volume with a disk behind it, enough for the health report to run. Tests put it straight
// into w.current instead of selecting a drive in the window; fields not set here keep their
// defaults.
engine::DriveRecord selected_drive() {
    engine::DriveRecord r;
    r.volume.drive = QStringLiteral("E:");
    r.volume.friendly_name = QStringLiteral("SanDisk Cruzer");
    r.volume.bus_type = platform::BusType::Usb;
    r.volume.has_disk = true;
    return r;
}

}  // namespace

// Each test opens its own Harness and window, so language, selection and logged dialogs don't
// carry over between rows. Answers are queued before the action that opens the dialog. QCOMPARE
// and QVERIFY inside an answer leave only that lambda; the test body then continues with the
// failure recorded.
class TestHelpDialogs : public QObject {
    Q_OBJECT

  private slots:
    // Null and empty strings mean different things in these rows: QString() is "not typed" or "as
    // built", while "" is a real empty text. Swapping one for the other changes what a row tests.
    void settings_data() {
        QTest::addColumn<bool>("start_english");
        QTest::addColumn<int>("language");    // the item chosen; -1 leaves it
        QTest::addColumn<QString>("folder");  // typed; null leaves it
        QTest::addColumn<int>("button");      // Ok, Cancel, or 0: the window's close button
        QTest::addColumn<QString>("ui_lang");
        QTest::addColumn<QString>("recovery_folder");  // null: as built
        QTest::addColumn<QString>("status");

        // Kept as int because the button column is declared int and QtTest checks the type of the
        // streamed value. The 0 used for the close button can't clash, since no real standard
        // button has that value.
        const int ok = QDialogButtonBox::Ok;
        const int cancel = QDialogButtonBox::Cancel;
        // Nothing is edited, yet the status must turn from "was changed" into the ready text; that
        // is how the row sees that OK applied the language again.
        QTest::newRow("OK with the language unchanged re-applies it")
            << false << -1 << QString() << ok << "ar" << QString() << "جاهز";
        QTest::newRow("OK with English")
            << false << 1 << QString() << ok << "en" << QString() << "Ready";
        QTest::newRow("OK back to Arabic")
            << true << 0 << QString() << ok << "ar" << QString() << "جاهز";
        // The "" literals become empty but not null strings, so the field really is cleared and
        // the expected folder is empty rather than the built one.
        QTest::newRow("OK with an empty folder") << false << -1 << "" << ok << "ar"
                                                 << ""
                                                 << "جاهز";
        // The outer spaces and the trailing backslash must survive: the folder is neither trimmed
        // nor normalised on its way to the recovery page.
        QTest::newRow("OK with a folder exactly as typed")
            << false << -1 << "  D:\\Rescue\\ " << ok << "ar"
            << "  D:\\Rescue\\ "
            << "جاهز";
        // Both fields are edited, so a dialog that applied changes while they were being made
        // would show up here as "en" or as the other folder.
        QTest::newRow("Cancel after editing both")
            << false << 1 << "D:\\Other" << cancel << "ar" << QString() << "was changed";
        QTest::newRow("closed after editing")
            << true << 0 << "D:\\Other" << 0 << "en" << QString() << "was changed";
    }

    void settings() {
        QFETCH(bool, start_english);
        QFETCH(int, language);
        QFETCH(QString, folder);
        QFETCH(int, button);
        QFETCH(QString, ui_lang);
        QFETCH(QString, recovery_folder);
        QFETCH(QString, status);

        // Without the toggle the window starts in Arabic, which is why rows with start_english
        // false expect "ar" when the language is left alone.
        Harness h;
        ui::ClassicFull& w = h.open();
        if (start_english) {
            w.toggle_language();
        }
        const QString built_folder = rec_dest(w)->text();
        // A marker the program would not write itself. It is set after the optional language
        // switch, so whatever the status holds at the end comes from the dialog: the marker if
        // nothing was applied, the ready text if the language was.
        w.status_message->setText(QStringLiteral("was changed"));

        // Runs while trigger() below is still in progress, so capturing the locals by reference is
        // sound.
        h.dialogs->dialog_actions.enqueue([&](QDialog* d) {
            QCOMPARE(d->size(), QSize(460, 220));
            QCOMPARE(d->parentWidget(), &w);
            // Found by object name, which doesn't depend on the language the dialog is opened in.
            auto* combo = d->findChild<QComboBox*>(QStringLiteral("settings_language"));
            auto* edit = d->findChild<QLineEdit*>(QStringLiteral("settings_recovery_folder"));
            QVERIFY(combo && edit);
            QCOMPARE(combo->count(), 2);
            QCOMPARE(combo->itemText(0), QStringLiteral("العربية"));
            QCOMPARE(combo->itemText(1), QStringLiteral("English"));
            // Opened in English, English is preselected.
            QCOMPARE(combo->currentIndex(), start_english ? 1 : 0);
            QCOMPARE(edit->text(), built_folder);
            if (language >= 0) {
                combo->setCurrentIndex(language);
            }
            if (!folder.isNull()) {
                edit->setText(folder);
            }
            if (button != 0) {
                press(d, static_cast<QDialogButtonBox::StandardButton>(button));
            } else {
                // QDialog turns a close into a rejection, so the edits must be dropped just as
                // with Cancel.
                d->close();
            }
        });
        // Looked up by the Arabic text even in rows that switched to English first, so this relies
        // on the menu entry keeping that text after the switch.
        help_entry(w, QStringLiteral("الإعدادات"))->trigger();

        QCOMPARE(dialogs_shown(*h.dialogs).size(), 1);
        QCOMPARE(dialogs_shown(*h.dialogs).first().title,
                 QStringLiteral("إعدادات Zelm USB Inspector"));
        QCOMPARE(w.ui_lang, ui_lang);
        QCOMPARE(w.layoutDirection(), ui_lang == "en" ? Qt::LeftToRight : Qt::RightToLeft);
        // isNull, not isEmpty: the "empty folder" row expects "", while a Cancel row carries a
        // null string and expects built_folder.
        QCOMPARE(rec_dest(w)->text(), recovery_folder.isNull() ? built_folder : recovery_folder);
        QCOMPARE(w.status_message->text(), status);
    }

    // Opens the dialog twice: the first answer checks the contents and uses the links, the second
    // just closes. The second opening shows that the window's label reference moves on to the
    // newer dialog.
    void about() {
        Harness h;
        ui::ClassicFull& w = h.open();
        const QString page = engine::program_web_page();
        QVERIFY(page.endsWith(QLatin1String("/zelmusb/")));
        QVERIFY(page.startsWith(engine::program_site()));

        h.dialogs->dialog_actions.enqueue([&](QDialog* d) {
            QCOMPARE(d->size(), QSize(520, 330));
            QCOMPARE(d->parentWidget(), &w);
            auto* info = d->findChild<QLabel*>(QStringLiteral("about_info"));
            QVERIFY(info != nullptr);
            QVERIFY(info->wordWrap());
            // The version is joined at compile time by adjacent string literals, so ZELM_VERSION
            // has to be a string literal macro.
            QVERIFY(info->text().startsWith(QStringLiteral("الإصدار: <b>" ZELM_VERSION "</b>")));
            QVERIFY(info->text().contains(QStringLiteral("المطور / العلامة: <b>Zelm</b>")));
            QVERIFY(info->text().contains(
                QStringLiteral("الموقع الرسمي: <a href=\"%1\">%1</a>").arg(page)));
            QCOMPARE(w.about_update_state.data(),
                     d->findChild<QLabel*>(QStringLiteral("about_update_state")));
            QCOMPARE(w.about_update_state->text(),
                     QStringLiteral("حالة التحديث: لم يتم التحقق بعد."));
            // The link and both web buttons open the web page.
            emit info->linkActivated(page);
            testing_support::find_button(d, QStringLiteral("فتح الموقع"))->click();
            testing_support::find_button(d, QStringLiteral("صفحة التحميل"))->click();
            // Only looked up, not clicked: a click would start a check and could change the state
            // text compared above.
            QVERIFY(testing_support::find_button(d, QStringLiteral("التحقق من التحديث")));
            press(d, QDialogButtonBox::Close);
        });
        h.dialogs->dialog_actions.enqueue([](QDialog* d) { d->close(); });
        help_entry(w, QStringLiteral("حول البرنامج"))->trigger();
        // Copied before the second opening moves the member. A QPointer becomes null when its
        // label is destroyed, so a later non-null value proves the first dialog still exists.
        QPointer<QLabel> first = w.about_update_state;
        help_entry(w, QStringLiteral("حول البرنامج"))->trigger();

        // Three addresses: one from the link and one from each of the two web buttons. The second
        // dialog opens none.
        QCOMPARE(h.dialogs->texts(QStringLiteral("url")), QStringList(3, page));
        const QList<Shown> shown = dialogs_shown(*h.dialogs);
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown[0].title, QStringLiteral("حول Zelm USB Inspector"));
        // Both dialogs stay with the window; the reference is the second one's label.
        QVERIFY(first);
        QVERIFY(w.about_update_state);
        QVERIFY(w.about_update_state != first);
        QCOMPARE(w.findChildren<QDialog*>(QStringLiteral("about_dialog")).size(), 2);
    }

    // The address goes into the label's rich text, inside an href. The quote and bracket in this
    // one would end the link early and start an image tag, so the text must hold the escaped form
    // and no raw tag.
    void about_escapes_the_site_address() {
        Harness h;
        ui::ClassicFull& w = h.open();
        // The site address is global to the process, not part of the window, so it has to be saved
        // here and put back at the end or later tests would see the altered one.
        const QString saved = engine::program_site();
        engine::set_program_site(QStringLiteral("https://zelm.example/a\"><img src=x>"));
        h.dialogs->dialog_actions.enqueue([](QDialog* d) {
            const QString text = d->findChild<QLabel*>(QStringLiteral("about_info"))->text();
            QVERIFY(!text.contains(QLatin1String("<img")));
            QVERIFY(text.contains(QLatin1String("&lt;img src=x&gt;")));
        });
        w.show_about();
        engine::set_program_site(saved);
    }

    // The help text is checked by structure rather than word for word: the answer collects
    // headings and numbered steps from the document, and the comparisons follow once the dialog
    // has closed.
    void detailed_help() {
        Harness h;
        ui::ClassicFull& w = h.open();
        QAction* entry = help_entry(w, QStringLiteral("شرح مفصل"));
        QCOMPARE(entry->shortcut(), QKeySequence(Qt::Key_F1));
        QList<QPair<int, QString>> headings;
        int steps = 0;
        h.dialogs->dialog_actions.enqueue([&](QDialog* d) {
            QCOMPARE(d->size(), QSize(720, 560));
            auto* view = d->findChild<QTextBrowser*>(QStringLiteral("help_view"));
            QVERIFY(view && view->isReadOnly());
            // Walks the document paragraph by paragraph. headingLevel() is 0 for ordinary text, so
            // only real headings are recorded, with their level and in reading order.
            for (QTextBlock b = view->document()->begin(); b.isValid(); b = b.next()) {
                if (b.blockFormat().headingLevel() > 0) {
                    headings.append({b.blockFormat().headingLevel(), b.text()});
                }
                // Each list item is a block of its own, so this counts the items of all decimal
                // lists together; bullet points are left out.
                if (b.textList() != nullptr &&
                    b.textList()->format().style() == QTextListFormat::ListDecimal) {
                    ++steps;
                }
            }
            press(d, QDialogButtonBox::Close);
        });
        // F1 reaches the same entry.
        w.activateWindow();
        // A shortcut fires only in the active window, so the key press has to wait for activation.
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QTest::keyClick(&w, Qt::Key_F1);

        const QList<Shown> shown = dialogs_shown(*h.dialogs);
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].title, QStringLiteral("الشرح المفصل - Zelm USB Inspector"));
        QCOMPARE(headings, (QList<QPair<int, QString>>{{2, "Zelm USB Inspector"},
                                                       {3, "الفحص والحماية"},
                                                       {3, "مستكشف USB"},
                                                       {3, "البحث والاسترجاع"},
                                                       {4, "طريقة استخدام PhotoRec"},
                                                       {3, "صحة USB"},
                                                       {3, "إصلاح USB"},
                                                       {3, "Disk Image"},
                                                       {3, "مهم"}}));
        QCOMPARE(steps, 8);
        for (const char* lead : {"التنقل:", "المستوى 1:", "المستوى 2:", "المستوى 3:", "مهم:",
                                 "Quick Format:", "Full Format:", "Secure Erase:", "تنبيه:"}) {
            // The lead phrase is passed as the message, so a failure names the phrase that is
            // missing.
            QVERIFY2(shown[0].text.contains(QString::fromUtf8(lead)), lead);
        }
#ifdef Q_OS_LINUX
        // Linux words on Linux: the scanner that runs and the folder the recovery uses.
        QVERIFY(shown[0].text.contains(QLatin1String("ClamAV")));
        QVERIFY(shown[0].text.contains(QDir::toNativeSeparators(platform::user_home_folder()) +
                                       "/RecoveredUSB_Deleted"));
#endif
    }

    // The rows fix the order of preference: the output if it has any visible text, otherwise the
    // errors, otherwise a fixed "no information" sentence. The chosen text is trimmed at both
    // ends, while its inner line breaks stay.
    void health_report_data() {
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        QTest::addColumn<QString>("shown");

        const QString report =
            QStringLiteral("\n\nNumber            : 1\nFriendlyName      : SanDisk Cruzer\n\n\n");
        QTest::newRow("report") << report << "" << report.trimmed();
        QTest::newRow("report and errors: only the report")
            << report << "Get-Partition : Access denied\n"
            << report.trimmed();
        QTest::newRow("errors only") << ""
                                     << "\nGet-Disk : Access denied\n"
                                     << "Get-Disk : Access denied";
        // Output of only spaces and line breaks trims to nothing, so the error text must be
        // chosen; testing for an empty string before trimming would show a blank report.
        QTest::newRow("blank output counts as none") << "\n  \n"
                                                     << "Get-Disk : failed"
                                                     << "Get-Disk : failed";
        QTest::newRow("nothing at all") << ""
                                        << ""
                                        << "لا توجد معلومات.";
        // A missing letter arrives as a NUL character, inserted through arg() because a NUL in the
        // literal would end the string. It must become one space, not vanish: 11 spaces, the NUL
        // and 1 space give 13, which keeps the Type column aligned.
        QTest::newRow("a partition without letter")
            << QStringLiteral("DiskNumber DriveLetter Type\n         2           %1 Reserved\n")
                   .arg(QChar(0))
            << ""
            << "DiskNumber DriveLetter Type\n         2             Reserved";
        QTest::newRow("device text is cleaned")
            << "FriendlyName : Cruzer\u202Eexe.txt\u200B\nSize : 1"
            << ""
            << "FriendlyName : Cruzerexe.txt\nSize : 1";
    }

    void health_report() {
        QFETCH(QString, out);
        QFETCH(QString, err);
        QFETCH(QString, shown);
        Harness h;
        ui::ClassicFull& w = h.open();
        w.current = selected_drive();
        // The first value is 1 in every row, with or without a report, so what is shown has to
        // depend on the two texts alone.
        h.backend->health_result = platform::PsResult{1, out, err};
        h.dialogs->dialog_actions.enqueue([](QDialog* d) {
            QCOMPARE(d->size(), QSize(700, 460));
            QVERIFY(d->findChild<QPlainTextEdit*>()->isReadOnly());
            press(d, QDialogButtonBox::Close);
        });
        toolbar_entry(w, QStringLiteral("صحة USB"))->trigger();
        // The report comes back after trigger() has returned, so the check polls until the dialog
        // has been logged; the lines after it can then compare directly.
        QTRY_COMPARE(dialogs_shown(*h.dialogs).size(), 1);
        QCOMPARE(dialogs_shown(*h.dialogs).first().title, QStringLiteral("صحة USB"));
        QCOMPARE(dialogs_shown(*h.dialogs).first().text, shown);
        QVERIFY(h.dialogs->texts(QStringLiteral("warning")).isEmpty());
    }

    void health_report_needs_a_selected_volume() {
        Harness h;
        ui::ClassicFull& w = h.open();
        // Primed so that a wrongly started query would show itself as a second warning with this
        // text.
        h.backend->health_failure = QStringLiteral("must not run");
        QVERIFY(!w.current);
        w.show_usb_health();
        QCOMPARE(h.dialogs->texts(QStringLiteral("warning")), QStringList{"اختر USB أولًا."});
        // Gives a wrongly started worker time to deliver its result; without the wait, the count
        // below could pass before a second warning arrived.
        QTest::qWait(50);
        QVERIFY(w.workers.isEmpty());
        QCOMPARE(h.dialogs->texts(QStringLiteral("warning")).size(), 1);
    }

    // A query that fails altogether is a different case from one that returns error text: the
    // message goes into a warning, the status reports an error, and no report dialog opens.
    void health_report_failure() {
        Harness h;
        ui::ClassicFull& w = h.open();
        w.current = selected_drive();
        h.backend->health_failure =
            QStringLiteral("PowerShell command timed out after 60 seconds.");
        w.show_usb_health();
        QTRY_COMPARE(h.dialogs->texts(QStringLiteral("warning")),
                     QStringList{"PowerShell command timed out after 60 seconds."});
        QCOMPARE(w.status_message->text(), QStringLiteral("حدث خطأ"));
        QVERIFY(dialogs_shown(*h.dialogs).isEmpty());
    }
};

// Supplies main() with the application object the widgets need. The moc include has to follow
// because the Q_OBJECT class is defined in this source file rather than in a header.
QTEST_MAIN(TestHelpDialogs)
#include "test_help_dialogs.moc"
