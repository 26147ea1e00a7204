/*
 * Appends an image path to a row's metadata text and reads it back. Writing escapes the bytes that
 * would break the text's structure, so the path stays one piece behind the last key; reading
 * relies on that, undoes the escapes, and returns nothing when the piece is malformed.
 */
#include "fat32/image_source.h"

namespace fat32 {

namespace {

// Must include "%" itself, or a path holding "%41" would read back as "A". Bytes from 0x80 up, as
// in UTF-8 names, pass unchanged.
bool escaped(unsigned char c) {
    return c < 0x20 || c == 0x7F || c == '%' || c == '|' || c == '=';
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

}  // namespace

std::string with_image_source(const std::string& meta_text, const std::string& image_path) {
    static const char* const kHex = "0123456789ABCDEF";
    std::string text = meta_text + "|" + kImageSourceKey;
    for (const char ch : image_path) {
        const auto c = static_cast<unsigned char>(ch);
        if (escaped(c)) {
            text += '%';
            // High digit first: "|" is 0x7C and becomes "%7C".
            text += kHex[c >> 4];
            text += kHex[c & 0x0F];
        } else {
            text += ch;
        }
    }
    return text;
}

std::optional<std::string> image_of_source(const std::string& meta_text) {
    const std::string key = std::string("|") + kImageSourceKey;
    const std::size_t at = meta_text.rfind(key);
    if (at == std::string::npos) {
        return std::nullopt;
    }
    const std::size_t begin = at + key.size();
    // A written path holds no bare "|", so one found here means the image is not the last piece.
    if (meta_text.find('|', begin) != std::string::npos) {
        return std::nullopt;
    }
    std::string path;
    for (std::size_t i = begin; i < meta_text.size(); ++i) {
        if (meta_text[i] != '%') {
            path += meta_text[i];
            continue;
        }
        // Both digits must exist: text ending in "%4" is rejected before reading past the end.
        if (i + 2 >= meta_text.size()) {
            return std::nullopt;
        }
        const int hi = hex_value(meta_text[i + 1]);
        const int lo = hex_value(meta_text[i + 2]);
        if (hi < 0 || lo < 0) {
            return std::nullopt;
        }
        path += static_cast<char>(hi * 16 + lo);
        // Skips the two digits; the loop's own step passes the "%".
        i += 2;
    }
    if (path.empty()) {
        return std::nullopt;
    }
    return path;
}

}  // namespace fat32
