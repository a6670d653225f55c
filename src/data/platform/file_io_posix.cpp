#include "data/platform/file_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>

namespace easelry::data {

namespace fs = std::filesystem;

namespace {

Error errno_error() { return os_error_from_errno(errno); }

Status write_all(int fd, std::string_view bytes) {
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, data, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno_error();
        }
        if (n == 0) return Error("failed to write whole buffer", ErrorKind::Other);
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    return success();
}

}  // namespace

Status append_to_file(const fs::path& path, std::string_view bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return errno_error();
    Status written = write_all(fd, bytes);
    ::close(fd);
    return written;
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

Result<std::size_t> ReadOnlyFile::read(char* buffer, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = ::read(static_cast<int>(handle_), buffer + done, size - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno_error();
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

Result<std::uint64_t> ReadOnlyFile::size() const {
    struct stat st;
    if (::fstat(static_cast<int>(handle_), &st) != 0) return errno_error();
    return static_cast<std::uint64_t>(st.st_size);
}

Result<NewFile> NewFile::create(const fs::path& path) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return errno_error();
    return NewFile(fd);
}

void NewFile::close() {
    if (handle_ != -1) ::close(static_cast<int>(handle_));
    handle_ = -1;
}

Status NewFile::write(std::string_view bytes) { return write_all(static_cast<int>(handle_), bytes); }

Status NewFile::finish() {
    const int fd = static_cast<int>(handle_);
    handle_ = -1;
    if (::fsync(fd) != 0) {
        Error e = errno_error();
        ::close(fd);
        return e;
    }
    if (::close(fd) != 0) return errno_error();
    return success();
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

unsigned long process_id() { return static_cast<unsigned long>(::getpid()); }

std::string path_identity(const fs::path& path) {
    std::error_code ec;
    fs::path abs = fs::absolute(path, ec);
    return (ec ? path : abs).lexically_normal().string();
}

std::vector<std::string> file_names_in(const fs::path& dir) {
    std::vector<std::string> names;
    DIR* listing = ::opendir(dir.c_str());
    if (!listing) return names;
    while (dirent* entry = ::readdir(listing)) {
        // The entry's own type saves a stat per file; links and unknown types are asked.
        if (entry->d_type == DT_REG) {
            names.emplace_back(entry->d_name);
        } else if (entry->d_type != DT_DIR) {
            struct stat st;
            if (::stat((dir / entry->d_name).c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
                names.emplace_back(entry->d_name);
        }
    }
    ::closedir(listing);
    return names;
}

}  // namespace easelry::data
