#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/result.h"

// The reader of a whole HTTP answer whose body is JSON (the device description,
// and later the update check). Callers parse the body themselves.
namespace easelry::tv {

// No reader of an answer for read_http_json keeps more than this many bytes.
inline constexpr std::size_t kMaxHttpAnswerBytes = 1024 * 1024;

// Checks the status line for " 200 " and returns the body with chunked coding
// undone. `answer` is everything the peer sent, header included.
Result<std::string> read_http_json(std::string_view answer);

}  // namespace easelry::tv
