// zelm-fat32 restore SOURCE --out DIR [--offset BYTES] [--allow-same-disk]
// Reads result rows as the scan prints them (state, name, type, size, path, source, tab
// separated, fields escaped as the scan escapes them) from standard input and restores each
// deleted entry from SOURCE into DIR; a seventh field (scan --estimate) is ignored, since the
// FAT is read again before each restore. A row whose bytes were already written in this run
// (entries sharing a first cluster) is reported as skipped with the earlier file; one some of
// whose clusters now belong to another file (or whose FAT sectors cannot be read) is written
// and reported as incomplete with the reason. A DIR whose file system lies on SOURCE is
// refused unless --allow-same-disk is given: restored files would take the free clusters that
// still hold the deleted files.
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QString>

#include "app/fat32_commands.h"
#include "engine/deleted_file_restore.h"
#include "engine/exfat_recovery.h"
#include "engine/fat32_texts.h"
#include "engine/restore_estimate.h"
#include "engine/restore_run.h"
#include "fat32/disk_source.h"
#include "fat32/exfat_meta.h"
#include "fat32/fat_meta.h"
#include "fat32/raw_disk_reader.h"
#include "fat32/tsv_field.h"
#include "platform/disk_of_path.h"
#include "platform/error.h"

namespace {

const char* const kUsage =
    "usage: zelm-fat32 restore SOURCE --out DIR [--offset BYTES] [--allow-same-disk]\n";

// Longest input line taken; a scan row is a few hundred bytes.
constexpr std::size_t kMaxLineBytes = 64 * 1024;

struct Options {
    std::string source;
    std::string out;
    std::optional<std::int64_t> offset;
    bool allow_same_disk = false;
    // DIR lies on SOURCE (with --allow-same-disk): the FAT is read afresh before each row,
    // since the files written change it.
    bool writes_to_source = false;
};

std::optional<std::int64_t> parse_offset(const std::string& text) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    try {
        return std::stoll(text);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<Options> parse_options(const std::vector<std::string>& args) {
    Options options;
    bool have_out = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--allow-same-disk") {
            options.allow_same_disk = true;
        } else if (arg == "--out" || arg == "--offset") {
            if (i + 1 >= args.size()) {
                return std::nullopt;
            }
            const std::string& value = args[++i];
            if (arg == "--out") {
                if (value.empty()) {
                    return std::nullopt;
                }
                options.out = value;
                have_out = true;
            } else {
                options.offset = parse_offset(value);
                if (!options.offset) {
                    return std::nullopt;
                }
            }
        } else if (!arg.empty() && arg[0] == '-') {
            return std::nullopt;
        } else if (options.source.empty() && !arg.empty()) {
            options.source = arg;
        } else {
            return std::nullopt;
        }
    }
    if (options.source.empty() || !have_out) {
        return std::nullopt;
    }
    return options;
}

// Reads one line into line, without its LF; a line longer than kMaxLineBytes is read to its
// end but not kept, and too_long is set. False at the end of the input.
bool read_line(std::istream& in, std::string& line, bool& too_long) {
    line.clear();
    too_long = false;
    std::streambuf* buf = in.rdbuf();
    bool any = false;
    for (;;) {
        const int c = buf->sbumpc();
        if (c == std::char_traits<char>::eof()) {
            if (!any) {
                in.setstate(std::ios::eofbit);
            }
            return any;
        }
        any = true;
        if (c == '\n') {
            return true;
        }
        if (line.size() < kMaxLineBytes) {
            line.push_back(static_cast<char>(c));
        } else {
            too_long = true;
        }
    }
}

std::vector<std::string> split_tabs(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab - start));
        if (tab == std::string::npos) {
            return fields;
        }
        start = tab + 1;
    }
}

struct RowOutcome {
    std::string path;  // empty on error
    bool complete = false;
    std::string reason;
    bool skipped = false;          // path is the earlier file holding the row's bytes
    std::uint64_t unreadable = 0;  // bytes the disk refused twice, written as zeros
    std::string check_reason{};    // why the bytes may not be the file's; empty when not
};

// A deleted exFAT file: its own clusters where the volume still knows them (a restore from
// assumed consecutive clusters is reported as incomplete with the reason).
RowOutcome restore_exfat_row(fat32::RawDiskReader& disk, const Options& options,
                             engine::RestoreRun& run, const std::string& name,
                             const std::string& source) {
    try {
        const std::optional<fat32::ExfatRowMeta> meta =
            engine::exfat_meta_of(QString::fromStdString(source));
        if (options.offset && static_cast<std::int64_t>(meta->offset) != *options.offset) {
            return {{},
                    false,
                    "الإزاحة في البيانات الوصفية (" + std::to_string(meta->offset) +
                        ") لا تطابق --offset (" + std::to_string(*options.offset) + ")."};
        }
        if (const auto earlier = run.restored.earlier_file(*meta)) {
            return {earlier->toStdString(), true, {}, true};
        }
        const fat32::RecoveryEstimate now = engine::estimate_before_exfat_restore(disk, *meta);
        const engine::ExfatRestored restored = engine::restore_exfat_entry(
            disk, *meta, QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())),
            QString::fromStdString(options.out), &run);
        run.restored.remember(*meta, restored.file.path);
        std::string check = engine::restore_check_text(now).toStdString();
        if (check.empty() && !restored.exact && meta->size > 0) {
            check = engine::exfat_assumed_text().toStdString();
        }
        return {restored.file.path.toStdString(),
                restored.file.complete,
                {},
                false,
                restored.file.unreadable_bytes,
                check};
    } catch (const std::exception& e) {
        return {{}, false, e.what()};
    }
}

RowOutcome restore_row(fat32::RawDiskReader& disk, const Options& options, engine::RestoreRun& run,
                       const std::string& line) {
    std::vector<std::string> fields = split_tabs(line);
    if (fields.size() != 6 && fields.size() != 7) {
        return {
            {}, false, "سطر غير صالح: المتوقع ستة حقول مفصولة بعلامة جدولة، أو سبعة مع التقدير."};
    }
    for (std::string& field : fields) {
        std::optional<std::string> text = fat32::unescape_tsv_field(field);
        if (!text) {
            return {{}, false, "سطر غير صالح: شرطة مائلة عكسية لا تبدأ تسلسلًا معروفًا."};
        }
        field = std::move(*text);
    }
    const std::string& name = fields[1];
    // Only a text naming "fs=" can be an exFAT row's; the rest need no second parse.
    if (fields[5].find("fs=") != std::string::npos && fat32::is_exfat_meta_text(fields[5])) {
        return restore_exfat_row(disk, options, run, name, fields[5]);
    }
    std::optional<fat32::FatMeta> meta;
    try {
        meta = fat32::parse_fat_meta(fields[5]);
    } catch (const std::exception& e) {
        return {{},
                false,
                std::string("قيمة ليست عددًا صحيحًا في بيانات FAT: ") + engine::failure_text(e)};
    }
    if (!meta) {
        return {{}, false, "مصدر غير قابل للنسخ المباشر"};
    }
    if (options.offset) {
        const auto found = meta->values.find("offset");
        if (found != meta->values.end() && found->second != *options.offset) {
            return {{},
                    false,
                    "الإزاحة في البيانات الوصفية (" + std::to_string(found->second) +
                        ") لا تطابق --offset (" + std::to_string(*options.offset) + ")."};
        }
    }
    if (const auto earlier = run.restored.earlier_file(*meta)) {
        return {earlier->toStdString(), true, {}, true};
    }
    try {
        const fat32::RecoveryEstimate now = engine::estimate_before_restore(
            disk, *meta, options.writes_to_source ? nullptr : &run.reads);
        const engine::RestoredFile restored = engine::restore_deleted_entry(
            disk, *meta, QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())),
            QString::fromStdString(options.out), &run);
        run.restored.remember(*meta, restored.path);
        return {restored.path.toStdString(),
                restored.complete,
                {},
                false,
                restored.unreadable_bytes,
                engine::restore_check_text(now).toStdString()};
    } catch (const std::exception& e) {
        return {{}, false, engine::failure_text(e)};
    }
}

}  // namespace

int run_restore_command(const std::vector<std::string>& args) {
    std::optional<Options> options = parse_options(args);
    if (!options) {
        std::cerr << kUsage;
        return 2;
    }
    {
        const std::string shared = platform::shared_with_source(options->out, options->source);
        options->writes_to_source = !shared.empty();
        if (!shared.empty() && !options->allow_same_disk) {
            std::cerr << "zelm-fat32 restore: تم إيقاف الاسترجاع: " << options->out
                      << " على القرص نفسه الذي يُسترجع منه (" << shared
                      << "). الكتابة عليه قد تمحو الملفات المحذوفة التي تريد استرجاعها؛ اختر "
                         "مجلدًا على قرص آخر، أو أعد الأمر مع --allow-same-disk.\n";
            return 1;
        }
    }
    std::unique_ptr<fat32::RawDiskReader> disk;
    try {
        disk = fat32::open_disk_source(options->source);
    } catch (const std::exception& e) {
        std::cerr << "zelm-fat32 restore: " << engine::failure_text(e) << '\n';
        return 1;
    }

    // One run: repeated names carry on from their last number, the folder is made once,
    // and boot and FAT sectors read for one row serve the next.
    engine::RestoreRun run;
    int restored = 0;
    int incomplete = 0;
    int errors = 0;
    int skipped = 0;
    std::string line;
    bool too_long = false;
    while (read_line(std::cin, line, too_long)) {
        if (too_long) {
            ++errors;
            std::cout << "\terror\tسطر أطول من " << kMaxLineBytes << " بايت.\n";
            continue;
        }
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.find_first_not_of(" \t") == std::string::npos) {
            continue;
        }
        const RowOutcome outcome = restore_row(*disk, *options, run, line);
        // Paths and reasons are escaped like the scan's fields: one line per row, and no
        // control character reaches the terminal.
        if (outcome.path.empty()) {
            ++errors;
            std::cout << "\terror\t" << fat32::escape_tsv_field(outcome.reason) << '\n';
            continue;
        }
        if (outcome.skipped) {
            ++skipped;
            std::cout << "\tskipped\tبيانات هذا الصف مسترجعة من قبل في: "
                      << fat32::escape_tsv_field(outcome.path) << '\n';
            continue;
        }
        ++restored;
        if (!outcome.complete || outcome.unreadable > 0 || !outcome.check_reason.empty()) {
            ++incomplete;
        }
        std::cout << fat32::escape_tsv_field(outcome.path) << '\t';
        if (!outcome.check_reason.empty()) {
            std::cout << "incomplete\t" << fat32::escape_tsv_field(outcome.check_reason) << '\n';
        } else if (outcome.unreadable > 0) {
            std::cout << "unreadable\t" << outcome.unreadable << '\n';
        } else {
            std::cout << (outcome.complete ? "complete" : "incomplete") << '\n';
        }
    }
    if (std::ferror(stdin)) {
        std::cout.flush();
        std::cerr << "zelm-fat32 restore: تعذرت قراءة الإدخال القياسي.\n";
        return 1;
    }
    std::cout << "restored: " << restored << ", incomplete: " << incomplete
              << ", errors: " << errors;
    if (skipped > 0) {
        std::cout << ", skipped: " << skipped;
    }
    std::cout << '\n';
    return 0;
}
