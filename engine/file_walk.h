#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QFileInfo>
#include <QString>
#include <functional>
#include <optional>

namespace engine {

// What a listing shows of a file besides its name.
struct FileDetails {
    qint64 size = 0;
    QDateTime modified;  // local time
};

// One file met by the walk. It lives only for the visit call: its details are read on
// demand through the directory being walked, so it cannot be copied; keep path() or
// name() instead.
class FileEntry {
  public:
    FileEntry(const FileEntry&) = delete;
    FileEntry& operator=(const FileEntry&) = delete;

    // The full path with native separators, beginning with the root as given:
    // "E:\" gives "E:\DCIM\IMG_0001.JPG", "/media/u/STICK" gives "/media/u/STICK/DCIM/IMG.JPG".
    const QString& path() const { return path_; }
    // The file name alone.
    const QString& name() const { return name_; }
    // True for a symbolic link (to anything but a directory): it is listed, never followed.
    bool is_link() const { return link_; }
    // Size and modification time, read on the first call and kept; a link is never
    // followed, it has size 0 (and on POSIX systems its own time). nullopt when they cannot
    // be read (a file removed meanwhile).
    std::optional<FileDetails> details() const;
    // The path as the system spells it: on POSIX systems the bytes of every name as the
    // directories hold them, so a name that is not UTF-8 is still reached by it. path()
    // is only its display.
    QByteArray native_path() const;
    // True when path() spells the file exactly, so native_path() adds nothing.
    bool shown_path_exact() const { return exact_; }

  private:
    friend struct WalkAccess;
    FileEntry() = default;

    QString path_;
    QString name_;
    int dir_fd_ = -1;                         // POSIX walk: the open directory holding the file
    const char* raw_name_ = nullptr;          // POSIX walk: the name as the system spells it
    const QByteArray* native_dir_ = nullptr;  // POSIX walk: that directory, with a trailing '/'
    bool link_ = false;
    bool exact_ = true;
    QFileInfo info_;  // portable walk
    mutable bool details_read_ = false;
    mutable std::optional<FileDetails> details_;
};

// Visits every file under root, top-down and depth first: each directory is listed once,
// its files are visited in the order the system lists them (never sorted), then its
// subdirectories are walked in that order. Hidden and system entries are included. Links
// to directories are neither followed nor visited; a link to anything else (a dangling
// one included) is visited as a link. Directories that cannot be listed, or that vanish
// before their turn, are skipped silently. visit returns false to stop the walk.
void walk_files(const QString& root, const std::function<bool(const FileEntry&)>& visit);

// The same walk through Qt's directory iterator alone: what walk_files uses where the
// POSIX calls are missing, kept callable everywhere so it is tested everywhere.
void walk_files_portable(const QString& root, const std::function<bool(const FileEntry&)>& visit);

}  // namespace engine
