// libFuzzer target: the whole deleted-entry scan over the input bytes taken as a disk
// image, with the volume at byte 0, and the volume locator over the same bytes. Refusals
// are fine; crashes, leaks, undefined behaviour and rows that break the row rules (or
// outnumber the input's entries) are not. For the first rows, the restore's own look at the
// FAT must agree with the scan's estimate, the text fields must survive their escaping, and
// the restore must never hand on more than the row's size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fat32/boot_sector.h"
#include "fat32/contiguous_restore.h"
#include "fat32/deleted_scan.h"
#include "fat32/estimate_on_disk.h"
#include "fat32/fat_meta.h"
#include "fat32/memory_disk_reader.h"
#include "fat32/scan_error.h"
#include "fat32/tsv_field.h"
#include "fat32/volume_locator.h"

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

// Rows whose estimate and restore are checked against the disk; the rest only by the rules.
constexpr std::size_t kRowsReadAgain = 8;

void check_escaping(const std::string& text) {
    const std::string escaped = fat32::escape_tsv_field(text);
    for (const char c : escaped) {
        require(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
    }
    const auto back = fat32::unescape_tsv_field(escaped);
    require(back.has_value() && *back == text);
}

void check_against_disk(fat32::RawDiskReader& disk, const fat32::RecoveryRow& row) {
    const fat32::FatMeta meta = *fat32::parse_fat_meta(row.source);
    try {
        const fat32::RecoveryEstimate now = fat32::estimate_on_disk(disk, meta);
        require(now == row.estimate || now == fat32::RecoveryEstimate::unknown);
        std::uint64_t handed = 0;
        const fat32::RestoreResult restored = fat32::recover_contiguous_fat32(
            disk, meta, [&handed](const char*, std::size_t count) { handed += count; });
        require(handed == restored.bytes_written && handed <= row.size);
        require(restored.complete == (handed == row.size));
    } catch (const fat32::RestoreError&) {
    }
}

void check_locator(fat32::RawDiskReader& disk) {
    for (const std::uint64_t offset : fat32::find_fat32_volumes(disk).offsets) {
        // What the locator takes for a FAT32 boot sector, the scan accepts.
        fat32::read_boot_sector(disk, offset);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fat32::MemoryDiskReader disk(data, size);
    try {
        const fat32::DeletedScanResult result = fat32::scan_deleted_entries(disk, 3, 0);
        // Every directory cluster is read once per scan, so each row stands for its own
        // 32-byte entry of the input, however the directories share their chains.
        require(result.rows.size() <= size / 32);
        for (std::size_t i = 0; i < result.rows.size(); ++i) {
            const fat32::RecoveryRow& row = result.rows[i];
            check_row(row);
            if (i < kRowsReadAgain) {
                check_escaping(row.name);
                check_escaping(row.path);
                check_against_disk(disk, row);
            }
        }
        for (const auto& note : result.notes) {
            require(note.code != fat32::ScanNoteCode::row_limit || note.limit > 0);
        }
    } catch (const fat32::ScanError&) {
    }
    check_locator(disk);
    return 0;
}
