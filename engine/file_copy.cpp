#include "engine/file_copy.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstring>

#include "engine/cancel_flag.h"
#include "engine/error.h"
#include "engine/unique_target.h"
#include "platform/invoking_user.h"

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <vector>
#endif

namespace engine {
namespace {

constexpr qint64 buffer_size = 1 << 20;
constexpr qint64 kBlock = 4096;  // what is given up for one unreadable spot

QString file_name_of(const QString& path) {
    qsizetype cut = path.lastIndexOf(QLatin1Char('/'));
#ifdef Q_OS_WIN
    cut = qMax(cut, path.lastIndexOf(QLatin1Char('\\')));
#endif
    return path.mid(cut + 1);
}

QString target_in(const QString& dest_folder, const QString& name) {
    QString folder = QDir::toNativeSeparators(dest_folder);
    if (!folder.isEmpty() && !folder.endsWith(QDir::separator())) {
        folder += QDir::separator();
    }
    return folder + name;
}

QString source_name_or_throw(const QString& source) {
    const QString name = file_name_of(source);
    if (name.isEmpty()) {
        throw Error(QStringLiteral("المسار لا يسمي ملفًا"));
    }
    return name;
}

Error cannot_open(const QString& reason) {
    return Error(QStringLiteral("تعذر فتح الملف: ") + reason);
}
Error not_regular() {
    return Error(QStringLiteral("ليس ملفًا عاديًا"));
}
Error cannot_create(const QString& target, const QString& reason) {
    return Error(QStringLiteral("تعذر إنشاء الملف: ") + target + QStringLiteral(": ") + reason);
}
[[maybe_unused]] Error cannot_read(const QString& reason) {
    return Error(QStringLiteral("تعذر قراءة الملف: ") + reason);
}
Error cannot_write(const QString& target, const QString& reason) {
    return Error(QStringLiteral("تعذر الكتابة في الملف: ") + target + QStringLiteral(": ") +
                 reason);
}
Error cannot_set_times(const QString& target, const QString& reason) {
    return Error(QStringLiteral("تعذر ضبط أوقات الملف: ") + target + QStringLiteral(": ") + reason);
}
Error cannot_make_folder(const QString& dest, const QString& reason) {
    return Error(QStringLiteral("تعذر إنشاء المجلد: ") + QDir::toNativeSeparators(dest) +
                 QLatin1Char('\n') + reason);
}

#ifdef Q_OS_LINUX

QString system_reason(int error) {
    return qt_error_string(error);
}

class Fd {
  public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    int get() const { return fd_; }
    void reset() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    // Closes and reports the close's own failure (a late write error on some file systems).
    int close() {
        const int result = ::close(fd_);
        fd_ = -1;
        return result == 0 ? 0 : errno;
    }

  private:
    int fd_;
};

// The target we created, removed again unless the copy finishes.
class CreatedFile {
  public:
    explicit CreatedFile(QByteArray path) : path_(std::move(path)) {}
    CreatedFile(const CreatedFile&) = delete;
    CreatedFile& operator=(const CreatedFile&) = delete;
    ~CreatedFile() {
        if (!kept_) {
            ::unlink(path_.constData());
        }
    }
    void keep() { kept_ = true; }

  private:
    QByteArray path_;
    bool kept_ = false;
};

bool is_directory(const QByteArray& path) {
    struct stat st;
    return ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// mkdir -p that keeps the system's reason for the first step that fails.
int make_path(const QByteArray& path) {
    if (::mkdir(path.constData(), 0777) == 0) {
        return 0;
    }
    int error = errno;
    if (error == ENOENT) {
        qsizetype end = path.size();
        while (end > 1 && path[end - 1] == '/') {
            --end;
        }
        const qsizetype cut = path.lastIndexOf('/', end - 1);
        if (cut <= 0) {
            return error;
        }
        const int parent_error = make_path(path.left(cut));
        if (parent_error != 0) {
            return parent_error;
        }
        if (::mkdir(path.constData(), 0777) == 0) {
            return 0;
        }
        error = errno;
    }
    if (error == EEXIST && is_directory(path)) {
        return 0;
    }
    return error;
}

struct ContentError {
    enum Stage { None, Read, Write } stage = None;
    int code = 0;
};

struct ContentResult {
    ContentError error;
    qint64 unreadable = 0;
};

bool out_of_room(int error) {
    return error == ENOSPC || error == EDQUOT || error == EFBIG;
}

// A sector the disk cannot read gives EIO; anything else (a source that is gone) ends the
// copy.
bool unreadable_media(int error) {
    return error == EIO || error == EILSEQ;
}

int write_all(int out, const char* data, qint64 count) {
    for (qint64 put = 0; put < count;) {
        const ssize_t wrote = ::write(out, data + put, size_t(count - put));
        if (wrote < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        put += wrote;
    }
    return 0;
}

// Up to count bytes at offset; fewer only at the end of the file. -errno on failure.
qint64 read_at(int in, char* data, qint64 count, qint64 offset) {
    qint64 got = 0;
    while (got < count) {
        const ssize_t n = ::pread(in, data + got, size_t(count - got), off_t(offset + got));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -errno;
        }
        if (n == 0) {
            break;
        }
        got += n;
    }
    return got;
}

// Reads from offset to the end through a buffer, appending to out. A chunk the disk
// refuses is read again block by block; a block refused twice becomes zeros, so what can
// be read is kept and the file keeps its size.
ContentResult careful_copy(int in, int out, qint64 offset, qint64 size) {
    ContentResult result;
    std::vector<char> buffer(buffer_size);
    for (;;) {
        check_cancel();
        const qint64 got = read_at(in, buffer.data(), buffer_size, offset);
        if (got == 0) {
            return result;
        }
        if (got > 0) {
            if (const int error = write_all(out, buffer.data(), got)) {
                result.error = {ContentError::Write, error};
                return result;
            }
            offset += got;
            continue;
        }
        if (!unreadable_media(int(-got))) {
            result.error = {ContentError::Read, int(-got)};
            return result;
        }
        const qint64 chunk_end = qMax(offset + kBlock, qMin(offset + buffer_size, size));
        while (offset < chunk_end) {
            const qint64 want = qMin(kBlock, chunk_end - offset);
            qint64 block = read_at(in, buffer.data(), want, offset);
            if (block < 0 && unreadable_media(int(-block))) {
                block = read_at(in, buffer.data(), want, offset);  // once more
            }
            if (block < 0) {
                if (!unreadable_media(int(-block))) {
                    result.error = {ContentError::Read, int(-block)};
                    return result;
                }
                // Past the recorded size nothing is invented: the end is unknown there.
                block = qMin(want, qMax<qint64>(0, size - offset));
                if (block == 0) {
                    return result;
                }
                std::fill(buffer.begin(), buffer.begin() + block, '\0');
                result.unreadable += block;
            }
            if (const int error = write_all(out, buffer.data(), block)) {
                result.error = {ContentError::Write, error};
                return result;
            }
            offset += block;
            if (block < want) {
                return result;  // the end of the file
            }
        }
    }
}

// Copies in the kernel where it can (copy_file_range, then sendfile) and through a buffer
// otherwise. A call that the file systems refuse falls back as long as nothing has been
// copied; so does copy_file_range reporting the end early, as some file systems do. Any
// other failure of the kernel's copy goes on through the buffer from where it stopped, so
// a bad sector costs its block instead of the file.
ContentResult copy_content(int in, int out, off_t size) {
    // Small enough that a stop request is seen within a second or so on a slow stick.
    constexpr size_t chunk = size_t(16) << 20;
    off_t done = 0;
    while (true) {
        check_cancel();
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, chunk, 0);
        if (n > 0) {
            done += n;
            continue;
        }
        if (n == 0 && (done > 0 || size == 0)) {
            return {};
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && out_of_room(errno)) {
            return {{ContentError::Write, errno}, 0};
        }
        if (done > 0) {
            return careful_copy(in, out, done, size);
        }
        break;
    }
    while (true) {
        check_cancel();
        const ssize_t n = ::sendfile(out, in, nullptr, chunk);
        if (n > 0) {
            done += n;
            continue;
        }
        if (n == 0) {
            return {};
        }
        if (errno == EINTR) {
            continue;
        }
        if (out_of_room(errno)) {
            return {{ContentError::Write, errno}, 0};
        }
        break;
    }
    return careful_copy(in, out, done, size);
}

// True when target is a regular file (not a link to one) with the same bytes as the
// source. A source read that fails counts as a difference: the copy then keeps what it
// can under a new name.
bool same_file_there(const QByteArray& target, int in, const struct stat& src) {
    struct stat there;
    if (::lstat(target.constData(), &there) != 0 || !S_ISREG(there.st_mode) ||
        there.st_size != src.st_size) {
        return false;
    }
    if (there.st_dev == src.st_dev && there.st_ino == src.st_ino) {
        return true;
    }
    Fd other(::open(target.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    struct stat opened;
    if (other.get() < 0 || ::fstat(other.get(), &opened) != 0 || !S_ISREG(opened.st_mode) ||
        opened.st_ino != there.st_ino || opened.st_dev != there.st_dev) {
        return false;
    }
    std::vector<char> mine(buffer_size);
    std::vector<char> theirs(buffer_size);
    for (qint64 offset = 0;;) {
        check_cancel();
        const qint64 a = read_at(in, mine.data(), buffer_size, offset);
        const qint64 b = read_at(other.get(), theirs.data(), buffer_size, offset);
        if (a < 0 || b < 0 || a != b) {
            return false;
        }
        if (a == 0) {
            return true;
        }
        if (std::memcmp(mine.data(), theirs.data(), size_t(a)) != 0) {
            return false;
        }
        offset += a;
    }
}

QByteArray native_file_name(const QByteArray& path) {
    return path.mid(path.lastIndexOf('/') + 1);
}

CopyReport copy_file_posix(const SourcePath& source, const QString& dest_folder, FreeNames* names) {
    const QByteArray native_source = source.native_or_encoded();
    const QByteArray name = native_file_name(native_source);
    if (name.isEmpty()) {
        throw Error(QStringLiteral("المسار لا يسمي ملفًا"));
    }
    QByteArray folder = QFile::encodeName(QDir::toNativeSeparators(dest_folder));
    if (!folder.isEmpty() && !folder.endsWith('/')) {
        folder += '/';
    }
    const QByteArray target = folder + name;

    // Non-blocking, so that a named pipe is refused instead of waiting for a writer; a
    // link is refused, so a link on the stick never copies a file of this computer.
    Fd in(::open(native_source.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
    if (in.get() < 0) {
        if (errno == ELOOP) {
            throw Error(link_not_copied_text());
        }
        throw cannot_open(system_reason(errno));
    }
    struct stat src;
    if (::fstat(in.get(), &src) != 0) {
        throw cannot_open(system_reason(errno));
    }
    if (!S_ISREG(src.st_mode)) {
        throw not_regular();
    }
    ::fcntl(in.get(), F_SETFL, 0);

    if (same_file_there(target, in.get(), src)) {
        return {CopyOutcome::Skipped, QString(), 0};
    }

    QByteArray native;
    int out_fd = -1;
    int n = names != nullptr ? names->first_try(target) : 0;
    for (;; ++n) {
        native = folder + numbered_native_name(name, n);
        out_fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (out_fd >= 0) {
            break;
        }
        if (errno != EEXIST) {
            throw cannot_create(QFile::decodeName(native), system_reason(errno));
        }
    }
    if (names != nullptr) {
        names->taken(target, n);
    }
    const QString chosen = QFile::decodeName(native);
    // Declared after the name so that on failure the file is closed before it is removed.
    CreatedFile created(native);
    Fd out(out_fd);
    platform::give_to_invoking_user(out.get(), chosen);

    const ContentResult content = copy_content(in.get(), out.get(), src.st_size);
    switch (content.error.stage) {
        case ContentError::None:
            break;
        case ContentError::Read:
            throw cannot_read(system_reason(content.error.code));
        case ContentError::Write:
            throw cannot_write(chosen, system_reason(content.error.code));
    }
    const struct timespec times[2] = {src.st_atim, src.st_mtim};
    if (::futimens(out.get(), times) != 0) {
        throw cannot_set_times(chosen, system_reason(errno));
    }
    if (const int close_error = out.close()) {
        throw cannot_write(chosen, system_reason(close_error));
    }
    created.keep();
    return {CopyOutcome::Copied, chosen, content.unreadable};
}

#endif

// QDir gives no reason of its own; the system's last error right after it is the best
// there is.
[[maybe_unused]] void make_folder_portable(const QString& dest) {
    if (QFileInfo(dest).isDir()) {
        return;
    }
    if (!QDir().mkpath(dest)) {
        QString reason = qt_error_string();
        if (reason.isEmpty()) {
            reason = QStringLiteral("سبب غير معروف");
        }
        throw cannot_make_folder(dest, reason);
    }
}

}  // namespace

void make_destination_folder(const QString& dest) {
    if (dest.isEmpty()) {
        throw cannot_make_folder(dest, QStringLiteral("لم يُكتب اسم المجلد."));
    }
    const QString first_new = platform::first_missing_folder(dest);
#ifdef Q_OS_LINUX
    if (const int error = make_path(QFile::encodeName(dest))) {
        throw cannot_make_folder(dest, system_reason(error));
    }
#else
    make_folder_portable(dest);
#endif
    platform::give_new_folders_to_invoking_user(first_new, dest);
}

namespace {

// Reads up to count bytes at offset; fewer only at the end. -1 when the device refuses.
qint64 portable_read_at(QFile& in, char* data, qint64 count, qint64 offset) {
    if (!in.seek(offset)) {
        return -1;
    }
    qint64 got = 0;
    while (got < count) {
        const qint64 n = in.read(data + got, count - got);
        if (n < 0) {
            return -1;
        }
        if (n == 0) {
            break;
        }
        got += n;
    }
    return got;
}

bool portable_same_file_there(const QString& target, QFile& in, qint64 size) {
    const QFileInfo there(target);
    if (there.isSymLink() || !there.isFile() || there.size() != size) {
        return false;
    }
    QFile other(target);
    if (!other.open(QIODevice::ReadOnly)) {
        return false;
    }
    QByteArray mine(buffer_size, Qt::Uninitialized);
    QByteArray theirs(buffer_size, Qt::Uninitialized);
    bool same = true;
    for (qint64 offset = 0;;) {
        check_cancel();
        const qint64 a = portable_read_at(in, mine.data(), buffer_size, offset);
        const qint64 b = portable_read_at(other, theirs.data(), buffer_size, offset);
        if (a < 0 || b < 0 || a != b) {
            same = false;
            break;
        }
        if (a == 0) {
            break;
        }
        if (std::memcmp(mine.constData(), theirs.constData(), size_t(a)) != 0) {
            same = false;
            break;
        }
        offset += a;
    }
    in.seek(0);
    return same;
}

}  // namespace

CopyReport copy_file_into_portable(const SourcePath& source, const QString& dest_folder,
                                   FreeNames* names) {
    const QString name = source_name_or_throw(source.shown);
    const QString target = target_in(dest_folder, name);

    // The times are taken before reading, which may itself touch the access time.
    const QFileInfo src(source.shown);
    const QDateTime modified = src.lastModified();
    const QDateTime accessed = src.lastRead();
    if (src.isSymLink()) {
        throw Error(link_not_copied_text());
    }
    QFile in(source.shown);
    if (src.exists() && !src.isFile()) {
        throw not_regular();
    }
    // Unbuffered, so a read asks the disk for just the block it names.
    if (!in.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        throw cannot_open(in.errorString());
    }
    const qint64 size = src.size();

    if (portable_same_file_there(target, in, size)) {
        return {CopyOutcome::Skipped, QString(), 0};
    }

    const QByteArray key = target.toUtf8();
    QFile out;
    int n = names != nullptr ? names->first_try(key) : 0;
    for (;; ++n) {
        out.setFileName(numbered_variant(target, n));
        if (out.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
            platform::give_to_invoking_user(out.handle(), out.fileName());
            break;
        }
        if (!path_taken(out.fileName())) {
            throw cannot_create(out.fileName(), out.errorString());
        }
    }
    if (names != nullptr) {
        names->taken(key, n);
    }
    qint64 unreadable = 0;
    try {
        QByteArray buffer(buffer_size, Qt::Uninitialized);
        const auto put = [&](const char* data, qint64 count) {
            if (out.write(data, count) != count) {
                throw cannot_write(out.fileName(), out.errorString());
            }
        };
        for (qint64 offset = 0;;) {
            check_cancel();
            const qint64 got = portable_read_at(in, buffer.data(), buffer_size, offset);
            if (got == 0) {
                break;
            }
            if (got > 0) {
                put(buffer.constData(), got);
                offset += got;
                continue;
            }
            // Block by block through the refused chunk, each tried twice, zeros for the rest.
            const qint64 chunk_end = qMax(offset + kBlock, qMin(offset + buffer_size, size));
            bool ended = false;
            while (offset < chunk_end && !ended) {
                const qint64 want = qMin(kBlock, chunk_end - offset);
                qint64 block = portable_read_at(in, buffer.data(), want, offset);
                if (block < 0) {
                    block = portable_read_at(in, buffer.data(), want, offset);
                }
                if (block < 0) {
                    block = qMin(want, qMax<qint64>(0, size - offset));
                    std::fill(buffer.begin(), buffer.begin() + block, '\0');
                    unreadable += block;
                }
                put(buffer.constData(), block);
                offset += block;
                ended = block < want;
            }
            if (ended) {
                break;
            }
        }
        if (!out.setFileTime(modified, QFileDevice::FileModificationTime) ||
            !out.setFileTime(accessed, QFileDevice::FileAccessTime)) {
            throw cannot_set_times(out.fileName(), out.errorString());
        }
        out.close();
        if (out.error() != QFileDevice::NoError) {
            throw cannot_write(out.fileName(), out.errorString());
        }
    } catch (...) {
        out.close();
        out.remove();
        throw;
    }
    return {CopyOutcome::Copied, out.fileName(), unreadable};
}

CopyReport copy_file_into(const SourcePath& source, const QString& dest_folder, FreeNames* names) {
#ifdef Q_OS_LINUX
    return copy_file_posix(source, dest_folder, names);
#else
    return copy_file_into_portable(source, dest_folder, names);
#endif
}

CopyOutcome copy_one_file(const QString& source, const QString& dest_folder) {
    return copy_file_into(source, dest_folder).outcome;
}

CopyOutcome copy_one_file_portable(const QString& source, const QString& dest_folder) {
    return copy_file_into_portable(source, dest_folder).outcome;
}

QString unreadable_bytes_text(qint64 bytes) {
    return QStringLiteral("نُسخ مع ") + QString::number(bytes) +
           QStringLiteral(" بايت تعذرت قراءتها فكُتبت أصفارًا");
}

QString link_not_copied_text() {
    return QStringLiteral("رابط رمزي: لا يُنسخ ما يشير إليه");
}

CopyResult copy_files(const QList<SourcePath>& paths, const QString& dest) {
    CopyResult result;
    FreeNames names;
    for (const SourcePath& path : paths) {
        check_cancel();
        if (path.shown.isEmpty() && path.native.isEmpty()) {
            continue;
        }
        try {
            const CopyReport report = copy_file_into(path, dest, &names);
            if (report.outcome == CopyOutcome::Skipped) {
                ++result.skipped;
                continue;
            }
            ++result.copied;
            if (report.unreadable_bytes > 0) {
                result.errors << path.shown + QStringLiteral(": ") +
                                     unreadable_bytes_text(report.unreadable_bytes);
            }
        } catch (const std::exception& e) {
            result.errors << path.shown + QStringLiteral(": ") + error_text(e);
        }
    }
    return result;
}

CopyResult copy_files(const QStringList& paths, const QString& dest) {
    QList<SourcePath> sources;
    sources.reserve(paths.size());
    for (const QString& path : paths) {
        sources.append(SourcePath(path));
    }
    return copy_files(sources, dest);
}

}  // namespace engine
