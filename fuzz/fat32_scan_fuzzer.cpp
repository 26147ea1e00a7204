// libFuzzer target: the whole deleted-entry scan over the input bytes taken as a disk
// image, with the volume at byte 0. Refusals are fine; crashes, leaks, undefined behaviour
// and rows that break the row rules (or outnumber the input's entries) are not.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fat32/deleted_scan.h"
#include "fat32/fat_meta.h"
#include "fat32/memory_disk_reader.h"
#include "fat32/scan_error.h"

namespace {

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// Well-formed UTF-8 with no control character, slash or backslash: what a proven long
// name decodes to.
bool is_plain_name(const std::string& name) {
    for (std::size_t i = 0; i < name.size();) {
        const auto b = static_cast<unsigned char>(name[i]);
        const std::size_t length = b < 0x80           ? 1
                                   : (b >> 5) == 0x6  ? 2
                                   : (b >> 4) == 0xE  ? 3
                                   : (b >> 3) == 0x1E ? 4
                                                      : 0;
        if (length == 0 || i + length > name.size()) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(name[i + k]) & 0xC0) != 0x80) {
                return false;
            }
        }
        if (length == 1 && (b < 0x20 || b == 0x7F || b == '/' || b == '\\')) {
            return false;
        }
        i += length;
    }
    return true;
}

void check_row(const fat32::RecoveryRow& row) {
    // A short name keeps its lost first byte as "?"; a long name is only taken when proven.
    // A live entry left inside a deleted folder keeps its short name whole.
    require(!row.name.empty() &&
            (row.name[0] == '?' || row.inside_deleted_folder || is_plain_name(row.name)));
    require(row.path.size() > row.name.size() &&
            row.path.compare(row.path.size() - row.name.size() - 1, std::string::npos,
                             "\\" + row.name) == 0);
    require(row.type.empty() || row.type[0] == '.');
    const auto meta = fat32::parse_fat_meta(row.source);
    require(meta.has_value());
    require(meta->at("size") == static_cast<std::int64_t>(row.size));
    require(meta->at("disk") == 3 && meta->at("offset") == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fat32::MemoryDiskReader disk(data, size);
    try {
        const fat32::DeletedScanResult result = fat32::scan_deleted_entries(disk, 3, 0);
        // Every directory cluster is read once per scan, so each row stands for its own
        // 32-byte entry of the input, however the directories share their chains.
        require(result.rows.size() <= size / 32);
        for (const auto& row : result.rows) {
            check_row(row);
        }
        for (const auto& note : result.notes) {
            require(note.code != fat32::ScanNoteCode::row_limit || note.limit > 0);
        }
    } catch (const fat32::ScanError&) {
    }
    return 0;
}
