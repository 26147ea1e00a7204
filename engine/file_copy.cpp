#include "engine/file_copy.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "engine/error.h"
#include "engine/unique_target.h"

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
Error cannot_read(const QString& reason) {
    return Error(QStringLiteral("تعذر قراءة الملف: ") + reason);
}
Error cannot_write(const QString& target, const QString& reason) {
    return Error(QStringLiteral("تعذر الكتابة في الملف: ") + target + QStringLiteral(": ") +
                 reason);
}
Error cannot_copy(const QString& target, const QString& reason) {
    return Error(QStringLiteral("تعذر نسخ المحتوى إلى: ") + target + QStringLiteral(": ") + reason);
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
    enum Stage { None, Read, Write, Copy } stage = None;
    int code = 0;
};

bool out_of_room(int error) {
    return error == ENOSPC || error == EDQUOT || error == EFBIG;
}

ContentError buffered_copy(int in, int out) {
    std::vector<char> buffer(buffer_size);
    for (;;) {
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return {ContentError::Read, errno};
        }
        if (got == 0) {
            return {};
        }
        for (ssize_t put = 0; put < got;) {
            const ssize_t wrote = ::write(out, buffer.data() + put, size_t(got - put));
            if (wrote < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return {ContentError::Write, errno};
            }
            put += wrote;
        }
    }
}

// Copies in the kernel where it can (copy_file_range, then sendfile) and through a buffer
// otherwise. A call that the file systems refuse falls back as long as nothing has been
// copied; so does copy_file_range reporting the end early, as some file systems do.
ContentError copy_content(int in, int out, off_t size) {
    constexpr size_t chunk = size_t(1) << 30;
    off_t done = 0;
    while (true) {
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
        if (done > 0) {
            return {out_of_room(errno) ? ContentError::Write : ContentError::Copy, errno};
        }
        break;
    }
    while (true) {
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
        if (done > 0 || (errno != EINVAL && errno != ENOSYS)) {
            return {out_of_room(errno) ? ContentError::Write : ContentError::Copy, errno};
        }
        break;
    }
    return buffered_copy(in, out);
}

CopyOutcome copy_one_file_posix(const QString& source, const QString& dest_folder) {
    const QString name = source_name_or_throw(source);
    const QString target = target_in(dest_folder, name);

    // Non-blocking, so that a named pipe is refused instead of waiting for a writer.
    Fd in(::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (in.get() < 0) {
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

    struct stat existing;
    if (::stat(QFile::encodeName(target).constData(), &existing) == 0 &&
        S_ISREG(existing.st_mode) && existing.st_size == src.st_size) {
        return CopyOutcome::Skipped;
    }

    QString chosen;
    QByteArray native;
    int out_fd = -1;
    for (int n = 0; out_fd < 0; ++n) {
        chosen = numbered_variant(target, n);
        native = QFile::encodeName(chosen);
        out_fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (out_fd < 0 && errno != EEXIST) {
            throw cannot_create(chosen, system_reason(errno));
        }
    }
    // Declared after the name so that on failure the file is closed before it is removed.
    CreatedFile created(native);
    Fd out(out_fd);

    const ContentError error = copy_content(in.get(), out.get(), src.st_size);
    switch (error.stage) {
        case ContentError::None:
            break;
        case ContentError::Read:
            throw cannot_read(system_reason(error.code));
        case ContentError::Write:
            throw cannot_write(chosen, system_reason(error.code));
        case ContentError::Copy:
            throw cannot_copy(chosen, system_reason(error.code));
    }
    const struct timespec times[2] = {src.st_atim, src.st_mtim};
    if (::futimens(out.get(), times) != 0) {
        throw cannot_set_times(chosen, system_reason(errno));
    }
    if (const int close_error = out.close()) {
        throw cannot_write(chosen, system_reason(close_error));
    }
    created.keep();
    return CopyOutcome::Copied;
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
#ifdef Q_OS_LINUX
    if (const int error = make_path(QFile::encodeName(dest))) {
        throw cannot_make_folder(dest, system_reason(error));
    }
#else
    make_folder_portable(dest);
#endif
}

CopyOutcome copy_one_file_portable(const QString& source, const QString& dest_folder) {
    const QString name = source_name_or_throw(source);
    const QString target = target_in(dest_folder, name);

    // The times are taken before reading, which may itself touch the access time.
    const QFileInfo src(source);
    const QDateTime modified = src.lastModified();
    const QDateTime accessed = src.lastRead();
    QFile in(source);
    if (src.exists() && !src.isFile()) {
        throw not_regular();
    }
    if (!in.open(QIODevice::ReadOnly)) {
        throw cannot_open(in.errorString());
    }

    const QFileInfo existing(target);
    if (existing.isFile() && existing.size() == src.size()) {
        return CopyOutcome::Skipped;
    }

    QFile out;
    for (int n = 0;; ++n) {
        out.setFileName(numbered_variant(target, n));
        if (out.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
            break;
        }
        if (!path_taken(out.fileName())) {
            throw cannot_create(out.fileName(), out.errorString());
        }
    }
    try {
        QByteArray buffer(buffer_size, Qt::Uninitialized);
        for (;;) {
            const qint64 got = in.read(buffer.data(), buffer.size());
            if (got < 0) {
                throw cannot_read(in.errorString());
            }
            if (got == 0) {
                break;
            }
            if (out.write(buffer.constData(), got) != got) {
                throw cannot_write(out.fileName(), out.errorString());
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
    return CopyOutcome::Copied;
}

CopyOutcome copy_one_file(const QString& source, const QString& dest_folder) {
#ifdef Q_OS_LINUX
    return copy_one_file_posix(source, dest_folder);
#else
    return copy_one_file_portable(source, dest_folder);
#endif
}

CopyResult copy_files(const QStringList& paths, const QString& dest) {
    CopyResult result;
    for (const QString& path : paths) {
        if (path.isEmpty()) {
            continue;
        }
        try {
            if (copy_one_file(path, dest) == CopyOutcome::Copied) {
                ++result.copied;
            } else {
                ++result.skipped;
            }
        } catch (const std::exception& e) {
            result.errors << path + QStringLiteral(": ") + error_text(e);
        }
    }
    return result;
}

}  // namespace engine
