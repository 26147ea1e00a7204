#pragma once

#include <QSet>
#include <QString>
#include <optional>

#include "engine/entry_times_index.h"
#include "engine/free_names.h"
#include "engine/restored_cluster_set.h"
#include "fat32/restore_read_cache.h"
#include "platform/invoking_user.h"

namespace engine {

// What one run of restores (one recovery copy, one `zelm-fat32 restore`) learns once and
// uses for every row: the numbers taken per name, the entries' time stamps, the rows already
// restored by first cluster, the boot sectors and FAT sectors read, the folders made and
// who the files are handed to.
class RestoreRun {
  public:
    FreeNames names;
    EntryTimesIndex times;
    RestoredClusterSet restored;
    fat32::RestoreReadCache reads;

    // True once folder was made (or found) in this run.
    bool folder_ready(const QString& folder) const { return ready_folders_.contains(folder); }
    void mark_folder_ready(const QString& folder) { ready_folders_.insert(folder); }
    void forget_folder(const QString& folder) { ready_folders_.remove(folder); }

    // The person files are handed to (platform::invoking_user), looked up once per run.
    const std::optional<platform::InvokingUser>& invoking_user() {
        if (!user_looked_up_) {
            user_ = platform::invoking_user();
            user_looked_up_ = true;
        }
        return user_;
    }

  private:
    QSet<QString> ready_folders_;
    std::optional<platform::InvokingUser> user_;
    bool user_looked_up_ = false;
};

}  // namespace engine
