#include <iostream>

#include "app/fat32_commands.h"

int run_restore_command(const std::vector<std::string>&) {
    std::cerr << "restore: not built yet\n";
    return 1;
}
