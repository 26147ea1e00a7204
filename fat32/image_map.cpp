#include "fat32/image_map.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <system_error>

#include "fat32/image_output_file.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace fat32 {

void RangeSet::add(std::uint64_t start, std::uint64_t length) {
    if (length == 0) {
        return;
    }
    std::uint64_t end = start + length;
    auto it = ends_.upper_bound(start);
    if (it != ends_.begin()) {
        auto before = std::prev(it);
        if (before->second >= start) {
            start = before->first;
            end = std::max(end, before->second);
            it = ends_.erase(before);
        }
    }
    while (it != ends_.end() && it->first <= end) {
        end = std::max(end, it->second);
        it = ends_.erase(it);
    }
    ends_[start] = end;
}

void RangeSet::remove(std::uint64_t start, std::uint64_t length) {
    if (length == 0) {
        return;
    }
    const std::uint64_t end = start + length;
    auto it = ends_.upper_bound(start);
    if (it != ends_.begin()) {
        --it;
    }
    while (it != ends_.end() && it->first < end) {
        const std::uint64_t s = it->first;
        const std::uint64_t e = it->second;
        if (e <= start) {
            ++it;
            continue;
        }
        it = ends_.erase(it);
        if (s < start) {
            ends_[s] = start;
        }
        if (e > end) {
            ends_[end] = e;
        }
    }
}

std::uint64_t RangeSet::total() const {
    std::uint64_t sum = 0;
    for (const auto& [start, end] : ends_) {
        sum += end - start;
    }
    return sum;
}

std::vector<ByteRange> RangeSet::ranges() const {
    std::vector<ByteRange> out;
    out.reserve(ends_.size());
    for (const auto& [start, end] : ends_) {
        out.push_back({start, end - start});
    }
    return out;
}

namespace {

constexpr const char* kHeader = "# zelm disk image map";
constexpr const char* kSource = "# source: ";
constexpr const char* kIdentity = "# identity: ";
constexpr const char* kSize = "# size: ";
constexpr const char* kPending = "# pending: ";
constexpr const char* kChecksum = "# checksum: crc32 ";

bool starts_with(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

ImageMapError bad_line(int line_number) {
    return ImageMapError(ImagingCode::map_bad_line, {}, static_cast<std::uint64_t>(line_number));
}

std::uint64_t parse_number(const std::string& text, std::size_t& at, int line_number) {
    while (at < text.size() && text[at] == ' ') {
        ++at;
    }
    const std::size_t begin = at;
    std::uint64_t value = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        const auto digit = static_cast<std::uint64_t>(text[at] - '0');
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
            break;
        }
        value = value * 10 + digit;
        ++at;
    }
    if (at == begin || (at < text.size() && text[at] != ' ')) {
        throw bad_line(line_number);
    }
    return value;
}

ByteRange parse_range(const std::string& text, int line_number, std::uint64_t disk_size) {
    std::size_t at = 0;
    const std::uint64_t start = parse_number(text, at, line_number);
    const std::uint64_t length = parse_number(text, at, line_number);
    while (at < text.size() && text[at] == ' ') {
        ++at;
    }
    if (at != text.size() || length == 0 || start > disk_size || length > disk_size - start) {
        throw bad_line(line_number);
    }
    return {start, length};
}

std::uint32_t crc32(const std::string& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= static_cast<unsigned char>(c);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return crc ^ 0xFFFFFFFFu;
}

std::string hex8(std::uint32_t value) {
    static const char digits[] = "0123456789abcdef";
    std::string text(8, '0');
    for (int i = 7; i >= 0; --i) {
        text[static_cast<std::size_t>(i)] = digits[value & 0xFu];
        value >>= 4;
    }
    return text;
}

std::string one_line(std::string text) {
    std::replace(text.begin(), text.end(), '\n', ' ');
    std::replace(text.begin(), text.end(), '\r', ' ');
    return text;
}

// The lines above the checksum line, which must be the last one that is not empty. A map
// whose line ends were turned into CR LF keeps its checksum: it is taken over LF lines.
std::vector<std::string> checked_lines(std::vector<std::string> lines) {
    while (!lines.empty() && lines.back().empty()) {
        lines.pop_back();
    }
    if (lines.empty() || !starts_with(lines.back(), kChecksum)) {
        throw ImageMapError(ImagingCode::map_no_checksum);
    }
    const std::string stated = lines.back().substr(std::char_traits<char>::length(kChecksum));
    lines.pop_back();
    std::string joined;
    for (const std::string& line : lines) {
        joined += line;
        joined += '\n';
    }
    if (stated != hex8(crc32(joined))) {
        throw ImageMapError(ImagingCode::map_checksum_mismatch);
    }
    return lines;
}

}  // namespace

std::string sealed_map_text(const std::string& lines) {
    return lines + kChecksum + hex8(crc32(lines)) + '\n';
}

std::string image_map_text(const ImageMap& map) {
    std::string text = kHeader;
    text += '\n';
    if (!map.source.empty()) {
        text += kSource + one_line(map.source) + '\n';
    }
    if (!map.identity.empty()) {
        text += kIdentity + one_line(map.identity) + '\n';
    }
    text += kSize + std::to_string(map.disk_size) + '\n';
    for (const ByteRange& r : map.pending.ranges()) {
        text += kPending + std::to_string(r.start) + ' ' + std::to_string(r.length) + '\n';
    }
    text += "# unreadable ranges (start length, in bytes):\n";
    for (const ByteRange& r : map.unreadable.ranges()) {
        text += std::to_string(r.start) + ' ' + std::to_string(r.length) + '\n';
    }
    return sealed_map_text(text);
}

ImageMap parse_image_map(const std::string& text) {
    std::vector<std::string> lines;
    {
        std::istringstream in(text);
        std::string line;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            lines.push_back(line);
        }
    }
    if (lines.empty() || lines[0] != kHeader) {
        throw ImageMapError(ImagingCode::map_not_a_map);
    }
    lines = checked_lines(std::move(lines));
    ImageMap map;
    bool have_size = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (starts_with(lines[i], kSize)) {
            std::size_t at = std::char_traits<char>::length(kSize);
            map.disk_size = parse_number(lines[i], at, static_cast<int>(i + 1));
            if (at != lines[i].size()) {
                throw bad_line(static_cast<int>(i + 1));
            }
            have_size = true;
        } else if (starts_with(lines[i], kSource)) {
            map.source = lines[i].substr(std::char_traits<char>::length(kSource));
        } else if (starts_with(lines[i], kIdentity)) {
            map.identity = lines[i].substr(std::char_traits<char>::length(kIdentity));
        }
    }
    if (!have_size) {
        throw ImageMapError(ImagingCode::map_no_size);
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const int number = static_cast<int>(i + 1);
        if (starts_with(line, kPending)) {
            const ByteRange r = parse_range(line.substr(std::char_traits<char>::length(kPending)),
                                            number, map.disk_size);
            map.pending.add(r.start, r.length);
        } else if (!line.empty() && line[0] != '#') {
            const ByteRange r = parse_range(line, number, map.disk_size);
            map.unreadable.add(r.start, r.length);
        }
    }
    return map;
}

namespace {

// The failures of the text name the file.
ImageMap parse_named(const std::string& text, const std::string& path) {
    try {
        return parse_image_map(text);
    } catch (ImageMapError& e) {
        if (e.path.empty()) {
            e.path = path;
        }
        throw;
    }
}

}  // namespace

#ifndef _WIN32

ImageMap load_image_map(const std::string& path) {
    int fd = -1;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        throw ImageMapError(ImagingCode::map_unreadable, path);
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        throw ImageMapError(ImagingCode::not_a_regular_file, path);
    }
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            throw ImageMapError(ImagingCode::map_unreadable, path);
        }
        if (n == 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return parse_named(text, path);
}

#else

ImageMap load_image_map(const std::string& path) {
    std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
    if (!in) {
        throw ImageMapError(ImagingCode::map_unreadable, path);
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) {
        throw ImageMapError(ImagingCode::map_unreadable, path);
    }
    return parse_named(text.str(), path);
}

#endif

void save_image_map(const std::string& path, const ImageMap& map) {
    static std::atomic<unsigned> counter{0};
    const std::string text = image_map_text(map);
    // A fresh temporary name each time: an existing file of that name is never replaced.
    for (int attempt = 0;; ++attempt) {
        const std::string temporary =
            path + ".tmp" + std::to_string(counter.fetch_add(1)) + "-" + std::to_string(attempt);
        try {
            write_new_file(temporary, text);
        } catch (const FileExists&) {
            if (attempt < 100) {
                continue;
            }
            throw ImageMapError(ImagingCode::map_temporary_failed, path);
        }
        std::error_code ec;
        std::filesystem::rename(std::filesystem::u8path(temporary), std::filesystem::u8path(path),
                                ec);
        if (ec) {
            std::filesystem::remove(std::filesystem::u8path(temporary), ec);
            throw ImageMapError(ImagingCode::map_write_failed, path);
        }
        return;
    }
}

}  // namespace fat32
