// The update check end to end on Linux: the About dialog's button, the real request through
// Qt Network to an HTTP server on 127.0.0.1 that this test runs, and what the person sees.
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include "engine/program_site.h"
#include "platform/linux_backend.h"
#include "tests/support/window_harness.h"
#include "ui/display_text.h"
#include "zelm_version.h"

namespace {

using Harness = testing_support::WindowHarness<platform::LinuxBackend>;

// Answers every GET with one status and body, or, when silent, never answers.
class VersionServer : public QObject {
  public:
    int status = 200;
    QByteArray body;
    // The request is still recorded, but the connection stays open without an answer, so the
    // client's own timeout has to end the wait.
    bool silent = false;
    // When set, a request for any other path is sent there (302); "loop" sends every
    // request to the next of an endless chain of paths.
    QByteArray redirect_to;
    QStringList requests;  // each request line, in order

    // Port 0 lets the system choose a free port, so parallel runs do not collide. One
    // newConnection signal may cover several waiting connections, hence the loop. Using this
    // object as the context ends the handlers together with the server.
    VersionServer() {
        QVERIFY(server_.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&server_, &QTcpServer::newConnection, this, [this]() {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, this,
                                 [this, socket]() { serve(socket); });
            }
        });
    }
    // The port is known while the server listens and reads as 0 once it is closed, so the address
    // has to be taken before close().
    QString site() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }
    void close() { server_.close(); }

  private:
    // A request may arrive in pieces, so the bytes are collected per socket until the blank line
    // that ends the headers. A GET has no body, so nothing further is awaited.
    void serve(QTcpSocket* socket) {
        QByteArray& request = pending_[socket];
        request += socket->readAll();
        if (!request.contains("\r\n\r\n")) {
            return;
        }
        // Recorded before the silent check, so that a request left unanswered still counts.
        requests << QString::fromLatin1(request.left(request.indexOf("\r\n")));
        if (silent) {
            return;
        }
        // The path is the second word of the request line: "GET /zelmusb/version.json HTTP/1.1"
        // gives "/zelmusb/version.json".
        const QByteArray path = request.split(' ').value(1);
        // The target itself gets the normal answer, which ends a single redirect. With "loop" no
        // path can be equal to the word, as paths start with a slash, so the chain goes on: the
        // first path leads to /hop/1, that to /hop/2, and so forth.
        if (!redirect_to.isEmpty() && path != redirect_to) {
            // The next hop follows from the path asked for, so a request Qt sends again gets
            // the same answer.
            const QByteArray target =
                redirect_to == "loop"
                    ? "/hop/" + QByteArray::number(
                                    (path.startsWith("/hop/") ? path.mid(5).toInt() : 0) + 1)
                    : redirect_to;
            socket->write("HTTP/1.1 302 Found\r\nLocation: " + target +
                          "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            // disconnectFromHost() closes the connection after the bytes still waiting have been
            // written, so the answer is not cut off.
            socket->disconnectFromHost();
            return;
        }
        socket->write("HTTP/1.1 " + QByteArray::number(status) + " X\r\n" +
                      "Content-Type: application/json\r\nContent-Length: " +
                      QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        socket->disconnectFromHost();
    }

    QTcpServer server_;
    QHash<QTcpSocket*, QByteArray> pending_;
};

// Picks the question boxes out of everything the scripted dialogs recorded, in the order they were
// shown.
QList<testing_support::ScriptedDialogs::Shown> questions(
    const testing_support::ScriptedDialogs& d) {
    QList<testing_support::ScriptedDialogs::Shown> out;
    for (const auto& s : d.shown) {
        if (s.kind == QLatin1String("question")) {
            out << s;
        }
    }
    return out;
}

// Opens the About dialog, presses its update button and closes it.
void check_from_about(Harness& h, const QString& while_checking) {
    // The action is queued before show_about() opens the dialog it is meant for. The label is read
    // straight after the click, so the "checking" text has to be set at once and not when the
    // request gets going. Closing the dialog does not cancel the check; callers wait for its
    // result afterwards.
    h.dialogs->dialog_actions.enqueue([while_checking](QDialog* d) {
        testing_support::find_button(d, QStringLiteral("التحقق من التحديث"))->click();
        QCOMPARE(d->findChild<QLabel*>(QStringLiteral("about_update_state"))->text(),
                 while_checking);
        d->reject();
    });
    h.window->show_about();
}

const QString kChecking = QStringLiteral("جاري التحقق من التحديث...");
const QString kLatest = QStringLiteral("أنت تستخدم أحدث إصدار: " ZELM_VERSION);
const QString kUnreadable = QStringLiteral("تعذر قراءة معلومات التحديث.");
const QString kUnreachable = QStringLiteral("تعذر الاتصال بخادم التحديث.");
// The server's port is not known when the table is built, so rows carry this marker and check()
// replaces it with the real address.
const QString kPage = QStringLiteral("{page}");

}  // namespace

// Each test starts a local server, points the program's site at it and then opens a window, so the
// button's request goes to that server. The site is set before the button is pressed, and the
// server is declared before the window so that it outlives it.
class TestUpdateServer : public QObject {
    Q_OBJECT

  private:
    QString saved_site_;

  private slots:
    // The program's site is shared by the whole process, so the value found at the start is kept
    // here and put back after the last test.
    void initTestCase() {
        saved_site_ = engine::program_site();
        // The test's server is local; a proxy of the machine must not stand in between.
        qunsetenv("http_proxy");
        qunsetenv("HTTP_PROXY");
        qunsetenv("all_proxy");
    }
    void cleanupTestCase() { engine::set_program_site(saved_site_); }

    // The "yes" column is the answer waiting for the question box; in rows that expect no question
    // it goes unused. An empty "opened" beside a filled "asked" means the person was asked and
    // declined.
    void check_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("silent");
        QTest::addColumn<bool>("yes");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("asked");   // the address the question shows; empty: none
        QTest::addColumn<QString>("opened");  // empty: nothing opened

        const QString dl = QStringLiteral("https://dl.zelm.example/zelm-2.6.exe");
        QTest::newRow("same version")
            << 200 << QByteArray("{\"version\":\"" ZELM_VERSION "\",\"url\":\"x\"}") << false
            << true << kLatest << ""
            << "";
        // The version sent here is fixed while the running one is ZELM_VERSION, so the row holds
        // as long as the build version is below 2.5.10.
        QTest::newRow("2.5.10 is newer, yes")
            << 200
            << QByteArray(
                   "{\"version\":\"2.5.10\",\"url\":\"https://dl.zelm.example/zelm-2.6.exe\"}")
            << false << true << "يتوفر إصدار أحدث: 2.5.10" << dl << dl;
        QTest::newRow("2.6 is newer, no")
            << 200
            << QByteArray("{\"version\":\"2.6\",\"url\":\"https://dl.zelm.example/zelm-2.6.exe\"}")
            << false << false << "يتوفر إصدار أحدث: 2.6" << dl << "";
        // Built from ZELM_VERSION, so it is newer for any build. Without a "url" member both the
        // question and the opened address use the program's own page.
        QTest::newRow("no url: the web page")
            << 200 << QByteArray("{\"version\":\"" ZELM_VERSION ".1\"}") << false << true
            << QStringLiteral("يتوفر إصدار أحدث: " ZELM_VERSION ".1") << kPage << kPage;
        QTest::newRow("url of another scheme: the web page")
            << 200
            << QByteArray("{\"version\":\"2.6\",\"url\":\"file:///C:/Windows/System32/cmd.exe\"}")
            << false << true << "يتوفر إصدار أحدث: 2.6" << kPage << kPage;
        // Like the row after it, this holds while the build version is not below the fixed one it
        // sends. An older published version shows the same text as an equal one.
        QTest::newRow("2.5 is not newer")
            << 200 << QByteArray("{\"version\":\"2.5\"}") << false << true << kLatest << ""
            << "";
        QTest::newRow("2.4.99 is not newer")
            << 200 << QByteArray("{\"version\":\"2.4.99\"}") << false << true << kLatest << ""
            << "";
        QTest::newRow("letter first")
            << 200 << QByteArray("{\"version\":\"v2.6\"}") << false << true << kUnreadable << ""
            << "";
        QTest::newRow("suffix") << 200 << QByteArray("{\"version\":\"2.6.0-beta\"}") << false
                                << true << kUnreadable << ""
                                << "";
        QTest::newRow("empty version")
            << 200 << QByteArray("{\"version\":\"\"}") << false << true << kUnreadable << ""
            << "";
        QTest::newRow("no version") << 200 << QByteArray("{\"url\":\"https://dl.zelm.example/\"}")
                                    << false << true << kUnreadable << ""
                                    << "";
        QTest::newRow("not JSON") << 200 << QByteArray("<html>2.6</html>") << false << true
                                  << kUnreadable << ""
                                  << "";
        // The reply is valid JSON with a newer version, so its size alone makes it unreadable and
        // no question may follow.
        QByteArray large = "{\"version\":\"2.6\",\"url\":\"https://dl.zelm.example/\",\"notes\":\"";
        large += QByteArray(64 * 1024, 'x') + "\"}";
        QTest::newRow("larger than the limit") << 200 << large << false << true << kUnreadable << ""
                                               << "";
        // An error status counts as a server that could not be reached, not as an unreadable
        // reply, although a body was sent.
        QTest::newRow("404") << 404 << QByteArray("not found") << false << true << kUnreachable
                             << ""
                             << "";
        QTest::newRow("never answers") << 200 << QByteArray() << true << true << kUnreachable << ""
                                       << "";
    }

    void check() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, silent);
        QFETCH(bool, yes);
        QFETCH(QString, label);
        QFETCH(QString, asked);
        QFETCH(QString, opened);

        VersionServer server;
        server.status = status;
        server.body = body;
        server.silent = silent;
        engine::set_program_site(server.site());
        const QString page = server.site() + QStringLiteral("/zelmusb/");
        // Rows without the marker pass through unchanged, and empty ones stay empty.
        asked.replace(kPage, page);
        opened.replace(kPage, page);

        Harness h;
        ui::ClassicFull& w = h.open();
        // One second is short enough for the silent server's row to time out while QTRY_COMPARE is
        // still waiting for the label.
        w.update_settings.request_timeout_seconds = 1;
        h.dialogs->question_answers.enqueue(yes);
        check_from_about(h, kChecking);
        QTRY_COMPARE(w.about_update_state->text(), label);

        // One press makes one request. The line holds a bare path, as sent to the server itself; a
        // request through a proxy would carry the full address.
        QCOMPARE(server.requests, QStringList{"GET /zelmusb/version.json HTTP/1.1"});
        const auto asked_boxes = questions(*h.dialogs);
        if (asked.isEmpty()) {
            QVERIFY(asked_boxes.isEmpty());
        } else {
            QCOMPARE(asked_boxes.size(), 1);
            QCOMPARE(asked_boxes[0].title, QStringLiteral("تحديث متوفر"));
            // The box repeats the label, asks, and shows the address on a line of its own. The
            // address is direction-isolated, so its left-to-right text keeps its order among the
            // Arabic.
            QCOMPARE(
                asked_boxes[0].text.split(QLatin1Char('\n')),
                (QStringList{label, QStringLiteral("فتح صفحة التحميل؟"), ui::isolated(asked)}));
        }
        // The address is opened after a "yes" and must be the very one the question showed.
        QCOMPARE(h.dialogs->texts(QStringLiteral("url")),
                 opened.isEmpty() ? QStringList() : QStringList{opened});
        // Failures are told in the dialog's label alone, so even the unreachable rows must not
        // raise a warning box.
        QVERIFY(h.dialogs->texts(QStringLiteral("warning")).isEmpty());
        // The update check writes no log line.
        for (const QString& line : testing_support::log_messages(w)) {
            QVERIFY2(!line.contains(QStringLiteral("تحديث")), qPrintable(line));
        }
    }

    // The last column counts different paths, not requests. One redirect gives the original path
    // and the target, 2 in all; the endless chain gives the original and /hop/1 to /hop/5, 6 in
    // all.
    void redirects_data() {
        QTest::addColumn<QByteArray>("redirect_to");
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("requests");
        QTest::newRow("one redirect is followed")
            << QByteArray("/moved/version.json") << kLatest << 2;
        // The request gives up after five redirects: the original and five more paths (Qt
        // may send a request again when the server closes a connection early).
        QTest::newRow("endless redirects") << QByteArray("loop") << kUnreachable << 6;
    }

    void redirects() {
        QFETCH(QByteArray, redirect_to);
        QFETCH(QString, label);
        QFETCH(int, requests);
        VersionServer server;
        server.body = "{\"version\":\"" ZELM_VERSION "\"}";
        server.redirect_to = redirect_to;
        engine::set_program_site(server.site());
        Harness h;
        ui::ClassicFull& w = h.open();
        check_from_about(h, kChecking);
        QTRY_COMPARE(w.about_update_state->text(), label);
        // A request that Qt repeats asks for the same path again, so duplicates are dropped before
        // counting. The full list is printed on failure.
        QStringList paths = server.requests;
        paths.removeDuplicates();
        QVERIFY2(paths.size() == requests, qPrintable(server.requests.join(QLatin1Char('\n'))));
    }

    // The address is taken while the server listens, and then the port is closed. The connection
    // is refused at once, so the default timeout can stay.
    void no_server() {
        VersionServer server;
        engine::set_program_site(server.site());
        server.close();
        Harness h;
        ui::ClassicFull& w = h.open();
        check_from_about(h, kChecking);
        QTRY_COMPARE(w.about_update_state->text(), kUnreachable);
    }

    // The result goes to the label of the dialog opened last, even though that dialog did not
    // start the check and is closed by then. The first label keeps its "checking" text.
    void result_after_the_dialogs_closed() {
        VersionServer server;
        server.body = "{\"version\":\"" ZELM_VERSION "\"}";
        engine::set_program_site(server.site());
        Harness h;
        ui::ClassicFull& w = h.open();
        // The first dialog starts a check; a second opens and both close before it ends.
        check_from_about(h, kChecking);
        // A QPointer turns null when its label is deleted, so the check below also shows that both
        // labels outlive their closed dialogs.
        QPointer<QLabel> first = w.about_update_state;
        h.dialogs->dialog_actions.enqueue([](QDialog* d) { d->reject(); });
        w.show_about();
        QPointer<QLabel> second = w.about_update_state;
        QVERIFY(first && second && first != second);
        QTRY_COMPARE(second->text(), kLatest);
        QCOMPARE(first->text(), kChecking);
    }

    // The button does not merge presses: two clicks in one dialog send two requests, and each
    // brings its own question. Two answers are queued so that neither box is left without one.
    void two_presses_two_requests() {
        VersionServer server;
        server.body = "{\"version\":\"2.6\"}";
        engine::set_program_site(server.site());
        Harness h;
        ui::ClassicFull& w = h.open();
        h.dialogs->question_answers << false << false;
        h.dialogs->dialog_actions.enqueue([](QDialog* d) {
            QPushButton* check =
                testing_support::find_button(d, QStringLiteral("التحقق من التحديث"));
            check->click();
            check->click();
            d->reject();
        });
        w.show_about();
        // The wait is on the number of questions, because the label already has its final text
        // after the first result and would not show that the second has arrived.
        QTRY_COMPARE(questions(*h.dialogs).size(), 2);
        QCOMPARE(server.requests.size(), 2);
        QCOMPARE(w.about_update_state->text(), QStringLiteral("يتوفر إصدار أحدث: 2.6"));
    }
};

// The tests open real widgets, so this main creates a full QApplication rather than the guiless
// one.
QTEST_MAIN(TestUpdateServer)
#include "test_update_server.moc"
