/*
 * Decides whether a recovery folder lies on the volume or disk being recovered from, and words the
 * warning question for the user. The disk numbers gathered from the rows have the form the place
 * test takes as its source disks. That test compares paths only after resolving their links, and
 * lets the deepest volume root holding the folder decide. No state is kept between calls.
 */
#include "engine/recovery_destination.h"

#include <QDir>
#include <QFileInfo>
#include <climits>
#include <exception>

#include "fat32/exfat_meta.h"
#include "fat32/fat_meta.h"

namespace engine {
namespace {

// On Windows "e:/out" must count as inside "E:/"; elsewhere case tells two paths apart.
Qt::CaseSensitivity path_case() {
#ifdef Q_OS_WIN
    return Qt::CaseInsensitive;
#else
    return Qt::CaseSensitive;
#endif
}

// The path with links resolved, through its nearest existing parent for the part that
// does not exist yet; '/' separators, no trailing one except for a root.
QString resolved(const QString& path) {
    if (path.isEmpty()) {
        return QString();
    }
    QString rest;
    QString existing =
        QDir::cleanPath(QDir::fromNativeSeparators(QFileInfo(path).absoluteFilePath()));
    // Only an existing path can have its links resolved, so missing parts move to rest. With just
    // "/mnt/usb" present, "/mnt/usb/a/b" ends as existing "/mnt/usb" and rest "/a/b".
    while (!QFileInfo::exists(existing)) {
        const qsizetype cut = existing.lastIndexOf(QLatin1Char('/'));
        if (cut <= 0 || existing.endsWith(QLatin1Char(':'))) {
            return existing + rest;
        }
        rest.prepend(existing.mid(cut));
        existing = existing.left(cut);
        if (existing.endsWith(QLatin1Char(':'))) {
            existing += QLatin1Char('/');
        }
    }
    QString canonical = QFileInfo(existing).canonicalFilePath();
    // canonicalFilePath is empty for a path that does not exist, for instance one removed since
    // the loop tested it.
    if (canonical.isEmpty()) {
        canonical = existing;
    }
    // Both sides carry a slash at the joint, so "E:/" and "/out" become "E:/out".
    if (canonical.endsWith(QLatin1Char('/')) && !rest.isEmpty()) {
        canonical.chop(1);
    }
    return QDir::cleanPath(canonical + rest);
}

// Length of root when path lies in it (root itself included), else -1.
qsizetype inside(const QString& path, const QString& root) {
    if (root.isEmpty() || !path.startsWith(root, path_case())) {
        return -1;
    }
    // The match must end at a whole folder name, or "/mnt/usb2" would count as inside "/mnt/usb".
    if (path.size() == root.size() || root.endsWith(QLatin1Char('/')) ||
        path[root.size()] == QLatin1Char('/')) {
        return root.size();
    }
    return -1;
}

}  // namespace

DestinationPlace recovery_destination_place(const QString& folder, const QString& source_root,
                                            const QList<KnownVolume>& volumes,
                                            const QSet<int>& source_disks) {
    const QString target = resolved(folder);
    if (target.isEmpty()) {
        return DestinationPlace::Elsewhere;
    }
    // The innermost volume holding the folder is the one it is written to.
    const QString source = resolved(source_root);
    // The root's length serves as its depth; -1 lets any volume that holds the folder win.
    qsizetype best = inside(target, source);
    DestinationPlace place =
        best >= 0 ? DestinationPlace::SourceVolume : DestinationPlace::Elsewhere;
    for (const KnownVolume& volume : volumes) {
        const QString root = resolved(volume.root);
        const qsizetype length = inside(target, root);
        // A tie keeps the earlier verdict, so the source volume listed again changes nothing. A
        // folder in "/mnt/usb/card" (13) is judged by that volume and not by a source at
        // "/mnt/usb" (8).
        if (length <= best) {
            continue;
        }
        best = length;
        if (root.compare(source, path_case()) == 0) {
            place = DestinationPlace::SourceVolume;
        } else if (volume.disk_number && source_disks.contains(*volume.disk_number)) {
            // A volume with no known disk number cannot match a source disk and counts as
            // Elsewhere.
            place = DestinationPlace::SourceDisk;
        } else {
            place = DestinationPlace::Elsewhere;
        }
    }
    return place;
}

QSet<int> recovery_source_disks(const QList<QStringList>& rows, std::optional<int> current_disk) {
    QSet<int> disks;
    if (current_disk) {
        disks.insert(*current_disk);
    }
    for (const QStringList& row : rows) {
        if (row.size() < 6) {
            continue;
        }
        // Caught per row, so one malformed source does not lose the disks of the others.
        try {
            if (const auto exfat = fat32::parse_exfat_meta(row[5].toStdString())) {
                // Checked before narrowing, since a larger number could turn into another disk's.
                // An exFAT row skips the FAT parser even when its number is refused.
                if (exfat->disk >= 0 && exfat->disk <= INT_MAX) {
                    disks.insert(static_cast<int>(exfat->disk));
                }
                continue;
            }
            const std::optional<fat32::FatMeta> meta = fat32::parse_fat_meta(row[5].toStdString());
            if (!meta) {
                continue;
            }
            const auto disk = meta->values.find("disk");
            if (disk != meta->values.end() && disk->second >= 0 && disk->second <= INT_MAX) {
                disks.insert(static_cast<int>(disk->second));
            }
        } catch (const std::exception&) {
            // A row the copy will refuse reads from no disk.
        }
    }
    return disks;
}

QString recovery_destination_question(DestinationPlace place) {
    // Every place but SourceVolume gets the same-disk sentence, even Elsewhere, so ask only for
    // the two source places.
    const QString where =
        place == DestinationPlace::SourceVolume
            ? QStringLiteral("مجلد الاسترجاع على نفس USB الذي تسترجع منه.")
            : QStringLiteral("مجلد الاسترجاع على قسم آخر من نفس قرص USB الذي تسترجع منه.");
    return where + QStringLiteral(
                       " الكتابة هناك قد تمحو الملفات المحذوفة التي تحاول استرجاعها، فلا يمكن "
                       "استرجاعها بعد ذلك. اختر مجلدًا على قرص آخر.\n\nهل تريد الكتابة هناك رغم "
                       "ذلك؟");
}

}  // namespace engine
