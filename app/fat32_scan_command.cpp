// zelm-fat32 scan SOURCE [--offset BYTES | --partition N] [--disk N] [--estimate]
// [--short-names]: the deleted-entry scan of a FAT12, FAT16, FAT32 or exFAT volume in an
// image file or on a block device, one tab-separated row per line; names are the proven long names
// unless --short-names asks for the short entries alone. --estimate adds a seventh field, what the
// FAT says of the row's clusters now (intact, partial, overwritten, empty). Text fields are escaped
// (fat32/tsv_field.h), so no name can split or shift a row. What the scan left
// out (limits reached, an unusable size field) goes to standard error, one note per line.
// Without --offset, the volume is found from the GPT or MBR (or at 0 without a table); of
// several FAT volumes the first is read, or the one --partition names (counted from 1),
// and a note lists them all; a disk without a FAT volume is read for an exFAT one.
// --short-names has no meaning on exFAT.
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include <cstdint>
#include <cstdio>
#include <exception>
#include <iostream>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/fat32_commands.h"
#include "engine/exfat_texts.h"
#include "engine/fat32_texts.h"
#include "fat32/deleted_scan.h"
#include "fat32/disk_source.h"
#include "fat32/exfat_boot_sector.h"
#include "fat32/exfat_locator.h"
#include "fat32/exfat_scan.h"
#include "fat32/raw_disk_reader.h"
#include "fat32/recovery_estimate.h"
#include "fat32/tsv_field.h"
#include "fat32/volume_locator.h"

namespace {

constexpr const char* kUsage =
    "usage: zelm-fat32 scan SOURCE [--offset BYTES | --partition N] [--disk N] [--estimate] "
    "[--short-names]\n";

struct ScanArgs {
    std::string source;
    std::optional<std::uint64_t> offset;   // none: found from the partition table
    std::optional<std::size_t> partition;  // 1 for the first FAT volume found
    int disk = 0;
    bool estimate = false;
    bool short_names = false;
};

// Digits only, at most max; nullopt for anything else.
std::optional<std::uint64_t> parse_unsigned(const std::string& text, std::uint64_t max) {
    if (text.empty()) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (value > (max - digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 + digit;
    }
    return value;
}

// A disk number: digits with an optional leading minus, within int.
std::optional<int> parse_disk(const std::string& text) {
    const bool negative = !text.empty() && text[0] == '-';
    const auto limit = static_cast<std::uint64_t>(std::numeric_limits<int>::max());
    const auto value = parse_unsigned(negative ? text.substr(1) : text, limit);
    if (!value) {
        return std::nullopt;
    }
    return negative ? -static_cast<int>(*value) : static_cast<int>(*value);
}

std::optional<ScanArgs> parse_args(const std::vector<std::string>& args) {
    ScanArgs parsed;
    bool have_source = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--estimate") {
            parsed.estimate = true;
        } else if (arg == "--short-names") {
            parsed.short_names = true;
        } else if (arg == "--partition") {
            if (i + 1 == args.size()) {
                return std::nullopt;
            }
            const auto number = parse_unsigned(args[++i], 1000000);
            if (!number || *number == 0) {
                return std::nullopt;
            }
            parsed.partition = static_cast<std::size_t>(*number);
        } else if (arg == "--offset" || arg == "--disk") {
            if (i + 1 == args.size()) {
                return std::nullopt;
            }
            const std::string& value = args[++i];
            if (arg == "--offset") {
                const auto offset =
                    parse_unsigned(value, std::numeric_limits<std::uint64_t>::max());
                if (!offset) {
                    return std::nullopt;
                }
                parsed.offset = *offset;
            } else {
                const auto disk = parse_disk(value);
                if (!disk) {
                    return std::nullopt;
                }
                parsed.disk = *disk;
            }
        } else if (arg.size() > 1 && arg[0] == '-') {
            return std::nullopt;
        } else if (!have_source) {
            parsed.source = arg;
            have_source = true;
        } else {
            return std::nullopt;
        }
    }
    if (!have_source || parsed.source.empty() || (parsed.offset && parsed.partition)) {
        return std::nullopt;
    }
    return parsed;
}

// Collects output and writes it in large blocks.
class BufferedOut {
  public:
    explicit BufferedOut(std::FILE* file) : file_(file) { buffer_.reserve(kBlock + 4096); }
    ~BufferedOut() { flush(); }
    BufferedOut(const BufferedOut&) = delete;
    BufferedOut& operator=(const BufferedOut&) = delete;

    BufferedOut& operator<<(const std::string& text) {
        buffer_ += text;
        if (buffer_.size() >= kBlock) {
            flush();
        }
        return *this;
    }
    BufferedOut& operator<<(char c) {
        buffer_.push_back(c);
        return *this;
    }
    void flush() {
        if (!buffer_.empty()) {
            std::fwrite(buffer_.data(), 1, buffer_.size(), file_);
            buffer_.clear();
        }
        std::fflush(file_);
    }

  private:
    static constexpr std::size_t kBlock = 1 << 20;
    std::FILE* file_;
    std::string buffer_;
};

// The volume at offset is exFAT (its boot sector's signature), so the exFAT reader takes it.
bool exfat_at(fat32::RawDiskReader& disk, std::uint64_t offset) {
    std::uint8_t sector[512] = {};
    return disk.read(offset, sector, sizeof sector) == sizeof sector &&
           fat32::looks_like_exfat(sector, sizeof sector);
}

// The volume to scan: --offset, else the one --partition names among those the partition
// table lists, else the first of them (told in notes when there are several), else 0 for a
// source without a table. None, with the reason on standard error, when there is nothing to
// scan.
std::optional<std::uint64_t> volume_offset(fat32::RawDiskReader& disk, const ScanArgs& args,
                                           std::vector<std::string>& notes) {
    if (args.offset) {
        return *args.offset;
    }
    const fat32::LocatedVolumes located = fat32::find_fat32_volumes(disk);
    if (located.offsets.empty()) {
        if (located.partition_table) {
            std::cerr << "no FAT volume found; give --offset\n";
            return std::nullopt;
        }
        return 0;
    }
    const std::size_t chosen = args.partition.value_or(1);
    if (chosen > located.offsets.size()) {
        std::cerr << "no FAT volume " << chosen << ": " << located.offsets.size()
                  << " found; give --partition 1 to " << located.offsets.size() << '\n';
        return std::nullopt;
    }
    if (located.offsets.size() > 1) {
        std::string list;
        for (std::size_t i = 0; i < located.offsets.size(); ++i) {
            list += (i == 0 ? "" : ", ") + std::to_string(i + 1) + " at byte " +
                    std::to_string(located.offsets[i]);
        }
        notes.push_back("FAT volumes on this disk: " + list + "; this scan reads " +
                        std::to_string(chosen) + " (--partition N reads another).");
    }
    return located.offsets[chosen - 1];
}

}  // namespace

int run_scan_command(const std::vector<std::string>& args) {
    const std::optional<ScanArgs> parsed = parse_args(args);
    if (!parsed) {
        std::cerr << kUsage;
        return 2;
    }
    fat32::DeletedScanResult result;
    std::vector<std::string> notes;
    try {
        const auto disk = fat32::open_disk_source(parsed->source);
        std::optional<std::uint64_t> exfat;
        if (parsed->offset) {
            if (exfat_at(*disk, *parsed->offset)) {
                exfat = parsed->offset;
            }
        } else if (fat32::find_fat32_volumes(*disk).offsets.empty()) {
            exfat = fat32::find_exfat_volume(*disk);
        }
        std::optional<std::uint64_t> offset = exfat;
        if (!exfat) {
            offset = volume_offset(*disk, *parsed, notes);
            if (!offset) {
                return 1;
            }
        }
        fat32::ScanLimits limits;
        // The six fields stay the scan's alone when no estimate is asked for.
        limits.estimate = parsed->estimate;
        limits.short_names_only = parsed->short_names;
        if (exfat) {
            fat32::ExfatScanResult found =
                fat32::scan_exfat_deleted(*disk, parsed->disk, *exfat, limits);
            result.rows = std::move(found.rows);
            for (const fat32::ExfatNote& note : found.notes) {
                notes.push_back(engine::exfat_note_text(note).toStdString());
            }
        } else {
            result = fat32::scan_deleted_entries(*disk, parsed->disk, *offset, limits);
        }
    } catch (const fat32::ExfatError& error) {
        std::cerr << engine::exfat_error_text(error).toStdString() << '\n';
        return 1;
    } catch (const std::exception& error) {
        std::cerr << engine::failure_text(error) << '\n';
        return 1;
    }
#ifdef _WIN32
    // Rows end in LF on every platform.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    for (const fat32::ScanNote& note : result.notes) {
        notes.push_back(engine::scan_note_text(note));
    }
    for (const std::string& note : notes) {
        std::cerr << fat32::escape_tsv_field(note) << '\n';
    }
    const std::string state = fat32::escape_tsv_field(engine::deleted_candidate_state());
    BufferedOut out(stdout);
    for (const fat32::RecoveryRow& row : result.rows) {
        out << state << '\t' << fat32::escape_tsv_field(row.name) << '\t'
            << fat32::escape_tsv_field(engine::row_type_text(row.type)) << '\t'
            << std::to_string(row.size) << '\t' << fat32::escape_tsv_field(row.path) << '\t'
            << fat32::escape_tsv_field(row.source);
        if (parsed->estimate) {
            out << '\t' << fat32::estimate_name(row.estimate);
        }
        out << '\n';
    }
    out.flush();
    return std::ferror(stdout) != 0 ? 1 : 0;
}
