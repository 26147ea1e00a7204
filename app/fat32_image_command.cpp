// zelm-fat32 image DEVICE --out FILE [--map FILE]: reads a whole disk (a block device,
// \\.\PhysicalDriveN, or an image file) into a new image file, with a map of the ranges that
// could not be read. Run again with the same names, it reads only what is still missing or
// failed. Progress goes to standard error once a second; Ctrl+C stops and keeps both files.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "app/fat32_commands.h"
#include "engine/disk_image_failure_text.h"
#include "engine/fat32_texts.h"
#include "fat32/disk_imager.h"
#include "fat32/disk_source.h"
#include "fat32/raw_disk_reader.h"
#include "fat32/stop_request.h"
#include "platform/disk_of_path.h"
#include "platform/source_identity.h"

namespace {

// Checks a request, refuses it when the output would land on the disk being read, then hands the
// copying to fat32::image_disk and reports the outcome. The refusal comes before the source is
// opened or a signal handler is set, so a refused run has done no imaging. From then on a signal
// only sets g_stop, and the stop comes back as an exception that run_image_command turns into an
// exit code. Progress and errors go to standard error, and the closing summary alone goes to
// standard output.
const char* const kUsage = "usage: zelm-fat32 image DEVICE --out FILE [--map FILE]\n";

struct Options {
    std::string source;
    std::string out;
    std::string map;
};

// Options and the source may come in any order. An option given twice keeps its last value, while
// a second source, an unknown option or an empty argument makes the whole line wrong usage.
std::optional<Options> parse_options(const std::vector<std::string>& args) {
    Options options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--out" || arg == "--map") {
            // The value is taken as it stands, so a file name that begins with a dash is accepted
            // after --out or --map.
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                return std::nullopt;
            }
            (arg == "--out" ? options.out : options.map) = args[++i];
        } else if (!arg.empty() && arg[0] == '-') {
            return std::nullopt;
        } else if (options.source.empty() && !arg.empty()) {
            options.source = arg;
        } else {
            return std::nullopt;
        }
    }
    if (options.source.empty() || options.out.empty()) {
        return std::nullopt;
    }
    // The default map name is derived from the image name alone, so a later run with the same
    // --out finds the same map.
    if (options.map.empty()) {
        options.map = fat32::default_map_path(options.out);
    }
    return options;
}

// The image may not exist yet, so the disk check asks about its folder: "/a/b.img" gives "/a", and
// a bare "b.img" gives ".", the current folder.
std::string folder_of(const std::string& path) {
    const std::filesystem::path p = std::filesystem::u8path(path);
    return p.has_parent_path() ? p.parent_path().u8string() : std::string(".");
}

// The refusal when the image or its map would be written onto the disk being read; empty
// when they are elsewhere.
std::string same_disk_refusal(const Options& o) {
    std::error_code ec;
    for (const std::string& target : {o.out, o.map}) {
        // With an error code passed in, a target that does not exist yet compares as false instead
        // of throwing, and the check goes on.
        if (std::filesystem::equivalent(std::filesystem::u8path(target),
                                        std::filesystem::u8path(o.source), ec)) {
            return "لا يُكتب الملف فوق المصدر نفسه: " + target;
        }
    }
    // The second pass catches what the first cannot: a target that is a different file from the
    // source but whose folder lies on the same disk.
    for (const std::string& target : {o.out, o.map}) {
        const std::string shared = platform::shared_with_source(folder_of(target), o.source);
        if (!shared.empty()) {
            return "تم إيقاف الحفظ: " + target + " على القرص نفسه الذي تُقرأ منه الصورة (" + shared +
                   "). الكتابة عليه قد تمحو ما تريد إنقاذه؛ اختر مكانًا على قرص آخر.";
        }
    }
    return {};
}

std::string size_text(double bytes) {
    const char* const units[] = {"B", "KiB", "MiB", "GiB", "TiB"};
    int unit = 0;
    while (bytes >= 1024 && unit < 4) {
        bytes /= 1024;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof(text), "%.1f %s", bytes, units[unit]);
    return text;
}

std::string time_text(double seconds) {
    if (seconds < 0) {
        return "?";
    }
    // Adding 0.5 before the cast rounds to the nearest second: 3661.4 gives 3661, printed as
    // "1:01:01". A negative input has already returned as unknown.
    const auto s = static_cast<long long>(seconds + 0.5);
    char text[32];
    std::snprintf(text, sizeof(text), "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
    return text;
}

std::atomic<bool> g_stop{false};

// Runs as a signal handler, so it does nothing but store the flag; printing and cleaning up are
// left to normal code.
extern "C" void ask_to_stop(int) {
    g_stop.store(true);
}

}  // namespace

int run_image_command(const std::vector<std::string>& args) {
    const std::optional<Options> options = parse_options(args);
    if (!options) {
        std::cerr << kUsage;
        return 2;
    }
    const std::string refusal = same_disk_refusal(*options);
    if (!refusal.empty()) {
        std::cerr << "zelm-fat32 image: " << refusal << '\n';
        return 1;
    }
    std::signal(SIGINT, ask_to_stop);
    std::signal(SIGTERM, ask_to_stop);
    const fat32::StopScope stop(&g_stop);

    fat32::ImagingOptions imaging;
    imaging.source_name = options->source;
    imaging.source_identity = platform::source_identity(options->source);
    const auto started = std::chrono::steady_clock::now();
    // Starting at -1 lets the first report through at once, since now is at least 0 and the
    // difference at least 1. The value sits behind a shared pointer because the lambda's captures
    // are const, and copies of the lambda then share one clock.
    auto last = std::make_shared<double>(-1);
    imaging.progress = [started, last](const fat32::ImagingProgress& p) {
        const double now =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        // The last report, where done reaches total, is printed even within the same second.
        if (now - *last < 1.0 && p.done < p.total) {
            return;
        }
        *last = now;
        const int percent = p.total > 0 ? static_cast<int>(p.done * 100 / p.total) : 100;
        std::cerr << "read " << size_text(static_cast<double>(p.done)) << " of "
                  << size_text(static_cast<double>(p.total)) << " (" << percent << "%), "
                  << size_text(p.bytes_per_second) << "/s, " << time_text(p.seconds_left)
                  << " left, unreadable " << p.unreadable << " bytes\n";
    };
    fat32::ImagingResult result;
    // Handlers are tried in order, so the two specific ones must stay ahead of std::exception.
    try {
        const auto disk = fat32::open_disk_source(options->source);
        const std::uint64_t size = fat32::find_disk_size(*disk);
        result = fat32::image_disk(*disk, size, options->out, options->map, imaging);
    } catch (const fat32::StopRequested&) {
        std::cerr << "zelm-fat32 image: stopped; the image and the map are kept, and the same "
                     "command goes on from here.\n";
        // 130 is the shell convention for a program ended by Ctrl+C: 128 plus signal number 2.
        return 130;
    } catch (const fat32::ImagingFailure& f) {
        std::cerr << "zelm-fat32 image: " << engine::disk_image_failure_text(f).toStdString()
                  << '\n';
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "zelm-fat32 image: " << engine::failure_text(e) << '\n';
        return 1;
    }
    std::cout << "image: " << options->out << '\n'
              << "map: " << options->map << '\n'
              << "size: " << result.disk_size << " bytes\n"
              << "read: " << result.read_bytes << " bytes" << (result.resumed ? " (resumed)" : "")
              << '\n'
              << "unreadable: " << result.unreadable_bytes << " bytes in "
              << result.unreadable.size() << " ranges\n";
    // Unreadable ranges do not change the exit code; they show only in the summary and the map.
    return 0;
}
