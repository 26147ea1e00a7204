#include "fat32/deleted_scan.h"

#include <algorithm>
#include <string>
#include <unordered_set>

#include "fat32/boot_sector.h"
#include "fat32/byte_view.h"
#include "fat32/fat_meta.h"
#include "fat32/fat_table.h"
#include "fat32/scan_error.h"
#include "fat32/short_name.h"
#include "fat32/stop_request.h"

namespace fat32 {

namespace {

constexpr std::size_t kEntrySize = 32;
constexpr std::uint8_t kLongNameAttributes = 0x0F;
constexpr std::uint8_t kVolumeLabelBit = 0x08;
constexpr std::uint8_t kDirectoryBit = 0x10;

bool is_dot_name(const std::string& name) {
    return name == "." || name == ".." || name == "?." || name == "?..";
}

// One run over one volume: the FAT, the visited directories and the rows found so far.
class DeletedScan {
  public:
    DeletedScan(RawDiskReader& disk, int disk_number, const BootSector& boot)
        : disk_(disk),
          disk_number_(disk_number),
          boot_(boot),
          fat_(FatTable::read(disk, boot)),
          last_cluster_(boot.last_cluster()) {}

    std::vector<RecoveryRow> run() {
        walk_dir(boot_.rootclus, std::string(), 0);
        return std::move(rows_);
    }

  private:
    // The directory's clusters joined in chain order, at most kMaxDirectoryBytes. A short
    // read (the end of the device) ends the directory there.
    std::vector<std::uint8_t> read_directory(std::uint32_t start) {
        std::vector<std::uint8_t> bytes;
        const std::uint64_t cluster_size = boot_.cluster_size();
        for (std::uint32_t c : chain(fat_, start, kDirectoryChainLimit, last_cluster_)) {
            const std::size_t have = bytes.size();
            const std::size_t want = static_cast<std::size_t>(
                std::min<std::uint64_t>(cluster_size, kMaxDirectoryBytes - have));
            if (want == 0) {
                break;
            }
            bytes.resize(have + want);
            const std::size_t got =
                std::min(disk_.read(boot_.cluster_offset(c), bytes.data() + have, want), want);
            if (got < want) {
                bytes.resize(have + got);
                break;
            }
        }
        return bytes;
    }

    // The bytes stay alive while subdirectories are walked, so memory holds the directories
    // on the current path only.
    void walk_dir(std::uint32_t start, const std::string& path, int depth) {
        throw_if_stop_requested();
        if (depth > kMaxDirectoryDepth || !visited_.insert(start).second) {
            return;
        }
        const std::vector<std::uint8_t> bytes = read_directory(start);
        const ByteView dir(bytes.data(), bytes.size());
        for (std::size_t at = 0; at + kEntrySize <= dir.size(); at += kEntrySize) {
            const ByteView entry = dir.sub(at, kEntrySize);
            const std::uint8_t first = entry.u8(0);
            if (first == 0) {
                continue;
            }
            const std::uint8_t attributes = entry.u8(11);
            if (attributes == kLongNameAttributes || (attributes & kVolumeLabelBit) != 0) {
                continue;
            }
            const bool deleted = first == kDeletedMark;
            const bool directory = (attributes & kDirectoryBit) != 0;
            // Live files and deleted folders lead nowhere; their names are not needed.
            if (deleted == directory) {
                continue;
            }
            const std::uint32_t cluster =
                (static_cast<std::uint32_t>(entry.u16(20)) << 16) | entry.u16(26);
            const std::uint32_t size = entry.u32(28);
            std::string name = short_name(entry);
            if (is_dot_name(name)) {
                continue;
            }
            if (deleted) {
                // A deleted file of size 0 without a data cluster holds nothing to restore.
                if (size > 0 || cluster >= 2) {
                    add_row(std::move(name), size, path, cluster);
                }
            } else if (cluster >= 2) {
                walk_dir(cluster, path + "\\" + name, depth + 1);
            }
        }
    }

    void add_row(std::string name, std::uint32_t size, const std::string& path,
                 std::uint32_t cluster) {
        RecoveryRow row;
        row.state = kDeletedCandidateState;
        row.type = file_type(name);
        row.size = size;
        row.path = path + "\\" + name;
        row.name = std::move(name);
        row.source =
            fat_meta_text(disk_number_, boot_.partition_offset, cluster, size, boot_.geometry);
        rows_.push_back(std::move(row));
    }

    RawDiskReader& disk_;
    const int disk_number_;
    const BootSector boot_;
    const FatTable fat_;
    const std::uint32_t last_cluster_;
    std::unordered_set<std::uint32_t> visited_;
    std::vector<RecoveryRow> rows_;
};

}  // namespace

std::vector<RecoveryRow> fat32_deleted_entries(RawDiskReader& disk, int disk_number,
                                               std::uint64_t partition_offset) {
    const BootSector boot = read_boot_sector(disk, partition_offset);
    if (boot.fat_size() > kMaxFatBytes) {
        throw ScanError(kFatTooLargeText);
    }
    return DeletedScan(disk, disk_number, boot).run();
}

}  // namespace fat32
