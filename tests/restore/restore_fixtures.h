#pragma once

#include <QByteArray>
#include <QString>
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
    // Reads that touch a byte from fail_from up to fail_until throw DiskError; fail_from
    // UINT64_MAX for never.
    std::uint64_t fail_from = UINT64_MAX;
    std::uint64_t fail_until = UINT64_MAX;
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

}  // namespace restore_test
