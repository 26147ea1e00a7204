#include "platform/windows_command_line.h"

namespace platform {

namespace {

bool needs_quotes(const QString& arg) {
    if (arg.isEmpty()) {
        return true;
    }
    for (const QChar c : arg) {
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') ||
            c == QLatin1Char('\r') || c == QLatin1Char('\v') || c == QLatin1Char('"')) {
            return true;
        }
    }
    return false;
}

}  // namespace

QString quote_windows_argument(const QString& arg) {
    if (!needs_quotes(arg)) {
        return arg;  // backslashes not followed by a quote are taken literally
    }
    QString out;
    out.reserve(arg.size() + 2);
    out += QLatin1Char('"');
    int backslashes = 0;
    for (const QChar c : arg) {
        if (c == QLatin1Char('\\')) {
            ++backslashes;
            continue;
        }
        if (c == QLatin1Char('"')) {
            // 2n+1 backslashes and a quote read back as n backslashes and a literal quote.
            out += QString(2 * backslashes + 1, QLatin1Char('\\'));
        } else {
            out += QString(backslashes, QLatin1Char('\\'));
        }
        out += c;
        backslashes = 0;
    }
    // Backslashes before the closing quote are doubled so the quote still closes.
    out += QString(2 * backslashes, QLatin1Char('\\'));
    out += QLatin1Char('"');
    return out;
}

QString join_windows_arguments(const QStringList& args) {
    QStringList quoted;
    quoted.reserve(args.size());
    for (const QString& arg : args) {
        quoted << quote_windows_argument(arg);
    }
    return quoted.join(QLatin1Char(' '));
}

}  // namespace platform
