#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdint>

// A USB stick for the Recovery page: a real FAT32 image (4096-byte clusters) made by
// mkfs.fat and filled by mtools, whose deleted files are known by content, and a folder
// holding the same live files, which stands for the mounted volume.
//
// Volume contents, in creation order:
//   DOCS/                  directory (made first)
//   KEEP.TXT PHOTO.JPG SONG.MP3 TUNE.FLAC README     live
//   FILE.TXT (10000 B)  PIC.JPG (5000 B)  NOEXT (2000 B)                  deleted
//   DOCS/REPORT.PDF live, DOCS/OLD.JPG (4500 B) deleted
//   LAST.DOC (20000 B)  deleted, created last so its clusters are the volume's highest
// The image ends inside LAST.DOC's third cluster, so its restore is cut short.
class RecoveryVolume {
  public:
    // Builds everything, the volume starting at partition_offset bytes into the disk;
    // throws std::runtime_error with a tool's output when one fails.
    explicit RecoveryVolume(qint64 partition_offset = 0);

    QString image() const { return image_; }
    QString mirror() const { return mirror_; }
    qint64 partition_offset() const { return offset_; }

    // Content of each deleted file by its scanned name ("?ILE.TXT"), kept before mdel.
    QMap<QString, QByteArray> deleted_content;
    // The FAT32 metadata text the scan gives each deleted file, by scanned name.
    QMap<QString, QString> deleted_source;
    // The deleted rows in scan order: paths "\DOCS\?LD.JPG", ... and their types.
    QStringList deleted_paths;
    // The live files of the mirror, full paths, by name.
    QMap<QString, QString> live_paths;
    // Bytes of LAST.DOC that the cut image still holds.
    qint64 cut_bytes = 0;

    static QByteArray sha256(const QByteArray& data);
    static QByteArray file_sha256(const QString& path);

  private:
    QTemporaryDir dir_;
    QString image_;
    QString mirror_;
    qint64 offset_ = 0;
};
