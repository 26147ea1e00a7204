// POSIX block devices such as /dev/sdb, and on POSIX systems image files too, read with
// pread: one system call per request.
#include "fat32/posix_file_reader.h"
#include "fat32/raw_disk_reader.h"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#endif

namespace fat32 {

#ifndef _WIN32

namespace {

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

  private:
    int fd_;
};

int open_read_only(const std::string& path) {
    int fd = -1;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        throw DiskError(path + ": " + std::strerror(errno));
    }
    return fd;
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
                throw DiskError(std::strerror(errno));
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
    throw DiskError(path + ": block devices are read as \\\\.\\PhysicalDriveN on Windows");
}

#endif

}  // namespace fat32
