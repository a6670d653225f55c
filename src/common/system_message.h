#pragma once

#include <string>
#include <system_error>

namespace easelry {

// The operating system's message for an error code as UTF-8 text (on Windows in the
// user's language; the standard library's message there is in the ANSI code page).
std::string system_message(const std::error_code& ec);

}  // namespace easelry
