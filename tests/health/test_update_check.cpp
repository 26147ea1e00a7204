// Reading the published update information: the version rule and every outcome.
#include <QtTest>

#include "engine/update_check.h"
#include "zelm_version.h"

using engine::UpdateOutcome;
using Kind = engine::UpdateOutcome::Kind;

// This lets a QVariant carry the enum, so it can be a column of a test table. The macro
// specialises a Qt template and therefore has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(engine::UpdateOutcome::Kind)

namespace {

// This is the address the outcome falls back to when the reply offers no usable one of its own.
const QString kPage = QStringLiteral("https://zelm.example/zelmusb/");

// The version rule is shown against a fixed running version, so the table holds across releases.
const QString kRunning = QStringLiteral("2.5.9");

// Wraps a reply as the result of a finished run, with no error text. Passing kRunning replaces the
// default running version, so the tables keep their meaning when the program's version changes.
UpdateOutcome read(const QString& out, int exit_code = 0) {
    return engine::read_update_reply(platform::PsResult{exit_code, out, QString()}, kPage,
                                     kRunning);
}

}  // namespace

// The tests hand read_update_reply() a finished run and look at the outcome, so no network is
// involved. Most rows use the read() helper with its fixed version; one test leaves that argument
// out to check the default.
class TestUpdateCheck : public QObject {
    Q_OBJECT

  private slots:
    // Versions are compared part by part as numbers. Anything that is not digits separated by
    // single dots is Unreadable, and an older published version counts as UpToDate.
    void published_version_data() {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("version");

        QTest::newRow("same version") << R"({"version":"2.5.9"})" << Kind::UpToDate << "2.5.9";
        // The last parts compare as 10 against 9. Compared as text, "10" would sort before "9" and
        // the update would be missed.
        QTest::newRow("numbers, not text") << R"({"version":"2.5.10"})" << Kind::Newer << "2.5.10";
        QTest::newRow("minor step") << R"({"version":"2.6"})" << Kind::Newer << "2.6";
        // The first three parts are equal, so the extra part decides. The next row is the reverse:
        // "2.5" lacks the 9 and is therefore not newer than 2.5.9.
        QTest::newRow("longer sequence") << R"({"version":"2.5.9.1"})" << Kind::Newer << "2.5.9.1";
        QTest::newRow("shorter sequence") << R"({"version":"2.5"})" << Kind::UpToDate << "2.5";
        QTest::newRow("older") << R"({"version":"2.4.99"})" << Kind::UpToDate << "2.4.99";
        QTest::newRow("surrounding spaces") << R"({"version":"  3.0 "})" << Kind::Newer << "3.0";
        // "09" equals 9 as a number, but the version is returned as it was written, zero included.
        QTest::newRow("leading zeros") << R"({"version":"2.5.09"})" << Kind::UpToDate << "2.5.09";
        // The last part does not fit a 64-bit integer, so the comparison cannot rest on converting
        // it to one.
        QTest::newRow("beyond 64 bits") << R"({"version":"2.5.99999999999999999999999"})"
                                        << Kind::Newer << "2.5.99999999999999999999999";
        QTest::newRow("a number in JSON") << R"({"version":2.6})" << Kind::Newer << "2.6";
        QTest::newRow("letter first") << R"({"version":"v2.6"})" << Kind::Unreadable << "";
        QTest::newRow("suffix") << R"({"version":"2.6.0-beta"})" << Kind::Unreadable << "";
        QTest::newRow("empty") << R"({"version":""})" << Kind::Unreadable << "";
        QTest::newRow("missing key")
            << R"({"url":"https://zelm.example/dl"})" << Kind::Unreadable << "";
        QTest::newRow("empty part") << R"({"version":"2..6"})" << Kind::Unreadable << "";
        QTest::newRow("sign") << R"({"version":"+3"})" << Kind::Unreadable << "";
        QTest::newRow("null") << R"({"version":null})" << Kind::Unreadable << "";
        QTest::newRow("not an object") << R"(["2.6"])" << Kind::Unreadable << "";
        QTest::newRow("a JSON string") << R"("2.6")" << Kind::Unreadable << "";
        QTest::newRow("not JSON") << "<html>2.6</html>" << Kind::Unreadable << "";
    }

    // The running version is left out here, so the default applies. Adding ".1" to the build
    // version always gives a longer sequence and thus a newer version: a build 2.5.9 would be
    // offered 2.5.9.1.
    void running_version_is_the_build_version() {
        QCOMPARE(QString::fromLatin1(engine::kRunningVersion), QStringLiteral(ZELM_VERSION));
        const QString reply = QStringLiteral(R"({"version":"%1"})").arg(ZELM_VERSION);
        const UpdateOutcome same =
            engine::read_update_reply(platform::PsResult{0, reply, QString()}, kPage);
        QCOMPARE(same.kind, Kind::UpToDate);
        const UpdateOutcome newer = engine::read_update_reply(
            platform::PsResult{0, QStringLiteral(R"({"version":"%1.1"})").arg(ZELM_VERSION),
                               QString()},
            kPage);
        QCOMPARE(newer.kind, Kind::Newer);
    }

    void published_version() {
        QFETCH(QString, reply);
        QFETCH(Kind, kind);
        QFETCH(QString, version);
        // The added newline imitates the output of a program and must not make the JSON
        // unreadable.
        const UpdateOutcome outcome = read(reply + QLatin1Char('\n'));
        QCOMPARE(outcome.kind, kind);
        // For an unreadable reply the version is not compared, so the empty text in those rows is
        // no promise about the field.
        if (kind != Kind::Unreadable) {
            QCOMPARE(outcome.version, version);
        }
    }

    // An address is used when its scheme is http or https in any case and it names a host.
    // Otherwise the program's page takes its place; a bad address never hides the update itself.
    void download_address_data() {
        QTest::addColumn<QString>("url");  // the "url" member as JSON, empty: none
        QTest::addColumn<QString>("address");

        QTest::newRow("https") << R"("https://dl.zelm.example/2.6")"
                               << "https://dl.zelm.example/2.6";
        QTest::newRow("http") << R"("http://dl.zelm.example/")"
                              << "http://dl.zelm.example/";
        QTest::newRow("upper-case scheme") << R"("HTTPS://dl.zelm.example/")"
                                           << "HTTPS://dl.zelm.example/";
        QTest::newRow("missing") << "" << kPage;
        QTest::newRow("empty") << R"("")" << kPage;
        QTest::newRow("file") << R"("file:///C:/Windows/System32/cmd.exe")" << kPage;
        // The raw string needs its own delimiter, because the text contains a closing bracket
        // followed by a quote, which would end a plain one.
        QTest::newRow("javascript") << R"j("javascript:alert(1)")j" << kPage;
        QTest::newRow("no host") << R"("https:///x")" << kPage;
        QTest::newRow("relative") << R"("/zelmusb/dl")" << kPage;
        QTest::newRow("not text") << "26" << kPage;
    }

    void download_address() {
        QFETCH(QString, url);
        QFETCH(QString, address);
        // The url column is pasted in as raw JSON, so it brings its own quotes. That is how the
        // row with the bare number 26 can exist.
        const QString reply = url.isEmpty()
                                  ? QStringLiteral(R"({"version":"2.6"})")
                                  : QStringLiteral(R"({"version":"2.6","url":%1})").arg(url);
        const UpdateOutcome outcome = read(reply);
        QCOMPARE(outcome.kind, Kind::Newer);
        QCOMPARE(outcome.download_address, address);
    }

    void failed_or_oversized_runs_data() {
        QTest::addColumn<int>("exit_code");
        QTest::addColumn<QString>("out");
        QTest::addColumn<Kind>("kind");

        // The body alone would give Newer, so this row shows that the exit code is looked at
        // first.
        QTest::newRow("request failed") << 1 << R"({"version":"2.6"})" << Kind::Unreachable;
        QTest::newRow("no output") << 0 << "" << Kind::Unreachable;
        QTest::newRow("blank output") << 0 << " \n\t\n" << Kind::Unreachable;
        // The padding alone is as long as the limit, and the JSON around it takes the reply over.
        // Everything else is valid, so the length decides.
        const QString padded = QStringLiteral(R"({"version":"2.6","note":"%1"})")
                                   .arg(QString(engine::kUpdateReplyLimit, QLatin1Char('x')));
        QTest::newRow("longer than the limit") << 0 << padded << Kind::Unreadable;
        // The JSON around the note is 27 characters long, so with limit - 30 characters of padding
        // the reply is 3 short of the limit.
        const QString at_limit =
            QStringLiteral(R"({"version":"2.6","note":"%1"})")
                .arg(QString(engine::kUpdateReplyLimit - 30, QLatin1Char('x')));
        QTest::newRow("within the limit") << 0 << at_limit << Kind::Newer;
    }

    void failed_or_oversized_runs() {
        QFETCH(int, exit_code);
        QFETCH(QString, out);
        QFETCH(Kind, kind);
        QCOMPARE(read(out, exit_code).kind, kind);
    }
};

QTEST_GUILESS_MAIN(TestUpdateCheck)
#include "test_update_check.moc"
