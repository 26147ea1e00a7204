#include <iostream>

#include "app/fat32_commands.h"

int run_scan_command(const std::vector<std::string>&) {
    std::cerr << "scan: not built yet\n";
    return 1;
}
