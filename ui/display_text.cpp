#include "ui/display_text.h"

#include <QStringList>

namespace ui {

namespace {

bool is_invisible_format(char16_t c)
{
    return (c >= 0x202A && c <= 0x202E)     // embeddings and overrides
           || (c >= 0x2066 && c <= 0x2069)  // isolates
           || c == 0x200E || c == 0x200F || c == 0x061C  // direction marks
           || (c >= 0x200B && c <= 0x200D) || c == 0x2060 || c == 0xFEFF;  // zero width
}

}  // namespace

QString clean_display_text(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (is_invisible_format(c)) {
            continue;
        }
        out.append(c < 0x20 || c == 0x7F ? QChar(0xFFFD) : ch);
    }
    return out;
}

QString isolated(const QString& text)
{
    return QChar(0x2068) + clean_display_text(text) + QChar(0x2069);
}

QString isolated_lines(const QString& text)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines) {
        if (line.endsWith(QLatin1Char('\r'))) {
            line.chop(1);
        }
        if (!line.isEmpty()) {
            line = isolated(line);
        }
    }
    return lines.join(QLatin1Char('\n'));
}

}  // namespace ui
