/*
 * Puts a window through a list of language changes, then builds a message box and compares its
 * button texts and layout direction with the row's values. The data method supplies the languages
 * and expected results, and the test method applies them to a fresh harness for each row. The box
 * must be built after the last change, because its standard buttons take their texts from the
 * translation in force at that moment.
 */
#include <QApplication>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

#include "tests/support/window_harness.h"
#include "ui/qt_translations.h"

using testing_support::WindowHarness;

// Qt's own buttons speak the window's language, and message boxes follow its direction.
class TestQtLanguage : public QObject {
    Q_OBJECT
  private slots:
    void buttons_and_direction_follow_the_window_data();
    void buttons_and_direction_follow_the_window();
};

void TestQtLanguage::buttons_and_direction_follow_the_window_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("yes");
    QTest::addColumn<QString>("cancel");
    QTest::addColumn<int>("direction");
    // An empty list means no call to apply_language, so this row checks the state the window
    // starts in.
    QTest::newRow("arabic at start") << QString() << "نعم"
                                     << "ألغِ" << int(Qt::RightToLeft);
    QTest::newRow("english") << "en"
                             << "&Yes"
                             << "Cancel" << int(Qt::LeftToRight);
    // Going to English and back shows that the Arabic texts and direction return after being
    // replaced.
    QTest::newRow("back to arabic") << "en,ar"
                                    << "نعم"
                                    << "ألغِ" << int(Qt::RightToLeft);
}

void TestQtLanguage::buttons_and_direction_follow_the_window() {
    if (ui::qt_arabic_translation_file().isEmpty()) {
        QSKIP("qtbase_ar.qm is not installed (Debian: qt6-translations-l10n)");
    }
    QFETCH(QString, language);
    QFETCH(QString, yes);
    QFETCH(QString, cancel);
    QFETCH(int, direction);
    WindowHarness<> harness;
    ui::ClassicFull& window = harness.open();
    // SkipEmptyParts makes an empty string give no codes instead of one empty code.
    for (const QString& code : language.split(',', Qt::SkipEmptyParts)) {
        window.apply_language(code);
    }
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Zelm USB Inspector"), QStringLiteral("x"),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    // The "&" that marks a shortcut letter is removed on both sides here, while Cancel below must
    // match exactly.
    QCOMPARE(box.button(QMessageBox::Yes)->text().remove('&'), QString(yes).remove('&'));
    QCOMPARE(box.button(QMessageBox::Cancel)->text(), cancel);
    QCOMPARE(int(box.layoutDirection()), direction);
    QCOMPARE(int(QApplication::layoutDirection()), direction);
}

QTEST_MAIN(TestQtLanguage)
#include "test_qt_language.moc"
