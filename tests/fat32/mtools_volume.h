#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

// A real FAT32 volume in a sparse image file, made by mkfs.fat and changed by mtools.
// Every tool failure throws std::runtime_error with the tool's output.
class MtoolsVolume {
  public:
    struct Options {
        int sector_bytes = 512;
        int cluster_sectors = 1;
        int volume_mib = 40;
        std::uint64_t partition_offset = 0;
    };

    // Runs the fixture script that makes the empty volume at image.
    MtoolsVolume(const QString& image, const Options& options);

    const QString& image() const { return image_; }
    std::uint64_t partition_offset() const { return options_.partition_offset; }

    void make_dir(const QString& path);
    // Copies local files into the volume's folder dir, in the order given.
    void copy_in(const QStringList& local_files, const QString& dir);
    void delete_files(const QStringList& paths);
    void delete_tree(const QString& path);

    // The stored 8.3 name of an entry as mdir lists it, e.g. "ALONGF~1.JPE" or "NOEXT".
    QString short_name(const QString& path);
    // The entry's first cluster as mshowfat reports it; 0 for an empty file.
    std::uint32_t first_cluster(const QString& path);

    // The boot-sector fields as minfo reports them: "bps=512|spc=1|reserved=32|nfats=2|spf=630".
    QString geometry_fields();

    // Runs a program under the C locale; returns its standard output.
    static QString run(const QString& program, const QStringList& args);

  private:
    QString spec() const;  // "::" drive argument: image, or image@@offset

    QString image_;
    Options options_;
};
