#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

namespace engine {

// The longest file name most file systems take: 255 bytes of the system's spelling on
// POSIX systems, 255 UTF-16 units on Windows.
inline constexpr int kMaxNameLength = 255;

// The n-th numbered variant of a file name spelt as the system spells it (bytes, any
// encoding): n = 0 is the name itself, n >= 1 puts "_n" after the stem. When the result
// would pass kMaxNameLength bytes, the stem is shortened (never inside a UTF-8 sequence)
// so that the number and the extension still fit.
QByteArray numbered_native_name(const QByteArray& name, int n);

// The same for a name as text, counting the length as the system does.
QString numbered_name(const QString& name, int n);

// What one run of copies or restores knows about the names it has taken: for each target
// (a folder joined with a wanted name) the next number worth trying. Files are still
// created exclusively, so a name taken by someone else only costs one more try; but a
// name met for the thousandth time no longer probes all the numbers before it.
class FreeNames {
  public:
    // The number to try first for target: 0 for a target not met before in this run.
    int first_try(const QByteArray& target) const { return next_.value(target, 0); }
    // Number n of target is taken now (by this run), so the next try starts after it.
    void taken(const QByteArray& target, int n) { next_.insert(target, n + 1); }

  private:
    QHash<QByteArray, int> next_;
};

}  // namespace engine
