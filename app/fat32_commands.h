#pragma once

#include <string>
#include <vector>

// Subcommands of zelm-fat32. Each takes the arguments after its name and returns the
// process exit code: 0 success, 1 failure (text on standard error), 2 wrong usage.
int run_scan_command(const std::vector<std::string>& args);
int run_restore_command(const std::vector<std::string>& args);
int run_image_command(const std::vector<std::string>& args);
