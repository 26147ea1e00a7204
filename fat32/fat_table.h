#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "fat32/boot_sector.h"
#include "fat32/raw_disk_reader.h"

namespace fat32 {

inline constexpr std::uint32_t kEndOfChain = 0x0FFFFFFF;
// Values from here up end a chain.
inline constexpr std::uint32_t kFirstEndMark = 0x0FFFFFF8;
// Longest directory chain followed.
inline constexpr std::size_t kDirectoryChainLimit = 10000;

// The first FAT, held whole in memory, of 12-, 16- or 32-bit entries.
class FatTable {
  public:
    explicit FatTable(const std::vector<std::uint8_t>& bytes, FatType type = FatType::fat32);

    // Reads the first FAT of fat_size() bytes in requests of kFatReadBlock. A short read
    // keeps what came.
    static FatTable read(RawDiskReader& disk, const BootSector& boot);

    // Cluster c's entry (on FAT32 its low 28 bits), with FAT12 and FAT16 marks widened to
    // FAT32's (fat32/fat_entry.h); an entry not wholly held reads as end of chain.
    std::uint32_t nxt(std::uint32_t c) const;

    std::size_t size_bytes() const { return size_; }
    // Entries held whole, cluster 0 and 1 included.
    std::uint64_t entry_count() const;
    FatType type() const { return type_; }

  private:
    FatTable(std::unique_ptr<std::uint8_t[]> bytes, std::size_t size, FatType type)
        : bytes_(std::move(bytes)), size_(size), type_(type) {}

    // Not zero-filled before the read: only the bytes the read delivered are ever used.
    std::unique_ptr<std::uint8_t[]> bytes_;
    std::size_t size_;
    FatType type_;
};

// Largest single FAT read: big enough that a stick pays a handful of commands for the FAT.
inline constexpr std::size_t kFatReadBlock = 64ull * 1024 * 1024;

// Clusters of the chain starting at start: each at least 2, below kFirstEndMark, at most
// last_cluster, none twice, and at most limit of them.
std::vector<std::uint32_t> chain(const FatTable& fat, std::uint32_t start, std::size_t limit,
                                 std::uint32_t last_cluster);

}  // namespace fat32
