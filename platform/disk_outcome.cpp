/*
 * Draws facts from the text of system tools: error_kind_of_text matches known phrases to a
 * DiskError, and number_after reads the integer behind a marker. Both work on their arguments
 * alone, and each has its own result for no match.
 */
#include "platform/disk_outcome.h"

#include <QStringList>
#include <utility>

namespace platform {

DiskError error_kind_of_text(const QString& text) {
    // First match wins: a text naming both a refusal and write protection is a refusal.
    static const std::pair<DiskError, QStringList> rows[] = {
        {DiskError::Permission,
         {QStringLiteral("access is denied"), QStringLiteral("access denied"),
          QStringLiteral("permission denied"), QStringLiteral("not authorized")}},
        {DiskError::ReadOnly,
         {QStringLiteral("write protected"), QStringLiteral("readonly"),
          QStringLiteral("read-only file system"), QStringLiteral("write-protected")}},
        {DiskError::Io,
         {QStringLiteral("i/o device error"), QStringLiteral("cyclic redundancy"),
          QStringLiteral("input/output error")}},
        {DiskError::NoMedium, {QStringLiteral("no media"), QStringLiteral("no medium found")}},
        {DiskError::Busy,
         {QStringLiteral("device or resource busy"), QStringLiteral("target is busy")}},
    };
    // The phrases in rows must stay lower case, since they are compared with the lowered text.
    const QString low = text.toLower();
    for (const auto& [kind, phrases] : rows) {
        for (const QString& phrase : phrases) {
            if (low.contains(phrase)) {
                return kind;
            }
        }
    }
    // None means here that no phrase matched, not success: a DiskOutcome built with it would
    // answer ok() with true.
    return DiskError::None;
}

std::optional<int> number_after(const QString& text, const QString& marker) {
    const qsizetype at = text.indexOf(marker);
    if (at < 0) {
        return std::nullopt;
    }
    qsizetype end = at + marker.size();
    const qsizetype start = end;
    // A minus sign counts as part of the number, so "-5" after the marker gives -5. Only the
    // marker's first occurrence is tried.
    if (end < text.size() && text.at(end) == QLatin1Char('-')) {
        ++end;
    }
    while (end < text.size() && text.at(end).isDigit()) {
        ++end;
    }
    bool ok = false;
    // With no digits the slice is empty or a lone "-", and a long run of digits can exceed int;
    // toInt reports these through ok, which gives nullopt.
    const int n = text.mid(start, end - start).toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

}  // namespace platform
