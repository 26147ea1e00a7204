/*
 * Makes any text fit into one field of a tab-separated line, and turns it back. Escaping leaves no
 * tab, line break or other control character in the output, and unescaping that output gives the
 * original bytes again. The backslash is escaped as well, since it introduces every escape.
 */
#include "fat32/tsv_field.h"

namespace fat32 {

namespace {

constexpr const char* kHex = "0123456789abcdef";

// Returns -1 for a character that is no hex digit; both letter cases are accepted, though escaping
// writes lower case.
int hex_value(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

}  // namespace

namespace {

// Bytes that may need an escape: controls, DEL, the backslash and the lead byte of C1.
bool may_need_escape(unsigned char byte) {
    return byte < 0x20 || byte == 0x7F || byte == '\\' || byte == 0xC2;
}

}  // namespace

std::string escape_tsv_field(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    // Start of the plain bytes not yet copied to out.
    std::size_t clean_from = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const auto byte = static_cast<unsigned char>(c);
        if (!may_need_escape(byte)) {
            continue;
        }
        // A lead byte at the very end gets 0 here, which is outside the C1 range, so it is copied
        // as it is.
        const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0u;
        if (byte == 0xC2 && !(next >= 0x80 && next <= 0x9F)) {
            continue;  // an ordinary two-byte letter
        }
        // Whole runs of plain bytes are copied at once; rows are mostly plain.
        out.append(text, clean_from, i - clean_from);
        // For the bytes C2 85 the output is \xc2\x85.
        if (byte == 0xC2) {
            // A C1 control (CSI, NEL) in UTF-8: both bytes escaped.
            out += "\\xc2\\x";
            out.push_back(kHex[next >> 4]);
            out.push_back(kHex[next & 0x0F]);
            // The second byte is already written, so the loop must step over it.
            ++i;
        } else if (c == '\\') {
            out += "\\\\";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else {
            out += "\\x";
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 0x0F]);
        }
        clean_from = i + 1;
    }
    // Copies the plain rest; for text without escapes that is the whole of it.
    out.append(text, clean_from, std::string::npos);
    return out;
}

// Accepts more than escape_tsv_field writes, such as raw control bytes or \x41 for a plain letter.
// An unknown or cut-off escape gives nullopt for the whole field, not a partial result.
std::optional<std::string> unescape_tsv_field(const std::string& field) {
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '\\') {
            out.push_back(field[i]);
            continue;
        }
        // A lone backslash at the end has nothing to introduce.
        if (++i == field.size()) {
            return std::nullopt;
        }
        switch (field[i]) {
            case '\\':
                out.push_back('\\');
                break;
            case 't':
                out.push_back('\t');
                break;
            case 'n':
                out.push_back('\n');
                break;
            case 'r':
                out.push_back('\r');
                break;
            case 'x': {
                // i stands on the x, so the x and its two digits need three bytes from here; "\x1"
                // has only two and is refused.
                if (field.size() - i < 3) {
                    return std::nullopt;
                }
                const int high = hex_value(field[i + 1]);
                const int low = hex_value(field[i + 2]);
                if (high < 0 || low < 0) {
                    return std::nullopt;
                }
                // For "\x1b" this is 1 * 16 + 11 = 27. Both digits are then skipped, and the
                // loop's own step passes the x.
                out.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                break;
            }
            default:
                return std::nullopt;
        }
    }
    return out;
}

}  // namespace fat32
