#pragma once

#include <cstdint>
#include <string>

namespace fat32 {

// One result row of the recovery table; all texts UTF-8.
struct RecoveryRow {
    std::string state;
    std::string name;
    std::string type;
    std::uint64_t size = 0;
    std::string path;
    std::string source;
};

// State text of a deleted candidate (sources are UTF-8).
inline constexpr const char* kDeletedCandidateState = "محذوف — مرشح";

}  // namespace fat32
