/*
 * Remembers checked volumes and FAT sectors so that later rows need not read them again. Sectors
 * are stored in 64 KiB pieces, each with a flag per sector that says which parts hold real data.
 * Every key begins with the reader's address, so a reader must outlive the use of its entries
 * here.
 */
#include "fat32/restore_read_cache.h"

#include <algorithm>
#include <cstring>

namespace fat32 {
namespace {

constexpr std::uint64_t kPiece = 64 * 1024;  // a multiple of every sector size
// Beyond this many bytes of FAT (the largest FAT a scan takes) the pieces start afresh.
constexpr std::size_t kMaxCachedBytes = 64 * 1024 * 1024;

}  // namespace

std::optional<std::uint64_t> RestoreReadCache::checked_volume(const RawDiskReader& disk,
                                                              const VolumeKey& key) const {
    const auto it = volumes_.find({&disk, key.offset, key.bps, key.spc, key.reserved, key.nfats,
                                   key.spf, key.type, key.root});
    if (it == volumes_.end()) {
        return std::nullopt;
    }
    return it->second;
}

void RestoreReadCache::remember_volume(const RawDiskReader& disk, const VolumeKey& key,
                                       std::uint64_t last_cluster) {
    volumes_[{&disk, key.offset, key.bps, key.spc, key.reserved, key.nfats, key.spf, key.type,
              key.root}] = last_cluster;
}

// Finds the piece by division and the sector by remainder: byte 70144 with 512-byte sectors lies
// in piece 1 at 4608, which is sector 9 there. The returned pointer aims into the cache and stays
// good until remember_fat clears the pieces.
const std::uint8_t* RestoreReadCache::fat_sector(const RawDiskReader& disk, std::uint64_t fat_start,
                                                 std::uint64_t sector_size,
                                                 std::uint64_t at) const {
    const auto it = pieces_.find({&disk, fat_start, sector_size, at / kPiece});
    if (it == pieces_.end()) {
        return nullptr;
    }
    const std::uint64_t within = at % kPiece;
    // The piece may exist because of a neighbouring sector; without the flag, its zero filling
    // would pass for FAT entries.
    if (!it->second.have[static_cast<std::size_t>(within / sector_size)]) {
        return nullptr;
    }
    return it->second.bytes.data() + within;
}

void RestoreReadCache::remember_fat(const RawDiskReader& disk, std::uint64_t fat_start,
                                    std::uint64_t sector_size, std::uint64_t at,
                                    const std::uint8_t* bytes, std::size_t count) {
    // An incomplete sector at the end of bytes is not kept.
    for (std::uint64_t done = 0; done + sector_size <= count; done += sector_size) {
        const std::uint64_t sector = at + done;
        auto [it, fresh] = pieces_.try_emplace({&disk, fat_start, sector_size, sector / kPiece});
        if (fresh) {
            // The new piece is already in the map but not yet counted. Clearing removes it too and
            // invalidates the iterator, hence the second try_emplace. The checked volumes stay.
            if (cached_bytes_ + kPiece > kMaxCachedBytes) {
                // Far more FAT than any run's rows need: start again from this piece.
                pieces_.clear();
                cached_bytes_ = 0;
                it = pieces_.try_emplace({&disk, fat_start, sector_size, sector / kPiece}).first;
            }
            // Sized only once, when the piece is new, so sectors added later do not move the
            // bytes.
            it->second.bytes.resize(kPiece);
            it->second.have.assign(static_cast<std::size_t>(kPiece / sector_size), false);
            cached_bytes_ += kPiece;
        }
        const std::uint64_t within = sector % kPiece;
        std::memcpy(it->second.bytes.data() + within, bytes + done,
                    static_cast<std::size_t>(sector_size));
        it->second.have[static_cast<std::size_t>(within / sector_size)] = true;
    }
}

}  // namespace fat32
