// POSIX block devices such as /dev/sdb, and on POSIX systems image files too, read with
// pread: one system call per request. Only regular files and block devices are read.
#include "fat32/posix_file_reader.h"
#include "fat32/raw_disk_reader.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#endif

namespace fat32 {

#ifndef _WIN32

namespace {

// errno is taken before the path is copied.
[[noreturn]] void throw_system_error(const std::string& path) {
    const int code = errno;
    throw DiskError(DiskFailure::system, path, code);
}

// Owns one open file descriptor.
class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

  private:
    int fd_;
};

// Opened without blocking, so a FIFO or a device that waits for a peer cannot hang the
// open; anything but a regular file or a block device is refused before the first read.
int open_read_only(const std::string& path) {
    int fd = -1;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        throw_system_error(path);
    }
    FileDescriptor owner(fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        throw_system_error(path);
    }
    if (!S_ISREG(info.st_mode) && !S_ISBLK(info.st_mode)) {
        if (S_ISDIR(info.st_mode)) {
            throw DiskError(DiskFailure::system, path, EISDIR);
        }
        throw DiskError(DiskFailure::not_file_or_device, path);
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        throw_system_error(path);
    }
#ifdef POSIX_FADV_DONTNEED
    if (S_ISBLK(info.st_mode)) {
        // The whole disk's page cache is not kept coherent with writes through its
        // partitions (a mounted vfat writes through /dev/sdX1): drop the clean pages held
        // for this device, so every read comes from the disk as it is now. Dirty pages are
        // not dropped (the kernel may start their write-back, as it would anyway); this
        // reader itself never writes. Best effort: where the kernel refuses, reads go on.
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    }
#endif
    return owner.release();
}

class PosixFileReader : public RawDiskReader {
  public:
    explicit PosixFileReader(const std::string& path) : fd_(open_read_only(path)) {}

    std::size_t read(std::uint64_t offset, void* buf, std::size_t count) override {
        constexpr auto kMaxOffset = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
        std::size_t total = 0;
        auto* out = static_cast<char*>(buf);
        while (total < count && offset <= kMaxOffset - total) {
            const std::size_t want =
                std::min<std::size_t>(count - total, std::numeric_limits<ssize_t>::max());
            const ssize_t got =
                ::pread(fd_.get(), out + total, want, static_cast<off_t>(offset + total));
            if (got < 0) {
                if (errno == EINTR) {
                    continue;
                }
                throw_system_error(std::string());
            }
            if (got == 0) {
                break;
            }
            total += static_cast<std::size_t>(got);
        }
        return total;
    }

  private:
    FileDescriptor fd_;
};

}  // namespace

std::unique_ptr<RawDiskReader> open_posix_file(const std::string& path) {
    return std::make_unique<PosixFileReader>(path);
}

std::unique_ptr<RawDiskReader> open_block_device(const std::string& path) {
    return open_posix_file(path);
}

#else

std::unique_ptr<RawDiskReader> open_block_device(const std::string& path) {
    throw DiskError(DiskFailure::block_device_on_windows, path);
}

#endif

}  // namespace fat32
