#pragma once

#include <string>
#include <vector>

// zelm-fat32 probe DEVICE [--full | --speed] [--yes]: the capacity probe of a USB stick. Returns 0
// when the probe ran to its end (honest or not: the last line says), 1 on failure or refusal, 2 on
// wrong usage, 130 when stopped.
int run_probe_command(const std::vector<std::string>& args);
