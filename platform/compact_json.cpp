/*
 * Builds JSON text by hand, without a JSON library. The add overloads turn a value into JSON text
 * and hand it to add_raw, which quotes the key and appends the pair to members_; text() joins the
 * pairs in the order they were added. A key added twice appears twice, since nothing looks for
 * duplicates.
 */
#include "platform/compact_json.h"

namespace platform {

QString json_string(const QString& value) {
    QString out;
    out.reserve(value.size() + 2);
    out += QLatin1Char('"');
    for (const QChar c : value) {
        switch (c.unicode()) {
            case '"':
                out += QLatin1String("\\\"");
                break;
            case '\\':
                out += QLatin1String("\\\\");
                break;
            case '\n':
                out += QLatin1String("\\n");
                break;
            case '\r':
                out += QLatin1String("\\r");
                break;
            case '\t':
                out += QLatin1String("\\t");
                break;
            default:
                if (c.unicode() < 0x20) {
                    out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
                } else {
                    out += c;
                }
        }
    }
    out += QLatin1Char('"');
    return out;
}

// The json text goes in as it is, so it must already be valid JSON; strings pass through
// json_string first. Returning *this lets calls be chained.
CompactJsonObject& CompactJsonObject::add_raw(const char* key, const QString& json) {
    members_ << json_string(QString::fromLatin1(key)) + QLatin1Char(':') + json;
    return *this;
}

CompactJsonObject& CompactJsonObject::add(const char* key, const QString& value) {
    return add_raw(key, json_string(value));
}

CompactJsonObject& CompactJsonObject::add(const char* key, qint64 value) {
    return add_raw(key, QString::number(value));
}

CompactJsonObject& CompactJsonObject::add(const char* key, std::optional<qint64> value) {
    return add_raw(key, value ? QString::number(*value) : QStringLiteral("null"));
}

CompactJsonObject& CompactJsonObject::add_bool(const char* key, bool value) {
    return add_raw(key, value ? QStringLiteral("true") : QStringLiteral("false"));
}

QString CompactJsonObject::text() const {
    return QLatin1Char('{') + members_.join(QLatin1Char(',')) + QLatin1Char('}');
}

QString json_list(const QStringList& objects) {
    if (objects.isEmpty()) {
        return QString();
    }
    if (objects.size() == 1) {
        return objects.first();
    }
    return QLatin1Char('[') + objects.join(QLatin1Char(',')) + QLatin1Char(']');
}

}  // namespace platform
