/*
 * Finds a free path by trying numbered variants from 0 upwards. Only the part after the last
 * separator is numbered, so dots in folder names play no part.
 */
#include "engine/unique_target.h"

#include <QFileInfo>

#include "engine/free_names.h"

namespace engine {
namespace {

// Without a separator lastIndexOf gives -1, so the name starts at 0; "a/b.txt" gives 2.
qsizetype name_start(const QString& path) {
    qsizetype cut = path.lastIndexOf(QLatin1Char('/'));
#ifdef Q_OS_WIN
    cut = qMax(cut, path.lastIndexOf(QLatin1Char('\\')));
#endif
    return cut + 1;
}

}  // namespace

bool path_taken(const QString& path) {
    const QFileInfo info(path);
    // exists() follows links and is false for a dangling one, hence the second test.
    return info.exists() || info.isSymLink();
}

QString numbered_variant(const QString& path, int n) {
    const qsizetype start = name_start(path);
    return path.left(start) + numbered_name(path.mid(start), n);
}

QString unique_target(const QString& path) {
    for (int n = 0;; ++n) {
        const QString candidate = numbered_variant(path, n);
        if (!path_taken(candidate)) {
            return candidate;
        }
    }
}

}  // namespace engine
