// The image file: pwrite on POSIX systems, with holes for ranges never written (and punched
// holes where the kernel offers them); on Windows a sparse file written at offsets.
#include "fat32/image_output_file.h"

#include <algorithm>
#include <cstring>
#include <vector>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <winioctl.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace fat32 {

namespace {

// Writes an image at explicit offsets behind one interface, with a POSIX and a Windows class
// chosen at compile time. The factory functions open a handle, refuse names that are taken or not
// regular files, and hand the handle to an object that closes it on destruction. Writes carry
// their own offset, so no file position is shared between calls. Zeroing first asks the system to
// release the range and falls back to writing blocks of zeros through write_at. Failures surface
// as exceptions carrying the path; sync has to be called before destruction, because closing
// reports nothing.
constexpr std::size_t kZeroChunk = 1 << 20;

}  // namespace

#ifndef _WIN32

namespace {

// Picks up the calling thread's errno, so it belongs directly after the failed system call.
ImageFileError failure(const std::string& path) {
    ImageFileError e(ImagingCode::file_failed, path);
    e.system_error = errno;
    return e;
}

// Owns fd_ from construction on: once the object exists, a throw in the code that made it still
// closes the descriptor.
class PosixImageFile : public ImageOutputFile {
  public:
    PosixImageFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    ~PosixImageFile() override { ::close(fd_); }

    // pwrite may take fewer bytes than asked, so the loop resumes behind what was accepted: of
    // 1000 bytes with 600 taken, the next call sends 400 at offset + 600.
    void write_at(std::uint64_t offset, const char* data, std::size_t count) override {
        std::size_t done = 0;
        while (done < count) {
            const ssize_t n =
                ::pwrite(fd_, data + done, count - done, static_cast<off_t>(offset + done));
            if (n < 0) {
                // A signal arrived before anything was written; done is unchanged, so the same
                // piece is tried again.
                if (errno == EINTR) {
                    continue;
                }
                throw failure(path_);
            }
            if (n == 0) {
                // A return of 0 sets no errno, so one is supplied for failure() to record; looping
                // on instead could spin forever.
                errno = ENOSPC;
                throw failure(path_);
            }
            done += static_cast<std::size_t>(n);
        }
#if defined(__linux__) && defined(SYNC_FILE_RANGE_WRITE)
        // Starts the write-back now, while the next block is read, so the closing sync has
        // little left to wait for and dirty pages do not pile up. Best effort.
        ::sync_file_range(fd_, static_cast<off_t>(offset), static_cast<off_t>(count),
                          SYNC_FILE_RANGE_WRITE);
#endif
    }

    // Never changes the file's length: a range reaching past the end is cut there, and growing is
    // left to grow_to.
    void zero_range(std::uint64_t offset, std::uint64_t count) override {
        if (count == 0) {
            return;
        }
        const std::uint64_t current = size();
        if (offset >= current) {
            return;  // past the end it reads as zeros already
        }
        // With a size of 100, offset 90 and count 50 this leaves 10 bytes. The fallback writes
        // below would otherwise lengthen the file.
        count = std::min(count, current - offset);
#if defined(__linux__) && defined(FALLOC_FL_PUNCH_HOLE)
        // Any failure here, such as a file system without hole support, is not an error; the range
        // is then zeroed by writing.
        if (::fallocate(fd_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(offset),
                        static_cast<off_t>(count)) == 0) {
            return;
        }
#endif
        // Built on the first fallback and reused by later ones. A range of 2.5 MiB goes out as 1,
        // 1 and 0.5 MiB.
        static const std::vector<char> zeros(kZeroChunk, 0);
        while (count > 0) {
            const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(count, kZeroChunk));
            write_at(offset, zeros.data(), n);
            offset += n;
            count -= n;
        }
    }

    std::uint64_t size() override {
        struct stat info {};
        if (::fstat(fd_, &info) != 0) {
            throw failure(path_);
        }
        return static_cast<std::uint64_t>(info.st_size);
    }

    void grow_to(std::uint64_t target) override {
        // The size test comes first because ftruncate would cut a file that is already longer than
        // target.
        if (size() < target && ::ftruncate(fd_, static_cast<off_t>(target)) != 0) {
            throw failure(path_);
        }
    }

    void sync() override {
        // EINVAL and EROFS are what fsync gives for a descriptor that does not support syncing, so
        // they are let pass; other errors, such as EIO, mean the data may not be stored.
        if (::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) {
            throw failure(path_);
        }
    }

  private:
    int fd_;
    std::string path_;
};

// Returns a descriptor the caller must close. The mode 0644 matters only with O_CREAT and is
// narrowed by the umask; EEXIST comes from O_CREAT with O_EXCL.
int open_file(const std::string& path, int flags) {
    int fd = -1;
    do {
        fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        if (errno == EEXIST) {
            throw FileExists(path);
        }
        throw failure(path);
    }
    return fd;
}

}  // namespace

std::unique_ptr<ImageOutputFile> create_image_file(const std::string& path) {
    return std::make_unique<PosixImageFile>(open_file(path, O_WRONLY | O_CREAT | O_EXCL), path);
}

std::unique_ptr<ImageOutputFile> open_image_for_resume(const std::string& path) {
    // Without O_NONBLOCK a FIFO would hold the open until a reader comes.
    int fd = -1;
    try {
        fd = open_file(path, O_WRONLY | O_NOFOLLOW | O_NONBLOCK);
    } catch (const ImageFileError& e) {
        // ENXIO is the answer for a FIFO without a reader, ELOOP the one for a link under
        // O_NOFOLLOW. Both become the same refusal as the type check below.
        if (e.system_error == ENXIO || e.system_error == ELOOP) {
            throw ImageFileError(ImagingCode::not_a_regular_file, path);
        }
        throw;
    }
    // Wrapped before the checks so that each throw below closes fd.
    auto file = std::make_unique<PosixImageFile>(fd, path);
    struct stat info {};
    // Checks the opened descriptor, not the path, so the name cannot be switched to another file
    // in between. It also catches a FIFO that has a reader, which opens without error.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        throw ImageFileError(ImagingCode::not_a_regular_file, path);
    }
    // O_NONBLOCK was wanted for the open alone; the other status flags are kept.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        throw failure(path);
    }
    return file;
}

// The file is closed on return, after the sync. A throw after the create leaves the file under its
// name.
void write_new_file(const std::string& path, const std::string& bytes) {
    PosixImageFile file(open_file(path, O_WRONLY | O_CREAT | O_EXCL), path);
    file.write_at(0, bytes.data(), bytes.size());
    file.sync();
}

#else

namespace {

// Two passes: the first call only counts the UTF-16 units, the second fills a string of that size.
// A count of 0 gives an empty string.
std::wstring wide(const std::string& text) {
    const int n =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(std::max(n, 0)), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

// Takes the code as an argument, so a caller can read GetLastError() before other calls replace
// it.
ImageFileError failure(const std::string& path, DWORD code) {
    ImageFileError e(ImagingCode::file_failed, path);
    e.system_error = static_cast<int>(code);
    return e;
}

class WindowsImageFile : public ImageOutputFile {
  public:
    WindowsImageFile(HANDLE h, std::string path) : h_(h), path_(std::move(path)) {}
    ~WindowsImageFile() override { CloseHandle(h_); }

    void write_at(std::uint64_t offset, const char* data, std::size_t count) override {
        std::size_t done = 0;
        while (done < count) {
            // The offset travels in the OVERLAPPED in two halves: 5 GiB is 0x140000000, giving
            // OffsetHigh 1 and Offset 0x40000000. The handle is not opened for overlapped use, so
            // WriteFile still returns when done.
            OVERLAPPED at{};
            const std::uint64_t where = offset + done;
            at.Offset = static_cast<DWORD>(where & 0xFFFFFFFFu);
            at.OffsetHigh = static_cast<DWORD>(where >> 32);
            // WriteFile counts in a DWORD, so a size_t is cut into pieces of at most 64 MiB: 150
            // MiB goes as 64, 64 and 22.
            const DWORD want =
                static_cast<DWORD>(std::min<std::size_t>(count - done, 64u * 1024 * 1024));
            DWORD wrote = 0;
            if (!WriteFile(h_, data + done, want, &wrote, &at) || wrote == 0) {
                throw failure(path_, GetLastError());
            }
            done += wrote;
        }
    }

    void zero_range(std::uint64_t offset, std::uint64_t count) override {
        if (count == 0) {
            return;
        }
        FILE_ZERO_DATA_INFORMATION range{};
        range.FileOffset.QuadPart = static_cast<LONGLONG>(offset);
        // The end is exclusive: offset 4096 with count 8192 gives 12288.
        range.BeyondFinalZero.QuadPart = static_cast<LONGLONG>(offset + count);
        DWORD returned = 0;
        if (DeviceIoControl(h_, FSCTL_SET_ZERO_DATA, &range, sizeof(range), nullptr, 0, &returned,
                            nullptr)) {
            return;
        }
        static const std::vector<char> zeros(kZeroChunk, 0);
        const std::uint64_t current = size();
        if (offset >= current) {
            return;
        }
        count = std::min(count, current - offset);
        while (count > 0) {
            const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(count, kZeroChunk));
            write_at(offset, zeros.data(), n);
            offset += n;
            count -= n;
        }
    }

    std::uint64_t size() override {
        LARGE_INTEGER n{};
        if (!GetFileSizeEx(h_, &n)) {
            throw failure(path_, GetLastError());
        }
        return static_cast<std::uint64_t>(n.QuadPart);
    }

    void grow_to(std::uint64_t target) override {
        // Setting the end of file can also shorten it, hence the early return.
        if (size() >= target) {
            return;
        }
        FILE_END_OF_FILE_INFO end{};
        end.EndOfFile.QuadPart = static_cast<LONGLONG>(target);
        if (!SetFileInformationByHandle(h_, FileEndOfFileInfo, &end, sizeof(end))) {
            throw failure(path_, GetLastError());
        }
    }

    void sync() override {
        if (!FlushFileBuffers(h_)) {
            throw failure(path_, GetLastError());
        }
    }

  private:
    HANDLE h_;
    std::string path_;
};

// Others may read the file while it is open but not open it for writing. The caller owns the
// returned handle.
HANDLE open_handle(const std::string& path, DWORD disposition) {
    const HANDLE h = CreateFileW(wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                 nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) {
            throw FileExists(path);
        }
        throw failure(path, code);
    }
    return h;
}

}  // namespace

std::unique_ptr<ImageOutputFile> create_image_file(const std::string& path) {
    const HANDLE h = open_handle(path, CREATE_NEW);
    DWORD returned = 0;
    // Best effort: without it the ranges never written hold zeros on the disk.
    DeviceIoControl(h, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr);
    return std::make_unique<WindowsImageFile>(h, path);
}

std::unique_ptr<ImageOutputFile> open_image_for_resume(const std::string& path) {
    const HANDLE h = open_handle(path, OPEN_EXISTING);
    // No object owns the handle yet, so the refusal has to close it by hand.
    if (GetFileType(h) != FILE_TYPE_DISK) {
        CloseHandle(h);
        throw ImageFileError(ImagingCode::not_a_regular_file, path);
    }
    return std::make_unique<WindowsImageFile>(h, path);
}

void write_new_file(const std::string& path, const std::string& bytes) {
    WindowsImageFile file(open_handle(path, CREATE_NEW), path);
    file.write_at(0, bytes.data(), bytes.size());
    file.sync();
}

#endif

}  // namespace fat32
