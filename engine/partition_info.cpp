#include "engine/partition_info.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <cmath>
#include <limits>

#include "engine/error.h"
#include "engine/json_text.h"
#include "platform/backend.h"

namespace engine {
namespace {

QString unreadable_text() {
    return QStringLiteral("تعذر قراءة معلومات القسم.");
}

// The lookup answers with one object; an array of one (how ConvertTo-Json may print a
// single result) is taken as that object.
QJsonObject single_object(const QJsonDocument& document) {
    if (document.isObject()) {
        return document.object();
    }
    if (document.isArray() && !document.array().isEmpty() && document.array().first().isObject()) {
        return document.array().first().toObject();
    }
    throw Error(unreadable_text());
}

// Any value that is set counts: true, a non-zero number, a non-empty text or list. A
// flag that the lookup printed in an unexpected form then refuses rather than allows.
bool is_set(const QJsonValue& value) {
    switch (value.type()) {
        case QJsonValue::Bool:
            return value.toBool();
        case QJsonValue::Double:
            return value.toDouble() != 0.0;
        case QJsonValue::String:
            return !value.toString().isEmpty();
        case QJsonValue::Array:
            return !value.toArray().isEmpty();
        case QJsonValue::Object:
            return !value.toObject().isEmpty();
        default:
            return false;
    }
}

std::optional<qint64> whole_number(const QJsonValue& value) {
    if (value.isDouble()) {
        const double d = value.toDouble();
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.0e15) {
            return static_cast<qint64>(d);
        }
        return std::nullopt;
    }
    if (value.isString()) {
        bool ok = false;
        const qint64 n = value.toString().trimmed().toLongLong(&ok);
        if (ok) {
            return n;
        }
    }
    return std::nullopt;
}

}  // namespace

QString raw_read_refused_text() {
    return QStringLiteral("تم إيقاف القراءة الخام: القرص لم يجتز حماية USB/System.");
}

QJsonObject partition_raw_info(platform::Backend& backend,
                               const std::optional<DriveRecord>& current) {
    if (!current) {
        throw Error(QStringLiteral("اختر USB أولًا."));
    }
    QString letter = current->drive();
    while (letter.endsWith(QLatin1Char(':'))) {
        letter.chop(1);
    }
    if (letter.isEmpty()) {
        throw Error(QStringLiteral("لا يوجد حرف قرص."));
    }

    const PsResult result = backend.partition_lookup(letter, kPartitionLookupTimeoutSeconds);
    if (result.exit_code != 0 || result.out.trimmed().isEmpty()) {
        const QString err = result.err.trimmed();
        throw Error(err.isEmpty() ? unreadable_text() : err);
    }

    QJsonParseError parse_error;
    const QJsonDocument document = QJsonDocument::fromJson(result.out.toUtf8(), &parse_error);
    if (parse_error.error != QJsonParseError::NoError) {
        throw Error(parse_error.errorString());
    }
    const QJsonObject info = single_object(document);

    const QString bus = json_text(info.value(QStringLiteral("BusType"))).toUpper();
    if (bus != QLatin1String("USB") || is_set(info.value(QStringLiteral("IsBoot"))) ||
        is_set(info.value(QStringLiteral("IsSystem")))) {
        throw Error(raw_read_refused_text());
    }
    return info;
}

RawLocation raw_location(const QJsonObject& info) {
    const std::optional<qint64> disk = whole_number(info.value(QStringLiteral("DiskNumber")));
    const std::optional<qint64> offset = whole_number(info.value(QStringLiteral("Offset")));
    if (!disk || !offset || *disk < 0 || *disk > std::numeric_limits<int>::max() || *offset < 0) {
        throw Error(unreadable_text());
    }
    return {static_cast<int>(*disk), static_cast<quint64>(*offset)};
}

}  // namespace engine
