/*
 * Implements the file layer on POSIX. Every open goes through open_file with O_CLOEXEC, writes
 * loop in write_all until all bytes are taken, and ReadOnlyFile::read loops until its buffer is
 * full or the file ends. FileHandle owns one descriptor. write_new_file_at_once writes an
 * O_TMPFILE in the target folder, then names it through its /proc/self/fd link; a false result
 * sends the caller to a temporary file and rename. list_folder and for_each_file_name trust the
 * entry type that readdir reports and otherwise ask fstatat, relative to the open listing.
 */
#include "data/platform/file_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>

#include "common/utf8.h"

namespace easelry::data {

namespace fs = std::filesystem;

namespace {

// Reads errno when called, so it must come right after the failing call, before anything else can
// change errno.
Error errno_error() { return os_error_from_errno(errno); }

Status write_all(int fd, std::string_view bytes) {
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, data, left);
        if (n < 0) {
            // A write interrupted by a signal is retried. A short write only advances data and
            // left, and the loop goes on.
            if (errno == EINTR) continue;
            return errno_error();
        }
        // A zero-byte write would otherwise loop forever.
        if (n == 0) return Error("failed to write whole buffer", ErrorKind::Other);
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    return success();
}

// Every file here is opened through this, close-on-exec.
Result<FileHandle> open_file(const fs::path& path, int flags) {
    // The 0644 mode only matters when O_CREAT makes the file, and the process umask still applies.
    int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
    if (fd < 0) return errno_error();
    return FileHandle(fd);
}

// The handle stores an intptr_t; a descriptor is an int, so narrowing it back loses nothing.
int fd_of(const FileHandle& file) { return static_cast<int>(file.native()); }

}  // namespace

Status append_to_file(const fs::path& path, std::string_view bytes) {
    auto file = open_file(path, O_WRONLY | O_APPEND | O_CREAT);
    if (!file) return file.error();
    return write_all(fd_of(*file), bytes);
}

Result<bool> write_new_file_at_once(const fs::path& path, std::string_view bytes, Flush flush) {
#ifdef O_TMPFILE
    // An unnamed file is made without holding its folder's lock, which a named one takes
    // twice (create, rename): with many threads filling one cache folder, waiting for
    // that lock was most of the work.
    // Without /proc an unnamed file cannot be given a name.
    static const bool can_name = ::access("/proc/self/fd", X_OK) == 0;
    // The access check runs once per process; the function-local static keeps its result.
    if (!can_name) return false;
    // A bare file name has no parent path, so the file is made in the current folder.
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0) {
        // These codes mean the kernel or file system cannot make unnamed files here. EISDIR comes
        // from a kernel that ignores the flag and tries to open the folder itself for writing.
        if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) return false;
        return errno_error();
    }
    // The handle owns the descriptor from here, so every early return closes it, and an unnamed
    // file then disappears.
    FileHandle file(fd);
    if (Status written = write_all(fd, bytes); !written) return written.error();
    // With Flush::Later no fsync is done; the bytes reach the disk when the system writes them
    // back.
    if (flush == Flush::Now && ::fsync(fd) != 0) return errno_error();
    // For descriptor 7 this is "/proc/self/fd/7".
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    // AT_SYMLINK_FOLLOW links the file that the /proc entry points to, not the entry itself.
    // linkat never replaces an existing name.
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) != 0) {
        // Something has the name already: replacing it is the rename's job.
        if (errno == EEXIST) return false;
        return errno_error();
    }
    // By now the name exists, so a failing close is reported for a file that is already in place.
    if (Status closed = file.close(); !closed) return closed.error();
    return true;
#else
    (void)path;
    (void)bytes;
    (void)flush;
    // Without O_TMPFILE, callers always take the temporary-file-and-rename path.
    return false;
#endif
}

Result<OpenFolder> OpenFolder::open(const fs::path& dir) {
    // O_DIRECTORY makes the open fail when the path is not a folder.
    auto handle = open_file(dir, O_RDONLY | O_DIRECTORY);
    if (!handle) return handle.error();
    return OpenFolder(std::move(*handle));
}

Status OpenFolder::flush_names() {
    // An fsync on a folder's descriptor flushes the names in it.
    if (::fsync(fd_of(handle_)) != 0) return errno_error();
    return success();
}

Status OpenFolder::flush_file_system() {
#ifdef __linux__
    // syncfs flushes only the file system that holds the folder. Elsewhere, sync flushes every
    // file system and reports no error.
    if (::syncfs(fd_of(handle_)) != 0) return errno_error();
#else
    ::sync();
#endif
    return success();
}

Status replace_file(const fs::path& from, const fs::path& to) {
    // rename replaces an existing `to` in one step on the same file system; across file systems it
    // fails with EXDEV.
    if (::rename(from.c_str(), to.c_str()) != 0) return errno_error();
    return success();
}

Status remove_file(const fs::path& path) {
    // The name goes at once; a reader that still has the file open keeps its data until it closes.
    if (::unlink(path.c_str()) != 0) return errno_error();
    return success();
}

Status FileHandle::close() {
    if (native_ == kNone) return success();
    // The field becomes kNone before close runs, so even after a failed close the destructor never
    // closes the number again, which another open may have reused.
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
    // Keeps reading until the buffer is full or the file ends. read_to_end relies on this when it
    // takes a short count to mean the end.
    while (done < size) {
        ssize_t n = ::read(fd_of(handle_), buffer + done, size - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno_error();
        }
        // Zero bytes read means the end of the file.
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

Result<std::uint64_t> ReadOnlyFile::size() const {
    struct stat st;
    if (::fstat(fd_of(handle_), &st) != 0) return errno_error();
    // The size at this moment; a writer may still grow the file.
    return static_cast<std::uint64_t>(st.st_size);
}

Result<NewFile> NewFile::create(const fs::path& path) {
    // O_TRUNC empties an existing file.
    auto handle = open_file(path, O_WRONLY | O_CREAT | O_TRUNC);
    if (!handle) return handle.error();
    return NewFile(std::move(*handle));
}

Result<NewFile> NewFile::create_new(const fs::path& path) {
    // O_EXCL fails with EEXIST when the name is taken, even by a dangling symbolic link.
    auto handle = open_file(path, O_WRONLY | O_CREAT | O_EXCL);
    if (!handle) return handle.error();
    return NewFile(std::move(*handle));
}

Status NewFile::write(std::string_view bytes) { return write_all(fd_of(handle_), bytes); }

Status NewFile::finish() {
    if (::fsync(fd_of(handle_)) != 0) return errno_error();  // closed with the object
    // Close runs only after fsync succeeded, and its own error is reported as well.
    return handle_.close();
}

bool metadata_readable(const fs::path& path) {
    // stat follows links, so a broken link counts as unreadable.
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

Result<fs::path> executable_path() {
    std::error_code ec;
    // The kernel keeps /proc/self/exe as a link to the running executable; where it cannot be
    // read, the error is returned.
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
    // If absolute fails, the path as given is normalised instead: "/x/a/./b/../c" becomes
    // "/x/a/c". No case folding is done here.
    return (ec ? path : abs).lexically_normal().string();
}

bool is_link(const fs::path& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

Status list_folder(const fs::path& dir, const std::function<bool(const fs::path::string_type&)>& wanted_file,
                   std::vector<FolderEntry>& entries) {
    DIR* listing = ::opendir(dir.c_str());
    if (!listing) return errno_error();
    // The folder's own descriptor lets fstatat resolve each name inside this folder even if the
    // folder is renamed meanwhile.
    const int dir_fd = ::dirfd(listing);
    auto file_entry = [&](fs::path::string_type&& name, const struct stat& st, bool link) {
        FolderEntry entry;
        entry.name = std::move(name);
        entry.kind = link ? FolderEntry::Kind::LinkedFile : FolderEntry::Kind::File;
        entry.metadata.size = static_cast<std::uint64_t>(st.st_size);
        entry.metadata.modified = unix_time_from_posix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
        entries.push_back(std::move(entry));
    };
    for (;;) {
        // readdir returns null both at the end and on an error; errno is cleared before each call
        // so that the two can be told apart.
        errno = 0;
        dirent* found = ::readdir(listing);
        if (!found) break;
        const char* raw = found->d_name;
        // Skips "." and "..".
        if (raw[0] == '.' && (raw[1] == 0 || (raw[1] == '.' && raw[2] == 0))) continue;
        fs::path::string_type name(raw);
        struct stat st;
        // The listing's own type saves a stat per folder; files are stat'ed only when wanted.
        if (found->d_type == DT_DIR) {
            // Folders are added without a stat and without asking wanted_file, which only filters
            // files.
            entries.push_back(FolderEntry{std::move(name), FolderEntry::Kind::Folder, {}});
        } else if (found->d_type == DT_REG) {
            if (!wanted_file(name)) continue;
            // fstatat follows links here. A file that vanished or changed type since the listing
            // is skipped.
            if (::fstatat(dir_fd, raw, &st, 0) == 0 && S_ISREG(st.st_mode)) file_entry(std::move(name), st, false);
        } else {
            // Links, unknown types and special files are asked; a link is followed.
            if (::fstatat(dir_fd, raw, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            const bool link = S_ISLNK(st.st_mode);
            // The second stat follows the link; a broken link fails here and is left out.
            if (link && ::fstatat(dir_fd, raw, &st, 0) != 0) continue;
            if (S_ISDIR(st.st_mode)) {
                entries.push_back(FolderEntry{std::move(name),
                                              link ? FolderEntry::Kind::LinkedFolder : FolderEntry::Kind::Folder,
                                              {}});
            } else if (S_ISREG(st.st_mode) && wanted_file(name)) {
                file_entry(std::move(name), st, link);
            }
        }
    }
    // Saved before closedir, which may itself change errno.
    const int listing_errno = errno;
    ::closedir(listing);
    if (listing_errno != 0) return os_error_from_errno(listing_errno);
    return success();
}

namespace {
void visit_name(const char* raw, const std::function<void(std::string_view)>& visit) {
    const std::string_view name(raw);
    // The lossy text is a temporary, so the view passed to visit is valid only during the call.
    if (is_valid_utf8(name)) visit(name);
    else visit(utf8_lossy(name));
}
}  // namespace

void for_each_file_name(const fs::path& dir, const std::function<void(std::string_view)>& visit) {
    DIR* listing = ::opendir(dir.c_str());
    // A folder that cannot be opened visits nothing and reports no error.
    if (!listing) return;
    const int dir_fd = ::dirfd(listing);
    // "." and ".." are folders and are skipped like any folder. A readdir error simply ends the
    // walk.
    while (dirent* entry = ::readdir(listing)) {
        // The entry's own type saves a stat per file; links and unknown types are asked.
        if (entry->d_type == DT_REG) {
            visit_name(entry->d_name, visit);
        } else if (entry->d_type != DT_DIR) {
            struct stat st;
            // Links are followed, so a broken link is left out; any entry whose target is not a
            // folder is visited under its own name.
            if (::fstatat(dir_fd, entry->d_name, &st, 0) == 0 && !S_ISDIR(st.st_mode)) visit_name(entry->d_name, visit);
        }
    }
    ::closedir(listing);
}

}  // namespace easelry::data
