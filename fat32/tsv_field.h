#pragma once

#include <optional>
#include <string>

namespace fat32 {

// One field of a tab-separated line, made safe to print: "\" becomes "\\", TAB "\t",
// LF "\n", CR "\r" and every other control byte (below 0x20, and 0x7F) "\xHH" with two
// lower-case hex digits; a C1 control in UTF-8 (U+0080-U+009F) gives "\xc2\xHH". Other
// bytes, UTF-8 sequences included, are kept.
std::string escape_tsv_field(const std::string& text);

// The reverse of escape_tsv_field; nullopt for a backslash that starts none of the
// sequences above. Unescaped control bytes are taken as they are.
std::optional<std::string> unescape_tsv_field(const std::string& field);

}  // namespace fat32
