/*
 * Builds a small FAT32 volume in memory, for tests to fill with chosen table values and directory
 * entries. Storage is a sparse map of 512-byte sectors keyed by index, so a large volume costs
 * only the sectors touched. The constructor lays down the boot sector and first table entries; the
 * setters, chain links and directory entries then all go through write(), later calls overwriting
 * earlier ones. The result is read back through a counting Reader or saved as an image file.
 */
#include "crafted_volume.h"

#include <QFile>

#include <algorithm>
#include <cstring>
#include <stdexcept>

CraftedVolume::CraftedVolume(const Geometry& geometry) : g_(geometry) {
    const std::uint64_t meta = g_.reserved + std::uint64_t{g_.nfats} * g_.spf;
    // The FAT describes spf * bps / 4 entries; clusters 0 and 1 are not data.
    const std::uint64_t clusters = std::uint64_t{g_.spf} * g_.bps / 4 - 2;
    // A given total wins over the derived one. Otherwise spf 8 and bps 512 describe 1024 entries,
    // hence 1022 data clusters after the metadata.
    total_sectors_ = g_.total_sectors != 0 ? g_.total_sectors : meta + clusters * g_.spc;
    set_u8(0, 0xEB);
    set_u8(1, 0x58);
    set_u8(2, 0x90);
    std::memcpy(&sectors_[0][3], "MSWIN4.1", 8);
    set_u16(11, static_cast<std::uint16_t>(g_.bps));
    set_u8(13, static_cast<std::uint8_t>(g_.spc));
    set_u16(14, static_cast<std::uint16_t>(g_.reserved));
    set_u8(16, static_cast<std::uint8_t>(g_.nfats));
    set_u8(21, 0xF8);
    set_u32(32, static_cast<std::uint32_t>(total_sectors_));
    set_u32(36, g_.spf);
    set_u32(44, g_.rootclus);
    set_u16(510, 0xAA55);
    set_fat(0, 0x0FFFFFF8);
    set_fat(1, 0x0FFFFFFF);
    // A root below 2 has no data cluster, and marking it would overwrite reserved entry 0 or 1.
    if (g_.rootclus >= 2) {
        set_fat(g_.rootclus, 0x0FFFFFFF);
    }
}

// Needs c >= 2, as the data area starts with cluster 2. With 48 metadata sectors and 512-byte
// clusters, cluster 5 lies at (48 + 3) * 512 = 26112.
std::uint64_t CraftedVolume::cluster_offset(std::uint32_t c) const {
    const std::uint64_t meta = g_.reserved + std::uint64_t{g_.nfats} * g_.spf;
    return meta * g_.bps + (std::uint64_t{c} - 2) * cluster_size();
}

void CraftedVolume::write(std::uint64_t offset, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    for (std::size_t i = 0; i < size; ++i) {
        // The map's unit stays 512 whatever g_.bps is; a sector first touched here starts zeroed.
        auto& sector = sectors_[(offset + i) / 512];
        sector[(offset + i) % 512] = bytes[i];
    }
}

void CraftedVolume::read(std::uint64_t offset, void* data, std::size_t size) const {
    auto* out = static_cast<std::uint8_t*>(data);
    std::size_t done = 0;
    while (done < size) {
        const std::uint64_t at = offset + done;
        const std::size_t in_sector = at % 512;
        // Stops at the sector's edge: 100 bytes from offset 500 are copied as 12, then 88.
        const std::size_t n = std::min<std::size_t>(512 - in_sector, size - done);
        const auto it = sectors_.find(at / 512);
        if (it == sectors_.end()) {
            std::memset(out + done, 0, n);
        } else {
            std::memcpy(out + done, it->second.data() + in_sector, n);
        }
        done += n;
    }
}

void CraftedVolume::set_u8(std::uint64_t offset, std::uint8_t value) {
    write(offset, &value, 1);
}

void CraftedVolume::set_u16(std::uint64_t offset, std::uint16_t value) {
    const std::uint8_t b[2] = {static_cast<std::uint8_t>(value),
                               static_cast<std::uint8_t>(value >> 8)};
    write(offset, b, 2);
}

void CraftedVolume::set_u32(std::uint64_t offset, std::uint32_t value) {
    const std::uint8_t b[4] = {
        static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
        static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
    write(offset, b, 4);
}

void CraftedVolume::set_fat(std::uint32_t c, std::uint32_t value) {
    // Every table copy gets the same value, and nfats 0 still gets one copy.
    for (std::uint32_t f = 0; f < std::max<std::uint32_t>(g_.nfats, 1); ++f) {
        const std::uint64_t fat = (g_.reserved + std::uint64_t{f} * g_.spf) * g_.bps;
        set_u32(fat + std::uint64_t{c} * 4, value);
    }
}

void CraftedVolume::link(const std::vector<std::uint32_t>& clusters) {
    // {5, 9, 6} stores 5 -> 9, 9 -> 6 and an end mark in 6; an empty list changes nothing.
    for (std::size_t i = 0; i < clusters.size(); ++i) {
        set_fat(clusters[i], i + 1 < clusters.size() ? clusters[i + 1] : 0x0FFFFFFF);
    }
}

void CraftedVolume::entry(std::uint32_t dir_cluster, std::size_t index, const std::string& name11,
                          std::uint8_t attributes, std::uint32_t first_cluster,
                          std::uint32_t size) {
    if (name11.size() != 11) {
        throw std::invalid_argument("8.3 field must be 11 bytes: " + name11);
    }
    // The index counts from this cluster's start and does not follow its chain: with 512-byte
    // clusters, index 16 lands in the next cluster on disk.
    const std::uint64_t at = cluster_offset(dir_cluster) + index * 32;
    write(at, name11.data(), 11);
    set_u8(at + 11, attributes);
    set_u16(at + 20, static_cast<std::uint16_t>(first_cluster >> 16));
    set_u16(at + 26, static_cast<std::uint16_t>(first_cluster));
    set_u32(at + 28, size);
}

CraftedVolume::Reader CraftedVolume::reader() const {
    return Reader(*this, volume_bytes());
}

void CraftedVolume::save(const QString& path, std::uint64_t size) const {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        throw std::runtime_error("cannot write " + path.toStdString());
    }
    for (const auto& [index, sector] : sectors_) {
        file.seek(static_cast<qint64>(index * 512));
        file.write(reinterpret_cast<const char*>(sector.data()), 512);
    }
    // Resizing comes last, so it cuts off sectors stored past the wanted size or extends the file
    // to it; 0 means the whole volume.
    file.resize(static_cast<qint64>(size != 0 ? size : volume_bytes()));
}

std::size_t CraftedVolume::Reader::read(std::uint64_t offset, void* buf, std::size_t count) {
    // Counts the full request before clipping. On a 1000-byte volume, 512 bytes at 800 add 512
    // here, return 200 and put furthest_ at 1000.
    asked_ += count;
    if (offset >= size_) {
        return 0;
    }
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, size_ - offset));
    volume_.read(offset, buf, n);
    furthest_ = std::max(furthest_, offset + n);
    return n;
}
