#include "engine/file_walk.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/cancel_flag.h"

#ifdef Q_OS_LINUX
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace engine {
namespace {

#ifdef Q_OS_WIN
// A shortcut's own size and time. QFileInfo follows a .lnk to its target, so a broken
// shortcut (a worm's, often) would not exist and a working one would show its target's size.
std::optional<FileDetails> shortcut_details(const QString& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(reinterpret_cast<const wchar_t*>(path.utf16()), GetFileExInfoStandard,
                              &data)) {
        return std::nullopt;
    }
    const qint64 size =
        (static_cast<qint64>(data.nFileSizeHigh) << 32) | static_cast<qint64>(data.nFileSizeLow);
    const qint64 ticks = (static_cast<qint64>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                         static_cast<qint64>(data.ftLastWriteTime.dwLowDateTime);
    // FILETIME counts 100 ns steps from 1601; the Unix epoch is 11644473600 s later.
    const qint64 msecs = ticks / 10000 - Q_INT64_C(11644473600000);
    return FileDetails{size, QDateTime::fromMSecsSinceEpoch(msecs)};
}
#endif

// A directory waiting for its turn: the path shown for it, with a trailing separator.
QString shown_prefix(const QString& root) {
    QString shown = QDir::toNativeSeparators(root);
    if (!shown.endsWith(QDir::separator())) {
        shown += QDir::separator();
    }
    return shown;
}

}  // namespace

struct WalkAccess {
    static void walk_portable(const QString& root,
                              const std::function<bool(const FileEntry&)>& visit);
#ifdef Q_OS_LINUX
    static void walk_posix(const QString& root, const std::function<bool(const FileEntry&)>& visit);
    static std::optional<FileDetails> posix_details(const FileEntry& entry);
#endif
};

QByteArray FileEntry::native_path() const {
    if (native_dir_ != nullptr) {
        return *native_dir_ + raw_name_;
    }
    return QFile::encodeName(path_);
}

std::optional<FileDetails> FileEntry::details() const {
    if (!details_read_) {
        details_read_ = true;
#ifdef Q_OS_LINUX
        if (raw_name_ != nullptr) {
            details_ = WalkAccess::posix_details(*this);
            return details_;
        }
#endif
#ifdef Q_OS_WIN
        if (info_.isShortcut()) {
            details_ = shortcut_details(QDir::toNativeSeparators(path_));
            return details_;
        }
#endif
        if (link_) {
            // Qt has no call that reads a link's own time without following it.
            details_ = FileDetails{0, QDateTime()};
            return details_;
        }
        // Read afresh: what the listing learnt may be stale by the time of the visit.
        QFileInfo info(info_);
        info.refresh();
        if (info.exists()) {
            details_ = FileDetails{info.size(), info.lastModified()};
        }
    }
    return details_;
}

void WalkAccess::walk_portable(const QString& root,
                               const std::function<bool(const FileEntry&)>& visit) {
    if (root.isEmpty()) {
        return;
    }
    std::vector<QString> pending{shown_prefix(root)};
    std::vector<QString> subdirs;
    FileEntry entry;
    while (!pending.empty()) {
        check_cancel();
        const QString dir = std::move(pending.back());
        pending.pop_back();
        subdirs.clear();
        // No Subdirectories flag: that order would mix a directory's files with its
        // subdirectories' ones. Without sorting, entries come in the system's order.
        QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        std::vector<QFileInfo> files;
        while (it.hasNext()) {
            it.next();
            const QFileInfo info = it.fileInfo();
            // A Windows shortcut is a file to the user, whatever it points at.
            const bool link = !info.isShortcut() && (info.isSymbolicLink() || info.isJunction());
            if (info.isDir() && !info.isShortcut()) {
                if (!link) {
                    subdirs.push_back(dir + info.fileName() + QDir::separator());
                }
            } else {
                files.push_back(info);
            }
        }
        for (const QFileInfo& info : files) {
            entry.name_ = info.fileName();
            entry.path_ = dir + entry.name_;
            entry.info_ = info;
            entry.link_ = !info.isShortcut() && (info.isSymLink() || info.isJunction());
            entry.details_read_ = false;
            entry.details_.reset();
            if (!visit(entry)) {
                return;
            }
        }
        for (auto it_sub = subdirs.rbegin(); it_sub != subdirs.rend(); ++it_sub) {
            pending.push_back(std::move(*it_sub));
        }
    }
}

#ifdef Q_OS_LINUX

namespace {

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

enum class Kind { File, Link, Directory, Skip };

// d_type answers for nearly every entry without a system call; links and file systems
// that leave d_type unknown need one stat.
Kind entry_kind(int dir_fd, const dirent* entry) {
    unsigned char type = entry->d_type;
    struct stat st;
    if (type == DT_UNKNOWN) {
        if (fstatat(dir_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            return Kind::File;
        }
        if (S_ISDIR(st.st_mode)) {
            return Kind::Directory;
        }
        type = S_ISLNK(st.st_mode) ? DT_LNK : DT_REG;
    }
    if (type == DT_DIR) {
        return Kind::Directory;
    }
    if (type == DT_LNK) {
        // A link to a directory is not followed; any other link is listed as a link.
        const bool to_directory =
            fstatat(dir_fd, entry->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
        return to_directory ? Kind::Skip : Kind::Link;
    }
    return Kind::File;
}

bool is_dot_or_dot_dot(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

struct PendingDir {
    QByteArray native;  // the path handed to the system, with a trailing '/'
    QString shown;      // the path shown, with a trailing separator
    bool exact;         // shown spells native exactly
};

// Names on Linux are UTF-8 to Qt; the direct decoder is the fast one. A name in another
// encoding decodes with replacement characters and cannot be spelt back from its text.
QString decode_name(const char* raw, std::size_t size, bool& exact) {
    QString name = QString::fromUtf8(raw, qsizetype(size));
    if (name.contains(QChar::ReplacementCharacter) &&
        name.toUtf8() != QByteArray::fromRawData(raw, qsizetype(size))) {
        exact = false;
    }
    return name;
}

}  // namespace

std::optional<FileDetails> WalkAccess::posix_details(const FileEntry& entry) {
    struct stat st;
    if (fstatat(entry.dir_fd_, entry.raw_name_, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return std::nullopt;
    }
    const qint64 msecs = qint64(st.st_mtim.tv_sec) * 1000 + qint64(st.st_mtim.tv_nsec) / 1000000;
    const qint64 size = S_ISLNK(st.st_mode) ? 0 : qint64(st.st_size);
    return FileDetails{size, QDateTime::fromMSecsSinceEpoch(msecs)};
}

void WalkAccess::walk_posix(const QString& root,
                            const std::function<bool(const FileEntry&)>& visit) {
    if (root.isEmpty()) {
        return;
    }
    QByteArray native_root = QFile::encodeName(root);
    if (!native_root.endsWith('/')) {
        native_root += '/';
    }
    std::vector<PendingDir> pending{{native_root, shown_prefix(root), true}};

    // One directory's names, back to back with their terminating NULs, so listing a
    // directory allocates nothing per entry.
    std::string names;
    std::vector<size_t> files;
    std::vector<size_t> links;  // offsets of the files that are links, in order
    std::vector<size_t> subdirs;
    FileEntry entry;
    while (!pending.empty()) {
        check_cancel();
        const PendingDir dir = std::move(pending.back());
        pending.pop_back();

        const int fd = ::open(dir.native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            continue;  // unreadable, or gone since it was listed
        }
        DirHandle handle(fdopendir(fd));
        if (!handle) {
            ::close(fd);
            continue;
        }
        names.clear();
        files.clear();
        links.clear();
        subdirs.clear();
        while (const dirent* de = readdir(handle.get())) {
            if (is_dot_or_dot_dot(de->d_name)) {
                continue;
            }
            const Kind kind = entry_kind(fd, de);
            if (kind == Kind::Skip) {
                continue;
            }
            if (kind == Kind::Link) {
                links.push_back(names.size());
            }
            (kind == Kind::Directory ? subdirs : files).push_back(names.size());
            names.append(de->d_name);
            names.push_back('\0');
        }

        // The whole directory is listed before any visit, so a visit that changes the
        // directory cannot disturb its listing.
        auto next_link = links.begin();
        for (const size_t offset : files) {
            const char* raw = names.data() + offset;
            entry.exact_ = dir.exact;
            entry.name_ = decode_name(raw, std::strlen(raw), entry.exact_);
            entry.path_ = dir.shown + entry.name_;
            entry.dir_fd_ = fd;
            entry.raw_name_ = raw;
            entry.native_dir_ = &dir.native;
            entry.link_ = next_link != links.end() && *next_link == offset;
            if (entry.link_) {
                ++next_link;
            }
            entry.details_read_ = false;
            entry.details_.reset();
            if (!visit(entry)) {
                return;
            }
        }
        handle.reset();

        for (auto it = subdirs.rbegin(); it != subdirs.rend(); ++it) {
            const char* raw = names.data() + *it;
            QByteArray native = dir.native + raw;
            native += '/';
            bool exact = dir.exact;
            const QString name = decode_name(raw, std::strlen(raw), exact);
            pending.push_back({std::move(native), dir.shown + name + QDir::separator(), exact});
        }
    }
}

#endif

void walk_files(const QString& root, const std::function<bool(const FileEntry&)>& visit) {
#ifdef Q_OS_LINUX
    WalkAccess::walk_posix(root, visit);
#else
    WalkAccess::walk_portable(root, visit);
#endif
}

void walk_files_portable(const QString& root, const std::function<bool(const FileEntry&)>& visit) {
    WalkAccess::walk_portable(root, visit);
}

}  // namespace engine
