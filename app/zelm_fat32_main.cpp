/*
 * Runs the zelm-fat32 tool: the process arguments become UTF-8 strings, the second one picks a
 * command, and those after it go to that command's function. What the function returns is the exit
 * code of the process. A word that names no command ends in the usage text. On Windows the
 * standard streams are switched to binary before a command can write to them.
 */
#include <iostream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <memory>
#endif

#include "app/fat32_commands.h"
#include "app/fat32_probe_command.h"

namespace {

// Every command takes its text as UTF-8. Windows hands main() its arguments in the ANSI code
// page, where an Arabic file name turns into question marks; the wide command line keeps it.
std::vector<std::string> utf8_arguments(int argc, char** argv) {
#ifdef _WIN32
    int count = 0;
    // The returned array is one LocalAlloc block, so LocalFree releases it once for all its
    // strings. The pointer is null when the call fails, and the argv copy at the end is used
    // instead.
    std::unique_ptr<LPWSTR, decltype(&LocalFree)> wide(
        CommandLineToArgvW(GetCommandLineW(), &count), &LocalFree);
    if (wide) {
        std::vector<std::string> args;
        for (int i = 0; i < count; ++i) {
            const wchar_t* arg = wide.get()[i];
            // Length -1 means the input ends at its null, and the size returned counts that null:
            // "abc" gives 4, so text gets 3 bytes. A failed conversion gives 0 and an empty text.
            const int size = WideCharToMultiByte(CP_UTF8, 0, arg, -1, nullptr, 0, nullptr, nullptr);
            std::string text(size > 0 ? size - 1 : 0, '\0');
            // Size 1 is an empty argument, which text already holds. In the other cases the null
            // written last lands on the string's own terminator.
            if (size > 1) {
                WideCharToMultiByte(CP_UTF8, 0, arg, -1, text.data(), size, nullptr, nullptr);
            }
            // Empty arguments are kept too, so the positions of the later ones do not shift.
            args.push_back(std::move(text));
        }
        return args;
    }
#endif
    return std::vector<std::string>(argv, argv + argc);
}

const char* usage_text() {
    return "usage: zelm-fat32 scan SOURCE [--offset BYTES] [--disk N] [--estimate] "
           "[--short-names]\n"
           "       zelm-fat32 restore SOURCE --out DIR [--offset BYTES] [--allow-same-disk]\n"
           "       zelm-fat32 image DEVICE --out FILE [--map FILE]\n"
           "       zelm-fat32 probe DEVICE [--full | --speed] [--yes]\n"
           "       zelm-fat32 --help\n"
           "\n"
           "scan and restore read FAT12, FAT16, FAT32 and exFAT volumes.\n"
           "SOURCE is a block device, a Windows disk (\\\\.\\PhysicalDriveN) or an image file; it\n"
           "is only read.\n"
           "\n"
           "scan     one tab-separated row per deleted file entry: state, name, type, size,\n"
           "         path, source\n"
           "  --offset BYTES   the volume starts at this byte (default: found from the GPT or\n"
           "                   MBR, or at 0)\n"
           "  --disk N         the disk number written into the rows\n"
           "  --estimate       a seventh field: intact, partial, overwritten or empty\n"
           "  --short-names    the short entries' rows alone, without long names\n"
           "restore  writes the deleted files of the rows read from standard input\n"
           "  --out DIR        the folder they are written to, under free names\n"
           "  --offset BYTES   as for scan\n"
           "  --allow-same-disk  write even onto a file system of the disk being read (its\n"
           "                   free space may hold the very files still to be restored)\n"
           "image    reads a whole disk into a new image file\n"
           "  --out FILE       the new image\n"
           "  --map FILE       the map of unread and unreadable ranges (default FILE.map)\n"
           "probe    tests whether a USB stick holds what it claims (Linux, as root)\n"
           "  (quick)          writes a few hundred test blocks and puts each one back\n"
           "  --full           overwrites the whole stick and reads it back: a map and speeds\n"
           "  --speed          reads only: sequential and random 4 KiB read speeds\n"
           "  --yes            no typed confirmation\n";
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    // Output is the same bytes on every platform: lines end in LF, never CR LF.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    const std::vector<std::string> all = utf8_arguments(argc, argv);
    // For "zelm-fat32 scan disk.img" the copy starts at index 2 and holds disk.img alone; with
    // just the program name it starts at the end and is empty.
    const std::vector<std::string> args(all.begin() + (all.size() > 1 ? 2 : 1), all.end());
    const std::string command = all.size() > 1 ? all[1] : "";
    if (command == "scan") {
        return run_scan_command(args);
    }
    if (command == "restore") {
        return run_restore_command(args);
    }
    if (command == "image") {
        return run_image_command(args);
    }
    if (command == "probe") {
        return run_probe_command(args);
    }
    // Help that was asked for goes to standard output with exit code 0. A missing or unknown
    // command prints the same text to standard error with 2, so it never mixes with rows piped
    // from standard output.
    const bool help = command == "--help" || command == "-h" || command == "help";
    (help ? std::cout : std::cerr) << usage_text();
    return help ? 0 : 2;
}
