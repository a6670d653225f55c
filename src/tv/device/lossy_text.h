#pragma once

#include <string>
#include <string_view>

#include "common/ascii.h"

// Reading peer bytes as text: what a television sends is not always valid UTF-8.
namespace easelry::tv {

// The bytes as UTF-8, each invalid sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

using easelry::ascii_iequals;
using easelry::ascii_lower;

}  // namespace easelry::tv
