#pragma once

#include <QJsonValue>
#include <QString>

namespace platform {

// A value of a script's JSON as PowerShell would print it: text as is, numbers in full,
// booleans as True/False, anything else (missing, null) as empty text.
inline QString json_text(const QJsonValue& value) {
    if (value.isString()) {
        return value.toString();
    }
    if (value.isDouble()) {
        return QString::number(value.toDouble(), 'g', 17);
    }
    if (value.isBool()) {
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    }
    return QString();
}

}  // namespace platform
