#include <QLabel>
#include <QStatusBar>
#include <QtTest>

#include "tests/support/window_harness.h"
#include "ui/rights_notice.h"

using testing_support::WindowHarness;

// Without administrator rights the window says so once, in the log and in a status-bar
// label that later status texts do not replace; with them it says nothing.
class TestRightsNotice : public QObject {
    Q_OBJECT
  private slots:
    void said_once_without_rights_data();
    void said_once_without_rights();
};

void TestRightsNotice::said_once_without_rights_data() {
    QTest::addColumn<bool>("admin");
    QTest::newRow("standard user") << false;
    QTest::newRow("administrator") << true;
}

void TestRightsNotice::said_once_without_rights() {
    QFETCH(bool, admin);
    WindowHarness<> harness;
    harness.backend->admin = admin;
    ui::ClassicFull& window = harness.open();
    ui::show_missing_rights_notice(window, harness.backend->is_admin());
    window.set_status(QStringLiteral("later status"));

    const QStringList lines = testing_support::log_messages(window);
    QCOMPARE(lines.count(ui::missing_rights_text()), admin ? 0 : 1);
    auto* label = window.statusBar()->findChild<QLabel*>(QStringLiteral("missing_rights_label"));
    QCOMPARE(label != nullptr, !admin);
    if (label) {
        QVERIFY(label->isVisible());
        QCOMPARE(label->toolTip(), ui::missing_rights_text());
    }
}

QTEST_MAIN(TestRightsNotice)
#include "test_rights_notice.moc"
