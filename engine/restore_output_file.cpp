/*
 * Creates a file only where nothing exists yet and writes it through the raw system handle, in one
 * version for Windows and one for POSIX that share the gathering code at the end. Small pieces
 * wait in pending_ until flush passes them to write_through, which loops until the system has
 * taken them all or throws. create_new has to succeed before anything is written. set_times and
 * close flush first, while remove drops whatever is still gathered.
 */
#include "engine/restore_output_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <utility>

#include "engine/error.h"

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace engine {
namespace {

Error write_failed(const QString& path, const QString& reason) {
    return Error(QStringLiteral("تعذر الكتابة في الملف: ") + path + QStringLiteral(": ") + reason);
}

#ifdef Q_OS_WIN

// The path as CreateFileW takes it, with the \\?\ prefix so that long paths work as they do
// through Qt's own file engine.
std::wstring windows_path(const QString& path) {
    // The prefix switches off Windows' own path parsing, so the path must already be absolute,
    // free of "." and "..", and written with backslashes.
    QString full = QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    if (full.startsWith(QLatin1String("\\\\"))) {
        // A share such as \\server\share\a becomes \\?\UNC\server\share\a, with mid(2) dropping
        // its two leading backslashes; C:\a becomes \\?\C:\a.
        full = QStringLiteral("\\\\?\\UNC\\") + full.mid(2);
    } else {
        full.prepend(QStringLiteral("\\\\?\\"));
    }
    return full.toStdWString();
}

// Adds the 11644473600000 ms between 1601 and 1970, then splits the 64-bit count into two halves.
// For ms = 0 the count is 116444736000000000.
FILETIME file_time(qint64 ms) {
    // 100 ns steps since 1601.
    const auto ticks = static_cast<quint64>(ms + 11644473600000LL) * 10000ULL;
    FILETIME t;
    t.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFULL);
    t.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return t;
}

#endif

}  // namespace

RestoreOutputFile::~RestoreOutputFile() {
    // flush throws when the system refuses a write, and an exception leaving a destructor ends the
    // program. After remove or a successful close nothing is pending and this does nothing.
    try {
        flush();
    } catch (const std::exception&) {
        // Nothing more can be kept of a file whose write fails.
    }
#ifdef Q_OS_WIN
    if (handle_ != nullptr) {
        CloseHandle(handle_);
    }
#else
    if (fd_ >= 0) {
        ::close(fd_);
    }
#endif
}

#ifdef Q_OS_WIN

RestoreOutputFile::Created RestoreOutputFile::create_new(const QString& path) {
    path_ = path;
    const HANDLE h = CreateFileW(windows_path(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    // CreateFileW signals failure with INVALID_HANDLE_VALUE, while handle_ uses null for "not
    // open", so h is stored only once this check has passed.
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) {
            return Created::name_taken;
        }
        error_ = qt_error_string(static_cast<int>(code));
        return Created::failed;
    }
    handle_ = h;
    return Created::yes;
}

bool RestoreOutputFile::is_open() const {
    return handle_ != nullptr;
}

int RestoreOutputFile::descriptor() const {
    return -1;
}

void RestoreOutputFile::write_through(const char* data, std::size_t count) {
    while (count > 0) {
        // WriteFile takes a 32-bit count, so larger data goes out in steps of at most 1 GiB: 2.5
        // GiB as 1, 1 and 0.5 when each step is written in full.
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(count, 1u << 30));
        DWORD done = 0;
        // Success with no bytes written counts as a failure too, since the loop would otherwise
        // never end.
        if (!WriteFile(handle_, data, want, &done, nullptr) || done == 0) {
            throw write_failed(path_, qt_error_string(static_cast<int>(GetLastError())));
        }
        data += done;
        count -= done;
    }
}

void RestoreOutputFile::set_times(std::optional<qint64> modified_ms,
                                  std::optional<qint64> created_ms) {
    if (handle_ == nullptr) {
        return;
    }
    flush();
    if (!modified_ms && !created_ms) {
        return;
    }
    FILETIME created{};
    FILETIME modified{};
    if (created_ms) {
        created = file_time(*created_ms);
    }
    if (modified_ms) {
        modified = file_time(*modified_ms);
    }
    // A null pointer makes SetFileTime leave that time alone, so a missing stamp keeps what the
    // file has.
    SetFileTime(handle_, created_ms ? &created : nullptr, modified_ms ? &modified : nullptr,
                modified_ms ? &modified : nullptr);
}

void RestoreOutputFile::close() {
    if (handle_ == nullptr) {
        return;
    }
    flush();
    const HANDLE h = handle_;
    // Cleared before closing, so that the destructor does not close the same handle again when the
    // error below is thrown. If flush throws instead, handle_ is still set and the destructor
    // closes it.
    handle_ = nullptr;
    if (!CloseHandle(h)) {
        throw write_failed(path_, qt_error_string(static_cast<int>(GetLastError())));
    }
}

void RestoreOutputFile::remove() {
    // Emptied so that the destructor has nothing to flush once the handle is gone. The handle is
    // closed before the delete because it was opened without sharing, which makes Windows refuse
    // to delete the file.
    pending_.clear();
    if (handle_ != nullptr) {
        CloseHandle(handle_);
        handle_ = nullptr;
    }
    QFile::remove(path_);
}

#else

// The process umask narrows mode 0666, and O_CLOEXEC keeps programs started later from inheriting
// the descriptor.
RestoreOutputFile::Created RestoreOutputFile::create_new(const QString& path) {
    path_ = path;
    // O_EXCL never follows a link at the name, so nothing outside the folder is written.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (errno == EEXIST) {
            return Created::name_taken;
        }
        error_ = qt_error_string(errno);
        return Created::failed;
    }
    fd_ = fd;
    return Created::yes;
}

bool RestoreOutputFile::is_open() const {
    return fd_ >= 0;
}

int RestoreOutputFile::descriptor() const {
    return fd_;
}

void RestoreOutputFile::write_through(const char* data, std::size_t count) {
    while (count > 0) {
        const ssize_t done = ::write(fd_, data, count);
        // A signal arrived before any byte was taken; data and count are unchanged, so the same
        // write is tried again.
        if (done < 0 && errno == EINTR) {
            continue;
        }
        if (done <= 0) {
            // A return of 0 sets no errno, so it is reported as a full disk.
            throw write_failed(path_, qt_error_string(done < 0 ? errno : ENOSPC));
        }
        data += done;
        count -= static_cast<std::size_t>(done);
    }
}

void RestoreOutputFile::set_times(std::optional<qint64> modified_ms,
                                  std::optional<qint64> created_ms) {
    // POSIX systems keep no creation time that can be set.
    Q_UNUSED(created_ms);
    if (fd_ < 0) {
        return;
    }
    // Has to come before futimens, because a later write would set the modification time to the
    // present again.
    flush();
    if (!modified_ms) {
        return;
    }
    timespec t{};
    t.tv_sec = static_cast<time_t>(*modified_ms / 1000);
    t.tv_nsec = static_cast<long>(*modified_ms % 1000) * 1000000L;
    // Division keeps the sign, but tv_nsec must lie in 0 to 999999999. For -1500 ms, -1 s and
    // -500000000 ns become -2 s and 500000000 ns.
    if (t.tv_nsec < 0) {
        t.tv_sec -= 1;
        t.tv_nsec += 1000000000L;
    }
    const timespec both[2] = {t, t};
    ::futimens(fd_, both);
}

void RestoreOutputFile::close() {
    if (fd_ < 0) {
        return;
    }
    flush();
    const int fd = fd_;
    fd_ = -1;
    // On Linux the descriptor is already released when close reports EINTR, so this is neither an
    // error nor a reason to close again.
    if (::close(fd) != 0 && errno != EINTR) {
        throw write_failed(path_, qt_error_string(errno));
    }
}

void RestoreOutputFile::remove() {
    pending_.clear();
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    QFile::remove(path_);
}

#endif

// Keeps the bytes in call order while avoiding small system writes. With 600000 bytes gathered,
// another 500000 would pass the 1048576 of a block, so the first 600000 go out and the new piece
// is gathered. A piece of a block or more is written directly, without being copied.
void RestoreOutputFile::write(const char* data, std::size_t count) {
    if (pending_.isEmpty() && count >= kWriteBlock) {
        write_through(data, count);
        return;
    }
    if (static_cast<std::size_t>(pending_.size()) + count > kWriteBlock) {
        flush();
        if (count >= kWriteBlock) {
            write_through(data, count);
            return;
        }
    }
    pending_.append(data, static_cast<qsizetype>(count));
}

void RestoreOutputFile::write_now(const char* data, std::size_t count) {
    flush();
    write_through(data, count);
}

void RestoreOutputFile::flush() {
    if (pending_.isEmpty()) {
        return;
    }
    // pending_ is emptied before the write, so if write_through throws, the destructor does not
    // send bytes again that may already be partly in the file.
    const QByteArray out = std::exchange(pending_, QByteArray());
    write_through(out.constData(), static_cast<std::size_t>(out.size()));
}

}  // namespace engine
