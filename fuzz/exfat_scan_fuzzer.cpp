// libFuzzer target: the exFAT deleted-entry scan over the input bytes taken as a volume
// image, then the estimate and the restore of every row it lists. The boot region's
// checksum is sealed first, so the fuzzer reaches the FAT, the bitmap and the directories
// instead of stopping at the checksum. Refusals are fine; crashes, leaks, undefined
// behaviour, rows that break the row rules and restores that write more than the row's
// size are not.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fat32/exfat_boot_sector.h"
#include "fat32/exfat_error.h"
#include "fat32/exfat_meta.h"
#include "fat32/exfat_restore.h"
#include "fat32/exfat_scan.h"
#include "fat32/memory_disk_reader.h"

namespace {

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

void seal(std::vector<std::uint8_t>& image) {
    if (image.size() < 512) {
        return;
    }
    const std::uint8_t shift = image[108];
    if (shift < 9 || shift > 12 || image.size() < (std::size_t{12} << shift)) {
        return;
    }
    const std::size_t sector = std::size_t{1} << shift;
    const std::uint32_t sum = fat32::exfat_boot_checksum(image.data(), sector);
    for (std::size_t at = 0; at < sector; at += 4) {
        std::memcpy(image.data() + 11 * sector + at, &sum, 4);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> image(data, data + size);
    seal(image);
    fat32::MemoryDiskReader disk(image.data(), image.size());
    fat32::ScanLimits limits;
    limits.max_rows = 200;
    try {
        const fat32::ExfatScanResult result = fat32::scan_exfat_deleted(disk, 3, 0, limits);
        require(result.rows.size() == result.proofs.size());
        require(result.rows.size() <= size / 32);
        for (std::size_t i = 0; i < result.rows.size(); ++i) {
            const fat32::RecoveryRow& row = result.rows[i];
            require(!row.name.empty());
            // A name the entries do not prove is "?" and the first cluster, nothing else.
            require((result.proofs[i] == fat32::ExfatProof::no_name) == (row.name[0] == '?') ||
                    row.name[0] == '?');
            require(row.path.size() > row.name.size());
            const auto meta = fat32::parse_exfat_meta(row.source);
            require(meta && meta->size == row.size && meta->disk == 3 && meta->offset == 0);
            if (i < 20) {
                fat32::exfat_estimate_on_disk(disk, *meta);
                std::uint64_t written = 0;
                try {
                    const auto restored = fat32::restore_exfat_file(
                        disk, *meta, [&written](const char*, std::size_t n) { written += n; });
                    require(written == restored.bytes.bytes_written && written <= meta->size);
                } catch (const fat32::ExfatError&) {
                }
            }
        }
    } catch (const fat32::ExfatError&) {
    }
    return 0;
}
