#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <tuple>
#include <vector>

#include "fat32/raw_disk_reader.h"

namespace fat32 {

// What the restores of one run have read already from each disk they were handed: the
// volumes whose boot sector was checked, and the FAT sectors the re-checks before each row
// read. Rows of one volume lie side by side in its FAT, so a sector read for one row serves
// the rows after it. Disks are told apart by their reader, which the run keeps open; the
// cache belongs to one run and is dropped with it, as the FAT may change between runs.
class RestoreReadCache {
  public:
    // The boot sector's geometry as a row names it; type is the FAT width's code and root
    // the fixed root's entry count (0 on FAT32).
    struct VolumeKey {
        std::uint64_t offset;
        std::int64_t bps, spc, reserved, nfats, spf, type, root;
    };

    // The last cluster of a volume checked before in this run, if it was.
    std::optional<std::uint64_t> checked_volume(const RawDiskReader& disk,
                                                const VolumeKey& key) const;
    void remember_volume(const RawDiskReader& disk, const VolumeKey& key,
                         std::uint64_t last_cluster);

    // The sector of the FAT at fat_start that begins at byte at (a multiple of the sector
    // size) from the FAT's start, or nullptr when it was not read in this run.
    const std::uint8_t* fat_sector(const RawDiskReader& disk, std::uint64_t fat_start,
                                   std::uint64_t sector_size, std::uint64_t at) const;
    // Keeps the whole sectors of bytes, which begin at byte at of the FAT.
    void remember_fat(const RawDiskReader& disk, std::uint64_t fat_start, std::uint64_t sector_size,
                      std::uint64_t at, const std::uint8_t* bytes, std::size_t count);

  private:
    using DiskVolume =
        std::tuple<const RawDiskReader*, std::uint64_t, std::int64_t, std::int64_t, std::int64_t,
                   std::int64_t, std::int64_t, std::int64_t, std::int64_t>;
    using SectorKey = std::tuple<const RawDiskReader*, std::uint64_t, std::uint64_t, std::uint64_t>;
    // Pieces of 64 KiB of one FAT, with the sectors of each that were read.
    struct Piece {
        std::vector<std::uint8_t> bytes;
        std::vector<bool> have;
    };

    std::map<DiskVolume, std::uint64_t> volumes_;
    std::map<SectorKey, Piece> pieces_;
    std::size_t cached_bytes_ = 0;
};

}  // namespace fat32
