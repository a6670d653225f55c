#include "library/fingerprints.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <vector>

#include <fmt/format.h>

#include "data/blake3_hash.h"
#include "data/platform/file_io.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace easelry::library {

namespace fs = std::filesystem;

std::uint64_t FileMetadata::modified_unix() const {
    return modified_ns < 0 ? 0 : static_cast<std::uint64_t>(modified_ns / 1'000'000'000);
}

std::uint64_t FileMetadata::modified_ns_since_1970() const {
    return modified_ns < 0 ? 0 : static_cast<std::uint64_t>(modified_ns);
}

#ifdef _WIN32

Result<FileMetadata> read_file_metadata(const fs::path& path) {
    std::error_code ec;
    fs::file_status status = fs::status(path, ec);
    if (ec) return os_error(ec);
    FileMetadata meta;
    meta.is_directory = fs::is_directory(status);
    if (!meta.is_directory) {
        meta.size = fs::file_size(path, ec);
        if (ec) return os_error(ec);
    }
    auto written = fs::last_write_time(path, ec);
    if (ec) return os_error(ec);
    auto since_1970 = std::chrono::clock_cast<std::chrono::system_clock>(written).time_since_epoch();
    meta.modified_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since_1970).count();
    return meta;
}

Result<std::string> hash_file(const fs::path& path) {
    std::FILE* file = _wfopen(path.c_str(), L"rb");
    if (!file) return os_error_from_errno(errno);
    data::Blake3 hasher;
    std::vector<char> buffer(65536);
    for (;;) {
        std::size_t got = std::fread(buffer.data(), 1, buffer.size(), file);
        if (got > 0) hasher.update(buffer.data(), got);
        if (got < buffer.size()) {
            if (std::ferror(file)) {
                Error e = os_error_from_errno(errno);
                std::fclose(file);
                return e;
            }
            break;
        }
    }
    std::fclose(file);
    return hasher.hex_digest();
}

#else

Result<FileMetadata> read_file_metadata(const fs::path& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return os_error_from_errno(errno);
    FileMetadata meta;
    meta.is_directory = S_ISDIR(st.st_mode);
    meta.size = static_cast<std::uint64_t>(st.st_size);
    meta.modified_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    return meta;
}

Result<std::string> hash_file(const fs::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return os_error_from_errno(errno);
    data::Blake3 hasher;
    std::vector<char> buffer(65536);
    for (;;) {
        ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            Error e = os_error_from_errno(errno);
            ::close(fd);
            return e;
        }
        if (n == 0) break;
        hasher.update(buffer.data(), static_cast<std::size_t>(n));
    }
    ::close(fd);
    return hasher.hex_digest();
}

#endif

std::string file_fingerprint_of(const fs::path& path, const FileMetadata& metadata) {
    return data::blake3_hex(
        fmt::format("{}:{}:{}", data::path_text(path), metadata.size, metadata.modified_ns_since_1970()));
}

Result<std::string> file_fingerprint(const fs::path& path) {
    auto meta = read_file_metadata(path);
    if (!meta) return meta.error();
    return file_fingerprint_of(path, *meta);
}

}  // namespace easelry::library
