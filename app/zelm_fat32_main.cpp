#include <iostream>
#include <string>
#include <vector>

#include "app/fat32_commands.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + (argc > 1 ? 2 : 1), argv + argc);
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "scan") {
        return run_scan_command(args);
    }
    if (command == "restore") {
        return run_restore_command(args);
    }
    if (command == "image") {
        return run_image_command(args);
    }
    std::cerr << "usage: zelm-fat32 scan SOURCE [--offset BYTES] [--disk N]\n"
                 "       zelm-fat32 restore SOURCE --out DIR [--offset BYTES]\n"
                 "       zelm-fat32 image DEVICE --out FILE [--map FILE]\n";
    return 2;
}
