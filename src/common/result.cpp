#include "common/result.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace easelry {

namespace {

#ifdef _WIN32
// The system's message in the user's language as UTF-8 (the standard library's
// message is in the ANSI code page).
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
    if (out.empty()) out = fmt::format("Unknown error {}", code);
    return out;
}
#endif

std::string message_of(const std::error_code& ec) {
#ifdef _WIN32
    if (ec.category() == std::system_category()) return windows_message(static_cast<DWORD>(ec.value()));
#endif
    return ec.message();
}

}  // namespace

Error os_error(const std::error_code& ec) {
    ErrorKind kind = ErrorKind::Os;
    if (ec == std::errc::no_such_file_or_directory) kind = ErrorKind::NotFound;
    else if (ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted)
        kind = ErrorKind::PermissionDenied;
    return Error(fmt::format("{} (os error {})", message_of(ec), ec.value()), kind, ec.value());
}

}  // namespace easelry
