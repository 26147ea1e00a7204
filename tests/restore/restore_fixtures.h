#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <vector>

#include "fat32/fat_meta.h"
#include "fat32/raw_disk_reader.h"

namespace restore_test {

// A disk in memory that records every read, for checking what the restore asks for.
class MemoryDisk : public fat32::RawDiskReader {
  public:
    struct Read {
        std::uint64_t offset;
        std::size_t count;
    };

    explicit MemoryDisk(QByteArray bytes) : bytes_(std::move(bytes)) {}

    std::size_t read(std::uint64_t offset, void* buf, std::size_t count) override;

    QByteArray bytes_;
    std::vector<Read> reads;
    // Reads at or past this offset throw DiskError; UINT64_MAX for never.
    std::uint64_t fail_from = UINT64_MAX;
};

struct Geometry {
    std::uint32_t bps = 512;
    std::uint32_t spc = 8;
    std::uint32_t reserved = 32;
    std::uint32_t nfats = 2;
    std::uint32_t spf = 100;
};

// A FAT32 boot sector with the given geometry and total sector count (the 16-bit field
// when it fits and use16 is set, else the 32-bit one).
QByteArray boot_sector(const Geometry& g, std::uint32_t total_sectors, bool use16 = false);

fat32::FatMeta meta_of(std::uint64_t offset, std::int64_t cluster, std::int64_t size,
                       const Geometry& g);

// Byte offset of cluster c under g on a volume at offset.
std::uint64_t cluster_offset(std::uint64_t offset, const Geometry& g, std::uint64_t c);

// Bytes that differ at every position, so a shifted or repeated block shows.
QByteArray pattern(qsizetype size, unsigned seed);

QByteArray sha256_of_file(const QString& path);
QByteArray read_file(const QString& path);
bool write_file(const QString& path, const QByteArray& bytes);

// Runs a tool with LC_ALL=C and MTOOLS_SKIP_CHECK=1; returns false (with its output in
// *log) when it cannot start or exits with a code other than 0.
bool run_tool(const QString& program, const QStringList& args, QString* out, QString* log);

// A real FAT32 image made by mkfs.fat and filled with mtools.
class FatImage {
  public:
    // size_kib must give >= 65,525 clusters for mtools to read it as FAT32. With an
    // offset the volume starts that many bytes (a multiple of 512) into the image, as a
    // partition of a disk would.
    bool create(const QString& path, int size_kib, int sectors_per_cluster, QString* log,
                qint64 offset = 0);
    bool make_dir(const QString& dest, QString* log);
    bool put(const QByteArray& bytes, const QString& dest, QString* log);
    // First cluster of dest as mshowfat reports it; 0 when it has none or fails.
    std::uint32_t first_cluster(const QString& dest, QString* log);
    bool remove(const QString& dest, QString* log);

    QString path;
    qint64 offset = 0;

  private:
    QString mtools_image() const;
};

}  // namespace restore_test
