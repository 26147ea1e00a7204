#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fat32 {

// The Unicode code point of one code page 437 byte. Bytes below 0x80 are ASCII (control
// bytes included, as the code page's text form maps them).
char32_t cp437_code_point(std::uint8_t byte);

// Appends code point cp to out as UTF-8.
void append_utf8(std::string& out, char32_t cp);

// Decodes code page 437 bytes into UTF-8.
std::string cp437_to_utf8(const std::uint8_t* bytes, std::size_t size);

}  // namespace fat32
