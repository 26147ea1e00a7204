// Disk images: through pread on POSIX systems, through the standard library elsewhere.
#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <limits>

#include "fat32/posix_file_reader.h"
#include "fat32/raw_disk_reader.h"

namespace fat32 {

#ifdef _WIN32

namespace {

// errno, 0 when the library did not set it.
long system_code() {
    return errno;
}

class ImageFileReader : public RawDiskReader {
  public:
    explicit ImageFileReader(const std::string& path) {
        // Unbuffered: every read goes to the file, with no cache of our own.
        file_.rdbuf()->pubsetbuf(nullptr, 0);
        std::error_code ec;
        if (std::filesystem::exists(std::filesystem::u8path(path), ec) &&
            !std::filesystem::is_regular_file(std::filesystem::u8path(path), ec)) {
            throw DiskError(DiskFailure::not_regular_file, path);
        }
        errno = 0;
        file_.open(std::filesystem::u8path(path), std::ios::in | std::ios::binary);
        if (!file_.is_open()) {
            throw DiskError(DiskFailure::system, path, system_code());
        }
    }

    std::size_t read(std::uint64_t offset, void* buf, std::size_t count) override {
        constexpr auto kMaxOffset =
            static_cast<std::uint64_t>(std::numeric_limits<std::streamoff>::max());
        if (count == 0 || offset > kMaxOffset) {
            return 0;
        }
        file_.clear();
        errno = 0;
        file_.seekg(static_cast<std::streamoff>(offset), std::ios::beg);
        if (file_.bad()) {
            throw DiskError(DiskFailure::system, std::string(), system_code());
        }
        if (file_.fail()) {
            return 0;
        }
        std::size_t total = 0;
        auto* out = static_cast<char*>(buf);
        constexpr auto kChunk =
            static_cast<std::size_t>(std::numeric_limits<std::streamsize>::max());
        while (total < count) {
            const std::size_t want = std::min(count - total, kChunk);
            file_.read(out + total, static_cast<std::streamsize>(want));
            const auto got = static_cast<std::size_t>(file_.gcount());
            total += got;
            if (file_.bad()) {
                throw DiskError(DiskFailure::system, std::string(), system_code());
            }
            if (got < want) {
                break;
            }
        }
        return total;
    }

  private:
    std::ifstream file_;
};

}  // namespace

std::unique_ptr<RawDiskReader> open_image_file(const std::string& path) {
    return std::make_unique<ImageFileReader>(path);
}

#else

std::unique_ptr<RawDiskReader> open_image_file(const std::string& path) {
    return open_posix_file(path);
}

#endif

}  // namespace fat32
