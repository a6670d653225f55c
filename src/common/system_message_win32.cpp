/*
 * Turns an error code into readable text. System-category codes get their message from Windows
 * itself, converted from UTF-16 to UTF-8, and every other category keeps its standard message.
 */
#include "common/system_message.h"

#include <fmt/format.h>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace easelry {

namespace {

std::string windows_message(DWORD code) {
    wchar_t* buffer = nullptr;
    DWORD n =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    while (n > 0 && (buffer[n - 1] == L'\r' || buffer[n - 1] == L'\n' || buffer[n - 1] == L' ')) --n;
    std::string out;
    if (n > 0) {
        int size = WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(n), nullptr, 0, nullptr, nullptr);
        out.resize(static_cast<std::size_t>(size));
        WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(n), out.data(), size, nullptr, nullptr);
    }
    if (buffer) LocalFree(buffer);
    // Reached when FormatMessageW fails (n stays 0 and buffer stays null) or when the text was
    // only whitespace.
    if (out.empty()) out = fmt::format("Unknown error {}", code);
    return out;
}

}  // namespace

std::string system_message(const std::error_code& ec) {
    if (ec.category() == std::system_category()) return windows_message(static_cast<DWORD>(ec.value()));
    return ec.message();
}

}  // namespace easelry
