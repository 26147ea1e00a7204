/*
 * Decides from the output of a finished request whether a newer version is on offer. The reply has
 * to pass the checks on exit code, size, JSON and version text in turn, and the first that fails
 * settles the outcome. Versions are compared as lists of digit strings, and a download address is
 * filled in only for a newer one.
 */
#include "engine/update_check.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QLocale>
#include <QUrl>

namespace engine {

namespace {

// A version may be published as a JSON number; it reads as its shortest decimal form.
QString version_text(const QJsonValue& value) {
    if (value.isString()) {
        return value.toString().trimmed();
    }
    if (value.isDouble()) {
        // Trailing zeros do not survive in a number: 1.10 reads as "1.1" and 2.0 as "2".
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    }
    // Other JSON types give an empty text, which version_parts refuses.
    return QString();
}

bool is_web_address(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

}  // namespace

// " 1.02.0 " gives 1, 2, 0; "1..2", "v1.2" and an empty text give none.
std::optional<QStringList> version_parts(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    QStringList parts;
    for (const QString& part : trimmed.split(QLatin1Char('.'))) {
        if (part.isEmpty()) {
            return std::nullopt;
        }
        for (const QChar c : part) {
            // Only ASCII digits pass, since digits of other scripts would not compare by value as
            // text.
            if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
                return std::nullopt;
            }
        }
        // Compared as digit strings, so no number is too large to compare.
        int first = 0;
        // Stops before the last digit, so "000" becomes "0" and not an empty part.
        while (first < part.size() - 1 && part[first] == QLatin1Char('0')) {
            ++first;
        }
        parts << part.mid(first);
    }
    return parts;
}

int compare_versions(const QStringList& a, const QStringList& b) {
    const qsizetype common = qMin(a.size(), b.size());
    for (qsizetype i = 0; i < common; ++i) {
        // With leading zeros gone, the longer number is the larger: 10 beats 9, which text order
        // alone would reverse.
        if (a[i].size() != b[i].size()) {
            return a[i].size() < b[i].size() ? -1 : 1;
        }
        const int order = QString::compare(a[i], b[i]);
        if (order != 0) {
            return order < 0 ? -1 : 1;
        }
    }
    if (a.size() == b.size()) {
        return 0;
    }
    // All common parts are equal, so the longer version is the newer: 1.2.0 ranks above 1.2.
    return a.size() < b.size() ? -1 : 1;
}

UpdateOutcome read_update_reply(const platform::PsResult& result, const QString& web_page,
                                const QString& running) {
    UpdateOutcome outcome;
    if (result.exit_code != 0 || result.out.trimmed().isEmpty()) {
        outcome.kind = UpdateOutcome::Kind::Unreachable;
        return outcome;
    }
    // Set ahead of the checks, so that each early return up to the version test reports an
    // unreadable reply.
    outcome.kind = UpdateOutcome::Kind::Unreadable;
    const QByteArray bytes = result.out.toUtf8();
    if (bytes.size() > kUpdateReplyLimit) {
        return outcome;
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        return outcome;
    }
    const QJsonObject info = doc.object();
    const QString version = version_text(info.value(QLatin1String("version")));
    const std::optional<QStringList> parts = version_parts(version);
    if (!parts) {
        return outcome;
    }
    outcome.version = version;
    const std::optional<QStringList> own = version_parts(running);
    // A running version that cannot be read counts as up to date, so no update is offered for it.
    if (!own || compare_versions(*parts, *own) <= 0) {
        outcome.kind = UpdateOutcome::Kind::UpToDate;
        return outcome;
    }
    outcome.kind = UpdateOutcome::Kind::Newer;
    const QJsonValue url = info.value(QLatin1String("url"));
    // An address that is missing, not text, or not http or https with a host is replaced by
    // web_page.
    outcome.download_address = url.isString() && is_web_address(url.toString().trimmed())
                                   ? url.toString().trimmed()
                                   : web_page;
    return outcome;
}

}  // namespace engine
