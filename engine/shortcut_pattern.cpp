/*
 * Pairs hidden folders with like-named shortcuts or programs on one directory level. A single pass
 * sorts the entries into real folders and possible decoys, the latter kept by lower-cased stem for
 * lookup and also in listing order for the result. Each folder is then looked up by name, and only
 * one with a match is tested for being hidden, which on Linux can cost an open and an ioctl.
 */
#include "engine/shortcut_pattern.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMultiHash>
#include <QSet>

#include "engine/file_type.h"

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <linux/msdos_fs.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace engine {

namespace {

// Entries are lower case with their dot, so an extension has to be lower-cased before the lookup.
const QSet<QString>& decoy_extensions() {
    static const QSet<QString> extensions = {QStringLiteral(".lnk"), QStringLiteral(".exe"),
                                             QStringLiteral(".com"), QStringLiteral(".scr")};
    return extensions;
}

#ifdef Q_OS_LINUX
// The FAT hidden attribute, which a Linux mount does not turn into a dot name.
bool fat_hidden(const QString& path) {
    // O_NOFOLLOW makes the open fail on a link, so the attribute of a link's target is not taken
    // for the link's own.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return false;
    }
    __u32 attributes = 0;
    const bool read = ::ioctl(fd, FAT_IOCTL_GET_ATTRIBUTES, &attributes) == 0;
    ::close(fd);
    // Where the file system does not answer this request the ioctl fails, and the entry counts as
    // not hidden.
    return read && (attributes & ATTR_HIDDEN) != 0;
}
#endif

}  // namespace

bool is_hidden_entry(const QString& path) {
    if (QFileInfo(path).isHidden()) {
        return true;
    }
#ifdef Q_OS_LINUX
    return fat_hidden(path);
#else
    return false;
#endif
}

QList<ShortcutPattern> find_shortcut_patterns(const QString& root) {
    QList<ShortcutPattern> patterns;
    if (root.isEmpty()) {
        return patterns;
    }
    QString prefix = QDir::toNativeSeparators(root);
    // A root like "E:\" keeps its separator and "/media/stick" gains one, so prefix + name is a
    // full path.
    if (!prefix.endsWith(QDir::separator())) {
        prefix += QDir::separator();
    }
    QStringList folders;
    QMultiHash<QString, QString> decoys;  // lower-cased stem -> file name
    QStringList decoy_order;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        const QString name = info.fileName();
        // Qt looks through a .lnk file, so a shortcut to a folder also answers isDir().
        // isShortcut() sends it on to the decoys, while other links and junctions to folders end
        // up in neither list.
        if (info.isDir() && !info.isSymLink() && !info.isJunction() && !info.isShortcut()) {
            folders << name;
        } else if (!info.isDir() || info.isShortcut()) {
            const StemExtension parts = split_stem_extension(name);
            if (decoy_extensions().contains(parts.extension.toLower())) {
                decoys.insert(parts.stem.toLower(), name);
                decoy_order << name;
            }
        }
    }
    for (const QString& folder : folders) {
        const QList<QString> matches = decoys.values(folder.toLower());
        if (matches.isEmpty() || !is_hidden_entry(prefix + folder)) {
            continue;
        }
        // The hash does not keep listing order, so matches only filters decoy_order. A hidden
        // Photos beside Photos.lnk and photos.exe gives two patterns.
        for (const QString& decoy : decoy_order) {
            if (matches.contains(decoy)) {
                patterns.append({prefix + decoy, prefix + folder});
            }
        }
    }
    return patterns;
}

}  // namespace engine
