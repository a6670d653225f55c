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

// Every file here is opened through this, close-on-exec.
Result<FileHandle> open_file(const fs::path& path, int flags) {
    int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
    if (fd < 0) return errno_error();
    return FileHandle(fd);
}

int fd_of(const FileHandle& file) { return static_cast<int>(file.native()); }

}  // namespace

Status append_to_file(const fs::path& path, std::string_view bytes) {
    auto file = open_file(path, O_WRONLY | O_APPEND | O_CREAT);
    if (!file) return file.error();
    return write_all(fd_of(*file), bytes);
}

Status replace_file(const fs::path& from, const fs::path& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) return errno_error();
    return success();
}

Status remove_file(const fs::path& path) {
    if (::unlink(path.c_str()) != 0) return errno_error();
    return success();
}

Status FileHandle::close() {
    if (native_ == kNone) return success();
    const int fd = static_cast<int>(std::exchange(native_, kNone));
    if (::close(fd) != 0) return errno_error();
    return success();
}

Result<ReadOnlyFile> ReadOnlyFile::open(const fs::path& path) {
    auto handle = open_file(path, O_RDONLY);
    if (!handle) return handle.error();
    return ReadOnlyFile(std::move(*handle));
}

Result<std::size_t> ReadOnlyFile::read(char* buffer, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = ::read(fd_of(handle_), buffer + done, size - done);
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
    if (::fstat(fd_of(handle_), &st) != 0) return errno_error();
    return static_cast<std::uint64_t>(st.st_size);
}

Result<NewFile> NewFile::create(const fs::path& path) {
    auto handle = open_file(path, O_WRONLY | O_CREAT | O_TRUNC);
    if (!handle) return handle.error();
    return NewFile(std::move(*handle));
}

Status NewFile::write(std::string_view bytes) { return write_all(fd_of(handle_), bytes); }

Status NewFile::finish() {
    if (::fsync(fd_of(handle_)) != 0) return errno_error();  // closed with the object
    return handle_.close();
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
