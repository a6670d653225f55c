#pragma once

#include <string>
#include <string_view>

// Reading peer bytes as text: what a television sends is not always valid UTF-8.
namespace easelry::tv {

// The bytes as UTF-8, each invalid sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// ASCII letters lower-cased, every other byte kept.
std::string ascii_lower(std::string_view text);

// Equal ignoring ASCII letter case.
bool ascii_iequals(std::string_view a, std::string_view b);

}  // namespace easelry::tv
