/*
 * Prepares text for display where right-to-left sentences and Latin names meet. clean_display_text
 * removes invisible direction characters and makes control characters visible; isolated wraps one
 * value in an isolate, and drawn_text does the same line by line, also isolating the Latin runs
 * inside right-to-left lines. Cleaning always comes before the marks are added, because it would
 * strip them again.
 */
#include "ui/display_text.h"

#include <QStringList>
#include <algorithm>

namespace ui {

namespace {

// These are removed from incoming text so that it cannot disturb the marks added here: a stray
// U+2069 in a device name, for instance, would close the surrounding isolate too early.
bool is_invisible_format(char16_t c) {
    return (c >= 0x202A && c <= 0x202E)                  // embeddings and overrides
           || (c >= 0x2066 && c <= 0x2069)               // isolates
           || c == 0x200E || c == 0x200F || c == 0x061C  // direction marks
           || (c >= 0x200B && c <= 0x200D) || c == 0x2060 || c == 0xFEFF;  // zero width
}

bool is_right_to_left(QChar ch) {
    const QChar::Direction d = ch.direction();
    return d == QChar::DirR || d == QChar::DirAL;
}

// A word belongs to a Latin run when it holds no right-to-left letter and at least one
// Latin letter or European digit.
bool is_latin_word(QStringView word) {
    // Marks alone are not enough: "3.0" counts through its digits, while "-" has neither letter
    // nor digit and ends a run.
    bool strong = false;
    for (const QChar ch : word) {
        if (is_right_to_left(ch)) {
            return false;
        }
        const QChar::Direction d = ch.direction();
        strong = strong || d == QChar::DirL || d == QChar::DirEN;
    }
    return strong;
}

// Quotes and brackets around a run, and the sentence's own punctuation after it, stay
// outside the isolate: they belong to the sentence.
bool is_leading_mark(QChar ch) {
    return QStringView(u"«\"'([{").contains(ch);
}
bool is_trailing_mark(QChar ch) {
    return QStringView(u"»\"')]}.,:;!?\u060C\u061B\u061F").contains(ch);
}

// In a right-to-left line, "(USB 3.0)." is one run of two words. The opening bracket is skipped at
// the front, then the full stop and the closing bracket at the back, so only "USB 3.0" goes
// between the marks. Right-to-left words and blanks are copied unchanged.
QString isolate_latin_runs(const QString& line) {
    QString out;
    out.reserve(line.size() + 8);
    qsizetype i = 0;
    const qsizetype n = line.size();
    while (i < n) {
        if (line[i] == QLatin1Char(' ')) {
            out.append(line[i++]);
            continue;
        }
        qsizetype end = i;
        while (end < n && line[end] != QLatin1Char(' ')) {
            ++end;
        }
        if (!is_latin_word(QStringView(line).mid(i, end - i))) {
            out.append(QStringView(line).mid(i, end - i));
            i = end;
            continue;
        }
        // The run: this word and the Latin words after it, joined by their blanks.
        qsizetype run_end = end;
        for (;;) {
            qsizetype next = run_end;
            while (next < n && line[next] == QLatin1Char(' ')) {
                ++next;
            }
            qsizetype next_end = next;
            while (next_end < n && line[next_end] != QLatin1Char(' ')) {
                ++next_end;
            }
            // An Arabic comma or semicolon ends the run: "USB، TestDisk" is a list of two.
            const QChar last_char = line[run_end - 1];
            // next equals run_end when the line ends right after the run, and n when only blanks
            // follow. In both cases run_end stays put, so trailing blanks are left outside the
            // isolate.
            if (last_char == QChar(0x060C) || last_char == QChar(0x061B) || next == run_end ||
                next == n || !is_latin_word(QStringView(line).mid(next, next_end - next))) {
                break;
            }
            run_end = next_end;
        }
        qsizetype first = i;
        qsizetype last = run_end;
        while (first < last && is_leading_mark(line[first])) {
            ++first;
        }
        while (last > first && is_trailing_mark(line[last - 1])) {
            --last;
        }
        out.append(QStringView(line).mid(i, first - i));
        if (first < last) {
            out.append(QChar(0x2068));
            out.append(QStringView(line).mid(first, last - first));
            out.append(QChar(0x2069));
        }
        out.append(QStringView(line).mid(last, run_end - last));
        i = run_end;
    }
    return out;
}

}  // namespace

QString clean_display_text(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (is_invisible_format(c)) {
            continue;
        }
        // Control characters become the visible U+FFFD instead of vanishing. That includes line
        // breaks and tabs, so text of several lines has to be split first, as drawn_text does.
        out.append(c < 0x20 || c == 0x7F ? QChar(0xFFFD) : ch);
    }
    return out;
}

// U+2068 takes the direction from the first strong letter inside and U+2069 ends it, so the text
// around keeps its own order.
QString isolated(const QString& text) {
    return QChar(0x2068) + clean_display_text(text) + QChar(0x2069);
}

QString drawn_text(const QString& text) {
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines) {
        // Without this, the carriage return of a CRLF line end would be drawn as U+FFFD.
        if (line.endsWith(QLatin1Char('\r'))) {
            line.chop(1);
        }
        line = clean_display_text(line);
        if (line.isEmpty()) {
            continue;
        }
        if (std::any_of(line.cbegin(), line.cend(), is_right_to_left)) {
            line = isolate_latin_runs(line);
        }
        // The outer isolate skips inner ones when it looks for its first strong letter. A
        // right-to-left sentence that opens with an isolated "USB" is therefore still laid out
        // from right to left. Empty lines stay empty.
        line = QChar(0x2068) + line + QChar(0x2069);
    }
    return lines.join(QLatin1Char('\n'));
}

bool holds_right_to_left(const QString& text) {
    return std::any_of(text.cbegin(), text.cend(), is_right_to_left);
}

// Tests the direction characters that is_invisible_format also lists, but not the zero-width ones;
// a change to one range has to be made in both places.
bool has_bidi_controls(const QString& text) {
    return std::any_of(text.cbegin(), text.cend(), [](QChar ch) {
        const char16_t c = ch.unicode();
        return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E ||
               c == 0x200F || c == 0x061C;
    });
}

}  // namespace ui
