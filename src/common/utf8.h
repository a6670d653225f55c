#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

// The one home for UTF-8 and path text. Text that is not valid UTF-8 is read with one
// U+FFFD for each maximal invalid subpart (the longest start of a well-formed
// sequence, or else one byte), as the Unicode standard recommends.
namespace easelry {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// The code point that starts at `pos` in `text`, moving `pos` past it; a maximal
// invalid subpart is consumed whole and reads as U+FFFD. `pos` must lie before the end.
char32_t next_code_point(std::string_view text, std::size_t& pos);

// Appends the UTF-8 form of the code point `cp` (at most U+10FFFF).
void append_utf8(std::string& out, char32_t cp);

// The bytes as UTF-8, each maximal invalid subpart replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// Whether `text` is valid UTF-8.
bool is_valid_utf8(std::string_view text);

// At most `max_bytes` of `text`, cut before a character (never inside one), "..."
// added when something was cut.
std::string short_prefix(std::string_view text, std::size_t max_bytes);

// Drops a leading UTF-8 byte order mark (EF BB BF), as some editors write one.
void strip_utf8_bom(std::string& text);

// The path as UTF-8 text for messages, keys and records: on Windows from UTF-16
// (an unpaired surrogate becomes U+FFFD), elsewhere from its bytes (read as above).
std::string path_text(const std::filesystem::path& path);

// The same for a piece of a path's own string: a name, or the rest after a folder.
std::string native_text(std::basic_string_view<std::filesystem::path::value_type> native);

// A path from UTF-8 text (UTF-16 on Windows, the bytes as they are elsewhere).
std::filesystem::path path_from_text(std::string_view text);

// Whether the path holds a NUL character: the system would see only the part before
// it, so checks made on the whole path would not hold for the file it opens.
bool path_has_nul(const std::filesystem::path& path);

}  // namespace easelry
