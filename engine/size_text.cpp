#include "engine/size_text.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace engine {

namespace {

bool to_number(const QVariant& value, double* out) {
    if (!value.isValid() || value.isNull()) {
        return false;
    }
    if (value.typeId() == QMetaType::QString) {
        bool ok = false;
        const double d = value.toString().trimmed().toDouble(&ok);
        *out = d;
        return ok;
    }
    bool ok = false;
    *out = value.toDouble(&ok);
    return ok;
}

// Fixed-point text of the binary value, ties to even, as printf does in the C locale; the
// user's locale never turns the point into a comma.
QString one_decimal(double number) {
    char buf[400];  // room for the largest double in full
    const std::to_chars_result r =
        std::to_chars(buf, buf + sizeof buf, number, std::chars_format::fixed, 1);
    return QString::fromLatin1(buf, r.ec == std::errc() ? qsizetype(r.ptr - buf) : 0);
}

}  // namespace

QString fmt_size(const QVariant& value) {
    double number = 0;
    if (!to_number(value, &number) || std::isnan(number)) {
        return QStringLiteral("-");
    }
    static const char* const units[] = {"B", "KB", "MB", "GB", "TB"};
    for (const char* unit : units) {
        if (number < 1024) {
            return one_decimal(number) + QLatin1Char(' ') + QLatin1String(unit);
        }
        number /= 1024;
    }
    return one_decimal(number) + QStringLiteral(" PB");
}

}  // namespace engine
