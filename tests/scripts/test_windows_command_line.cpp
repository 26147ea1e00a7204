/*
 * Tests the quoting and joining of command line arguments in two ways. Tables give the exact text
 * expected for single arguments and for joined lists. A splitter written in this file then reads
 * quoted text back, so a wrong rule in the quoter shows as a changed argument. The splitter has a
 * table of its own, because the round trips prove nothing if it is wrong itself. The last test
 * joins generated lists, splits the line and compares the result with the list it started from.
 */
#include <QRandomGenerator>
#include <QtTest>

#include "platform/windows_command_line.h"

namespace {

// The argument splitting of CommandLineToArgvW as documented, for everything after the
// program name: 2n backslashes and a quote give n backslashes and toggle quoting; 2n+1
// backslashes and a quote give n backslashes and a literal quote; other backslashes are
// literal; unquoted spaces and tabs separate arguments.
QStringList split_windows_command_line(const QString& line) {
    QStringList args;
    int i = 0;
    const int n = line.size();
    const auto is_blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (true) {
        while (i < n && is_blank(line[i])) {
            ++i;
        }
        // Blanks at the end of the line must stop here; otherwise "a " would give a second, empty
        // argument.
        if (i >= n) {
            break;
        }
        QString arg;
        bool quoted = false;
        // A blank ends the argument only outside quotes, and an unclosed quote runs to the end of
        // the line. The text "" enters this loop, toggles twice and adds nothing, so an empty
        // argument is still appended below.
        while (i < n && (quoted || !is_blank(line[i]))) {
            if (line[i] == QLatin1Char('\\')) {
                int backslashes = 0;
                while (i < n && line[i] == QLatin1Char('\\')) {
                    ++backslashes;
                    ++i;
                }
                // The whole run is counted first because its meaning depends on what follows it.
                // With three backslashes and a quote, 3 / 2 gives one backslash, and the odd one
                // left over makes the quote literal, so quoting does not change.
                if (i < n && line[i] == QLatin1Char('"')) {
                    arg += QString(backslashes / 2, QLatin1Char('\\'));
                    if (backslashes % 2 == 1) {
                        arg += QLatin1Char('"');
                    } else {
                        quoted = !quoted;
                    }
                    ++i;
                } else {
                    arg += QString(backslashes, QLatin1Char('\\'));
                }
            } else if (line[i] == QLatin1Char('"')) {
                quoted = !quoted;
                ++i;
            } else {
                arg += line[i];
                ++i;
            }
        }
        args << arg;
    }
    return args;
}

}  // namespace

class TestWindowsCommandLine : public QObject {
    Q_OBJECT

  private slots:
    void quote_data() {
        QTest::addColumn<QString>("arg");
        QTest::addColumn<QString>("quoted");
        QTest::newRow("plain") << QStringLiteral("--lang=en") << QStringLiteral("--lang=en");
        QTest::newRow("empty") << QString() << QStringLiteral("\"\"");
        QTest::newRow("space") << QStringLiteral("a b") << QStringLiteral("\"a b\"");
        QTest::newRow("tab") << QStringLiteral("a\tb") << QStringLiteral("\"a\tb\"");
        QTest::newRow("line end") << QStringLiteral("a\nb") << QStringLiteral("\"a\nb\"");
        // Without a blank or a quote no quoting is needed, and the last backslash stays single
        // because no closing quote comes after it.
        QTest::newRow("backslashes alone stay")
            << QStringLiteral("C:\\dir\\") << QStringLiteral("C:\\dir\\");
        QTest::newRow("unc path") << QStringLiteral("\\\\server\\share")
                                  << QStringLiteral("\\\\server\\share");
        // Here a closing quote follows the last backslash, so that backslash is doubled. Left
        // single, it would turn the closing quote into a literal one and the argument would run
        // on.
        QTest::newRow("trailing backslash with space")
            << QStringLiteral("C:\\Program Files\\") << QStringLiteral("\"C:\\Program Files\\\\\"");
        QTest::newRow("two trailing backslashes")
            << QStringLiteral("a b\\\\") << QStringLiteral("\"a b\\\\\\\\\"");
        QTest::newRow("inner backslashes stay")
            << QStringLiteral("a\\\\b c") << QStringLiteral("\"a\\\\b c\"");
        QTest::newRow("quote") << QStringLiteral("a\"b") << QStringLiteral("\"a\\\"b\"");
        // One backslash before a quote becomes three: two that stand for the backslash and one
        // that escapes the quote.
        QTest::newRow("backslash before quote")
            << QStringLiteral("a\\\"b") << QStringLiteral("\"a\\\\\\\"b\"");
        QTest::newRow("quoted words")
            << QStringLiteral("say \"hi\"") << QStringLiteral("\"say \\\"hi\\\"\"");
        QTest::newRow("only a quote") << QStringLiteral("\"") << QStringLiteral("\"\\\"\"");
        QTest::newRow("arabic") << QStringLiteral("فلاشة") << QStringLiteral("فلاشة");
        QTest::newRow("arabic with space")
            << QStringLiteral("فلاشة زيلم") << QStringLiteral("\"فلاشة زيلم\"");
    }
    void quote() {
        QFETCH(QString, arg);
        QFETCH(QString, quoted);
        QCOMPARE(platform::quote_windows_argument(arg), quoted);
        // The expected text is split as well, which checks the table row itself and not just the
        // quoter.
        QCOMPARE(split_windows_command_line(quoted), QStringList{arg});
    }

    // The empty argument at the end must appear as a pair of quotes, or the receiving program
    // would see two arguments instead of three. An empty list gives an empty line.
    void join() {
        QCOMPARE(platform::join_windows_arguments(
                     {QStringLiteral("-x"), QStringLiteral("C:\\My Files\\"), QString()}),
                 QStringLiteral("-x \"C:\\My Files\\\\\" \"\""));
        QCOMPARE(platform::join_windows_arguments({}), QString());
    }

    // The reference splitter itself, on lines written by hand.
    void reference_splitter_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("args");
        QTest::newRow("blanks") << QStringLiteral("  a \t b  ") << QStringList{"a", "b"};
        QTest::newRow("even backslashes")
            << QStringLiteral("a\\\\\"b c\"") << QStringList{"a\\b c"};
        QTest::newRow("odd backslashes")
            << QStringLiteral("a\\\\\\\"b c") << QStringList{"a\\\"b", "c"};
        QTest::newRow("literal backslashes") << QStringLiteral("a\\\\b") << QStringList{"a\\\\b"};
        QTest::newRow("empty quoted") << QStringLiteral("\"\" x") << QStringList{"", "x"};
    }
    void reference_splitter() {
        QFETCH(QString, line);
        QFETCH(QStringList, args);
        QCOMPARE(split_windows_command_line(line), args);
    }

    // Lists built from the characters that matter come back whole.
    void round_trip_generated_lists() {
        // The line feed and the Arabic letter are ordinary characters to the splitter; the blanks,
        // the quote and the backslash are the ones it acts on.
        const QString alphabet = QStringLiteral("a \t\"\\\n\u0641");
        // The fixed seed gives the same lists on each run, so the round number in a failure
        // message can be reproduced.
        QRandomGenerator rng(20240521);
        for (int round = 0; round < 5000; ++round) {
            QStringList args;
            // The upper bound is excluded: a list has 1 to 4 arguments, and each argument below
            // has 0 to 8 characters, so empty ones occur too.
            const int count = rng.bounded(1, 5);
            for (int k = 0; k < count; ++k) {
                QString arg;
                const int length = rng.bounded(0, 9);
                for (int c = 0; c < length; ++c) {
                    arg += alphabet[rng.bounded(alphabet.size())];
                }
                args << arg;
            }
            const QString line = platform::join_windows_arguments(args);
            const QStringList back = split_windows_command_line(line);
            if (back != args) {
                QFAIL(qPrintable(
                    QStringLiteral("round %1: %2 -> [%3] -> %4")
                        .arg(round)
                        .arg(args.join(QLatin1Char('|')), line, back.join(QLatin1Char('|')))));
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestWindowsCommandLine)
#include "test_windows_command_line.moc"
