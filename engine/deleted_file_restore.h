#pragma once

#include <QString>
#include <optional>

#include "engine/cancel_flag.h"
#include "engine/entry_times_index.h"
#include "engine/error.h"
#include "engine/restore_output_file.h"
#include "engine/restore_run.h"
#include "fat32/contiguous_restore.h"
#include "fat32/fat_meta.h"
#include "fat32/raw_disk_reader.h"

namespace engine {

struct RestoredFile {
    QString path;   // the file written
    bool complete;  // all of the entry's bytes were written
    // Bytes of clusters the disk refused twice, written as zeros.
    quint64 unreadable_bytes = 0;
};

// The text of the error entry for a restore with unreadable clusters.
QString unreadable_restore_text(quint64 bytes);

// The file name a deleted entry is restored under, the same on every system: every "?"
// becomes "_", and so do control characters (C0, DEL and C1), the characters Windows refuses
// in names (: * " < > | / \) and trailing dots and spaces ("." gives "_", "a." "a_"); a
// device name Windows reserves gets "_" after its stem (NUL gives NUL_, con.txt con_.txt,
// COM1 COM1_, CONIN$ CONIN$_).
QString restored_file_name(const QString& row_name);

// The folders below the recovery folder that keep a row's place: the parts of folders
// (separated by separator) each mapped as restored_file_name maps a name, joined by "/";
// empty parts are passed over. nullopt when a part is "." or "..", which would lead out of
// the recovery folder.
std::optional<QString> restored_subfolder(const QString& folders, QChar separator);

// Creates folder when missing and in it, exclusively, a new file named after row_name
// (restored_file_name, with _1, _2 ... after the stem when taken), open for writing. With a
// run, the folder is made once per run and each name carries on from the number the run
// took last, so a file costs one create. Throws platform::Error with the user text.
void create_restored_file(RestoreOutputFile& file, const QString& folder, const QString& row_name,
                          RestoreRun* run);

// A sink that writes each block into file; a failed write throws Error naming the file.
fat32::ByteSink restored_file_sink(RestoreOutputFile& file);

// Closes file; throws Error naming it when the system reports a failure.
void close_restored_file(RestoreOutputFile& file);

// Runs copy(sink) into file: a stop removes the half-written file and goes on, an Error goes
// on as it is, and any other failure goes to reword, which throws the user's Error.
template <typename Copy, typename Reword>
auto write_restored_file(RestoreOutputFile& file, Copy copy, Reword reword) {
    try {
        return copy(restored_file_sink(file));
    } catch (const Cancelled&) {
        file.remove();
        throw;
    } catch (const Error&) {
        throw;
    } catch (const std::exception& e) {
        reword(e);
        throw;
    }
}

// Restores one deleted FAT32 entry from consecutive clusters into a new file in folder
// (created when missing), named after row_name with _1, _2 ... after the stem when taken;
// run, when given, carries what the rows of one run share (names taken, the entries' time
// stamps, which are then set on the file, and the sectors already read).
// The file is created exclusively, so concurrent restores never replace each other's
// files. disk is opened by the caller, so an unopenable disk creates nothing. Metadata
// that cannot be restored is refused before any file is created. Throws platform::Error
// with the user text; a failure after the file was created leaves the partial file.
RestoredFile restore_deleted_entry(fat32::RawDiskReader& disk, const fat32::FatMeta& meta,
                                   const QString& name, const QString& folder,
                                   RestoreRun* run = nullptr);

}  // namespace engine
