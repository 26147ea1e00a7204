#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

#include <optional>

#include "tests/support/mtools_volume.h"

// A FAT32 volume (512-byte clusters) whose deleted files' clusters were partly taken by
// later files, as a stick looks after deleting and copying again. mtools allocates
// next-fit, so once the volume has been filled each new file takes the lowest clusters
// freed since; the constructor checks each reuse with mshowfat.
//   /OLD/WIPED.BIN 2048 B  deleted; NEW0.BIN (2048 B) written over exactly its clusters
//   /OLD/TAIL.BIN  2048 B  deleted; NEW1.BIN took its first half, NEW2.BIN its second
//   /NEW1.BIN      1024 B  deleted again, its clusters free
//   /OLD/KEPT.BIN  2048 B  deleted, its clusters free
class ReusedClustersVolume {
  public:
    // Throws std::runtime_error when a tool fails or the clusters were not reused as above.
    explicit ReusedClustersVolume(const QString& image);

    const QString& image() const { return volume_->image(); }
    MtoolsVolume& volume() { return *volume_; }

    // By scanned name ("?EPT.BIN"): what the file held when it was deleted.
    QMap<QString, QByteArray> deleted_content;
    // By scanned name: the estimate the FAT gives (intact, partial, overwritten).
    QMap<QString, QString> expected;
    // What the overwritten file's clusters hold now: NEW0.BIN.
    QByteArray new0;

    // The scanned name of the file whose clusters another file took whole.
    static QString overwritten_name() { return QStringLiteral("?IPED.BIN"); }

  private:
    std::optional<MtoolsVolume> volume_;
};
