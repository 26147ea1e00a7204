#pragma once

#include <QString>
#include <QVariant>

namespace engine {

// A byte count as "1.5 KB": one decimal, units B to PB in steps of 1024, "-" for a value
// that is not a number.
QString fmt_size(const QVariant& value);

}  // namespace engine
