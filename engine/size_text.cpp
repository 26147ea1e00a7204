#include "engine/size_text.h"

#include <cmath>
#include <cstdio>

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

// Fixed-point text of the binary value, ties to even, as printf does.
QString one_decimal(double number) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.1f", number);
    return QString::fromLatin1(buf);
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
