#include "data/platform/file_io.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <system_error>

#include <fmt/format.h>
#include <fmt/xchar.h>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <climits>
#endif

namespace easelry::data {

namespace fs = std::filesystem;

#ifdef _WIN32

namespace {
Error last_error(DWORD code = GetLastError()) {
    return os_error(std::error_code(static_cast<int>(code), std::system_category()));
}
}  // namespace

Status write_file_durably(const fs::path& path, std::string_view bytes) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return last_error();
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(left, 1u << 30));
        DWORD written = 0;
        if (!WriteFile(h, data, chunk, &written, nullptr)) {
            Error e = last_error();
            CloseHandle(h);
            return e;
        }
        if (written == 0) {
            CloseHandle(h);
            return Error("failed to write whole buffer", ErrorKind::Other);
        }
        data += written;
        left -= written;
    }
    if (!FlushFileBuffers(h)) {
        Error e = last_error();
        CloseHandle(h);
        return e;
    }
    if (!CloseHandle(h)) return last_error();
    return success();
}

Status replace_file(const fs::path& from, const fs::path& to) {
    // The replace flag is documented for files only; a folder (a collection's rename)
    // moves without it.
    DWORD attributes = GetFileAttributesW(from.c_str());
    DWORD flags = MOVEFILE_WRITE_THROUGH;
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        flags |= MOVEFILE_REPLACE_EXISTING;
    if (!MoveFileExW(from.c_str(), to.c_str(), flags)) return last_error();
    return success();
}

Status remove_file(const fs::path& path) {
    // Renamed to a name of its own first: an open handle elsewhere then keeps only that
    // name busy until it closes.
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 8; ++attempt) {
        fs::path aside = path;
        aside += fmt::format(L".deleting-{}-{}", GetCurrentProcessId(), counter.fetch_add(1));
        if (MoveFileExW(path.c_str(), aside.c_str(), 0)) {
            if (DeleteFileW(aside.c_str())) return success();
            Error e = last_error();
            MoveFileExW(aside.c_str(), path.c_str(), 0);
            return e;
        }
        DWORD err = GetLastError();
        if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) return last_error(err);
        if (err != ERROR_ALREADY_EXISTS && err != ERROR_FILE_EXISTS) break;
    }
    if (!DeleteFileW(path.c_str())) return last_error();
    return success();
}

Result<ReadOnlyFile> ReadOnlyFile::open(const fs::path& path) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return last_error();
    return ReadOnlyFile(reinterpret_cast<std::intptr_t>(h));
}

void ReadOnlyFile::close() {
    if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
    handle_ = -1;
}

Result<std::size_t> ReadOnlyFile::read_some(char* out, std::size_t size) {
    DWORD got = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    if (!ReadFile(reinterpret_cast<HANDLE>(handle_), out, want, &got, nullptr)) return last_error();
    return static_cast<std::size_t>(got);
}

Result<std::uint64_t> ReadOnlyFile::size() const {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(reinterpret_cast<HANDLE>(handle_), &size)) return last_error();
    return static_cast<std::uint64_t>(size.QuadPart);
}

bool metadata_readable(const fs::path& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    return GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) != 0;
}

Result<fs::path> executable_path() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return last_error();
        if (n < buffer.size()) {
            buffer.resize(n);
            return fs::path(buffer);
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::optional<std::string> environment_variable(const char* name) {
    std::wstring wname(name, name + std::strlen(name));
    std::wstring value(256, L'\0');
    for (;;) {
        SetLastError(ERROR_SUCCESS);
        DWORD n = GetEnvironmentVariableW(wname.c_str(), value.data(), static_cast<DWORD>(value.size()));
        if (n == 0) {
            // Zero is both "not set" and "set to the empty text".
            if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
            return std::string();
        }
        if (n < value.size()) {
            value.resize(n);
            return path_text(fs::path(value));
        }
        value.resize(n);  // n is the size needed, terminator included
    }
}

// WideCharToMultiByte and MultiByteToWideChar put U+FFFD in place of an unpaired
// surrogate or a byte that is not UTF-8, where the standard library would throw.
std::string path_text(const fs::path& path) {
    const std::wstring& wide = path.native();
    if (wide.empty()) return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr, nullptr);
    return out;
}

fs::path path_from_text(std::string_view text) {
    if (text.empty()) return {};
    int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return fs::path(std::move(out));
}

#else

namespace {
Error errno_error() { return os_error_from_errno(errno); }
}  // namespace

Status write_file_durably(const fs::path& path, std::string_view bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return errno_error();
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, data, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            Error e = errno_error();
            ::close(fd);
            return e;
        }
        if (n == 0) {
            ::close(fd);
            return Error("failed to write whole buffer", ErrorKind::Other);
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) {
        Error e = errno_error();
        ::close(fd);
        return e;
    }
    if (::close(fd) != 0) return errno_error();
    return success();
}

Status replace_file(const fs::path& from, const fs::path& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) return errno_error();
    return success();
}

Status remove_file(const fs::path& path) {
    if (::unlink(path.c_str()) != 0) return errno_error();
    return success();
}

Result<ReadOnlyFile> ReadOnlyFile::open(const fs::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno_error();
    return ReadOnlyFile(fd);
}

void ReadOnlyFile::close() {
    if (handle_ != -1) ::close(static_cast<int>(handle_));
    handle_ = -1;
}

Result<std::size_t> ReadOnlyFile::read_some(char* out, std::size_t size) {
    for (;;) {
        ssize_t n = ::read(static_cast<int>(handle_), out, std::min<std::size_t>(size, SSIZE_MAX));
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) return errno_error();
    }
}

Result<std::uint64_t> ReadOnlyFile::size() const {
    struct stat st;
    if (::fstat(static_cast<int>(handle_), &st) != 0) return errno_error();
    return static_cast<std::uint64_t>(st.st_size);
}

bool metadata_readable(const fs::path& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

Result<fs::path> executable_path() {
    std::error_code ec;
    fs::path p = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return os_error(ec);
    return p;
}

std::optional<std::string> environment_variable(const char* name) {
    const char* v = std::getenv(name);
    if (!v) return std::nullopt;
    return std::string(v);
}

std::string path_text(const fs::path& path) { return path.string(); }

fs::path path_from_text(std::string_view text) { return fs::path(std::string(text)); }

#endif

ReadOnlyFile& ReadOnlyFile::operator=(ReadOnlyFile&& other) noexcept {
    if (this != &other) {
        close();
        handle_ = other.handle_;
        other.handle_ = -1;
    }
    return *this;
}

Result<std::string> ReadOnlyFile::read_to_end() {
    std::string out;
    char buffer[65536];
    for (;;) {
        auto got = read_some(buffer, sizeof buffer);
        if (!got) return got.error();
        if (*got == 0) break;
        out.append(buffer, *got);
    }
    return out;
}

Result<std::string> read_whole_file(const fs::path& path) {
    auto file = ReadOnlyFile::open(path);
    if (!file) return file.error();
    return file->read_to_end();
}

bool is_valid_utf8(std::string_view text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t n = text.size(), i = 0;
    while (i < n) {
        unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t len;
        unsigned cp;
        if ((c & 0xE0) == 0xC0) {
            len = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + len > n) return false;
        for (std::size_t k = 1; k < len; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10FFFF ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

}  // namespace easelry::data
