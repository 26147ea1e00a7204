#pragma once

#include <cstdint>
#include <string>

#include "fat32/entry_times.h"

namespace fat32 {

// How likely a deleted file's bytes still sit where its entry says, judged from the FAT.
enum class RecoveryEstimate {
    unknown,      // not a deleted row, or not judged
    intact,       // every cluster of the run is free now
    partial,      // the first cluster is free, later ones are in use
    overwritten,  // the first cluster is in use, or cannot hold the file
    empty,        // size 0: nothing to restore
    no_location,  // size above 0 but first cluster 0 or 1: no data cluster is named
    // The file starts or runs past the volume's last cluster, or past the last one its FAT
    // describes: the restore cannot read that part, whatever the FAT says of the rest.
    beyond_volume,
};

// One deleted candidate of the recovery table; names and paths UTF-8. The state the table
// shows is the caller's: every row here is a deleted candidate.
struct RecoveryRow {
    std::string name;
    std::string type;  // file_type() of the name, empty when it has none
    std::uint64_t size = 0;
    std::string path;
    std::string source;
    // Kept beside the six shown fields; deleted rows only.
    RecoveryEstimate estimate = RecoveryEstimate::unknown;
    // Found in the surviving cluster of a deleted folder, not reachable from the root.
    bool inside_deleted_folder = false;
    // The entry's stamps, for the restored file.
    EntryTimes times;
};

}  // namespace fat32
