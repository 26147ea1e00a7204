#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "fat32/raw_disk_reader.h"

// Boot-sector values of a crafted volume.
struct CraftedGeometry {
    std::uint32_t bps = 512;
    std::uint32_t spc = 1;
    std::uint32_t reserved = 32;
    std::uint32_t nfats = 2;
    std::uint32_t spf = 8;
    std::uint32_t rootclus = 2;
    // 0 means: exactly enough for the data clusters the FAT can describe.
    std::uint64_t total_sectors = 0;
};

// A FAT32 volume written byte by byte, for the damage mtools cannot make. Sectors never
// written read as zeros, so huge geometries cost only what is written.
class CraftedVolume {
  public:
    using Geometry = CraftedGeometry;

    CraftedVolume() : CraftedVolume(Geometry()) {}
    explicit CraftedVolume(const Geometry& geometry);

    const Geometry& geometry() const { return g_; }
    std::uint64_t cluster_size() const { return std::uint64_t{g_.bps} * g_.spc; }
    std::uint64_t cluster_offset(std::uint32_t c) const;
    // Bytes from the partition's start to its end (total sectors times bps).
    std::uint64_t volume_bytes() const { return total_sectors_ * g_.bps; }

    // Raw boot-sector fields.
    void set_u8(std::uint64_t offset, std::uint8_t value);
    void set_u16(std::uint64_t offset, std::uint16_t value);
    void set_u32(std::uint64_t offset, std::uint32_t value);

    // FAT entry of cluster c in every FAT copy.
    void set_fat(std::uint32_t c, std::uint32_t value);
    // Links the clusters into one chain ending with an end mark.
    void link(const std::vector<std::uint32_t>& clusters);

    // Writes a 32-byte entry at slot index of the directory whose data begins at cluster
    // dir_cluster (slots run on into the following clusters). name11 is the raw 8.3 field.
    void entry(std::uint32_t dir_cluster, std::size_t index, const std::string& name11,
               std::uint8_t attributes, std::uint32_t first_cluster, std::uint32_t size);

    // A reader over the image, partition at byte offset 0 of it.
    class Reader;
    Reader reader() const;

    // Writes the image as a sparse file of volume_bytes() (or size when given).
    void save(const QString& path, std::uint64_t size = 0) const;

  private:
    void write(std::uint64_t offset, const void* data, std::size_t size);
    void read(std::uint64_t offset, void* data, std::size_t size) const;

    Geometry g_;
    std::uint64_t total_sectors_;
    std::map<std::uint64_t, std::array<std::uint8_t, 512>> sectors_;
};

// Serves the crafted bytes up to the volume's end (or a shorter limit), and records the
// furthest byte any read reached.
class CraftedVolume::Reader : public fat32::RawDiskReader {
  public:
    Reader(const CraftedVolume& volume, std::uint64_t size) : volume_(volume), size_(size) {}

    std::size_t read(std::uint64_t offset, void* buf, std::size_t count) override;
    void limit(std::uint64_t size) { size_ = size; }

    std::uint64_t furthest_end() const { return furthest_; }
    std::uint64_t bytes_asked() const { return asked_; }

  private:
    const CraftedVolume& volume_;
    std::uint64_t size_;
    std::uint64_t furthest_ = 0;
    std::uint64_t asked_ = 0;
};
