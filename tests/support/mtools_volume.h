#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>

// A real FAT volume (FAT32, or FAT16 or FAT12 by fat_bits) in a sparse image file, made by
// mkfs.fat and changed by mtools.
// Every tool failure throws std::runtime_error with the tool's output.
class MtoolsVolume {
  public:
    struct Options {
        int sector_bytes = 512;
        int cluster_sectors = 1;
        int volume_mib = 40;
        std::uint64_t partition_offset = 0;
        int fat_bits = 32;
    };

    // Runs the fixture script that makes the empty volume at image. With a partition offset
    // the image is a disk: an MBR with one FAT32 partition there, the volume behind it.
    MtoolsVolume(const QString& image, const Options& options);

    const QString& image() const { return image_; }
    std::uint64_t partition_offset() const { return options_.partition_offset; }

    void make_dir(const QString& path);
    // Copies local files into the volume's folder dir, in the order given.
    void copy_in(const QStringList& local_files, const QString& dir);
    // Writes bytes as the volume's file path, by way of a scratch file beside the image.
    void put(const QByteArray& bytes, const QString& path);
    void delete_files(const QStringList& paths);
    void delete_tree(const QString& path);

    // The stored 8.3 name of an entry as mdir lists it, e.g. "ALONGF~1.JPE" or "NOEXT".
    QString short_name(const QString& path);
    // The entry's first cluster as mshowfat reports it; 0 for an empty file.
    std::uint32_t first_cluster(const QString& path);

    // The boot-sector fields as minfo reports them: "bps=512|spc=1|reserved=32|nfats=2|spf=630",
    // on FAT16 and FAT12 followed by "|root=512|fs=fat16" (the root entries, the width).
    QString geometry_fields();

    // Runs a program under the C locale with MTOOLS_SKIP_CHECK set; returns its standard
    // output. Throws when it cannot start, crashes or exits with a code other than 0.
    static QString run(const QString& program, const QStringList& args);

  private:
    QString mtools_image() const;  // "::" drive argument: image, or image@@offset

    QString image_;
    Options options_;
};
