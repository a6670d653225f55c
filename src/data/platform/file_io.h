#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.h"
#include "data/platform/file_metadata.h"

// File operations whose semantics differ between Windows and POSIX: durable writes,
// renames that replace their target, and reads that never block a rename. The
// program's own file reads and writes open their files here.
namespace easelry::data {

// Creates or empties `path`, writes all of `bytes`, flushes them to the disk and closes it.
// When the write fails the file is removed: no empty or half-written file is left.
Status write_file_durably(const std::filesystem::path& path, std::string_view bytes);

// Appends `bytes` to `path`, creating it; opened and closed again around the write so
// that the file can be read, renamed or removed meanwhile.
Status append_to_file(const std::filesystem::path& path, std::string_view bytes);

// When a write reaches the disk: before the call returns, or whenever the system
// writes it back, for a caller that flushes many files at once (OpenFolder).
enum class Flush { Now, Later };

// Writes `bytes` as the new file `path` in one step, with no other name ever seen and
// nothing left behind by a crash, flushed as `flush` says. False, with nothing written,
// where the system has no unnamed files to do it with (Windows, some file systems) or
// something has the name already: the caller then writes a temporary file and renames it.
Result<bool> write_new_file_at_once(const std::filesystem::path& path, std::string_view bytes,
                                    Flush flush = Flush::Now);

// Renames `from` to `to`, replacing an existing file at `to`.
Status replace_file(const std::filesystem::path& from, const std::filesystem::path& to);

// Deletes a file. On Windows the name is free at once even while another reader still
// holds the file open (there a deleted, still open file would otherwise keep its name
// until the last handle closes, and a rename onto that name fails).
Status remove_file(const std::filesystem::path& path);

// Reads the whole file, of at most `max_bytes` (see ReadOnlyFile::read_to_end). Opened so
// that other readers, writers and renames go on meanwhile.
Result<std::string> read_whole_file(const std::filesystem::path& path,
                                    std::uint64_t max_bytes = std::numeric_limits<std::uint64_t>::max());

// Copies the file `from` to the new file `to`, which must not exist yet, flushed to the
// disk and closed. A read, write, flush or close that fails gives the system's own
// cause (a full disk says so), and the part of `to` written is removed.
Status copy_to_new_file(const std::filesystem::path& from, const std::filesystem::path& to);

// An open file of the operating system (a HANDLE on Windows, a file descriptor
// elsewhere), closed with the object. Move-only.
class FileHandle {
public:
    FileHandle() = default;
    explicit FileHandle(std::intptr_t native) : native_(native) {}
    FileHandle(FileHandle&& other) noexcept : native_(std::exchange(other.native_, kNone)) {}
    FileHandle& operator=(FileHandle&& other) noexcept {
        if (this != &other) {
            (void)close();  // a close on the way out has no one to report to
            native_ = std::exchange(other.native_, kNone);
        }
        return *this;
    }
    ~FileHandle() { (void)close(); }

    std::intptr_t native() const { return native_; }
    // Closes the file; the error of closing it, if any.
    Status close();

private:
    static constexpr std::intptr_t kNone = -1;
    std::intptr_t native_ = kNone;
};

// A file opened for reading the way every reader here opens it: other readers, writers,
// renames and deletes of it go on meanwhile (on Windows: shared for reading, writing
// and deleting). Closed with the object.
class ReadOnlyFile {
public:
    static Result<ReadOnlyFile> open(const std::filesystem::path& path);

    // Reads up to `size` bytes into `buffer`; fewer only at the end of the file.
    Result<std::size_t> read(char* buffer, std::size_t size);

    // Everything from the current position to the end; a file of more than `max_bytes`
    // (by its size, then by what is read) is refused before more is held.
    Result<std::string> read_to_end(std::uint64_t max_bytes = std::numeric_limits<std::uint64_t>::max());
    // The size of the file now.
    Result<std::uint64_t> size() const;

private:
    explicit ReadOnlyFile(FileHandle handle) : handle_(std::move(handle)) {}
    FileHandle handle_;
};

// A file created (or emptied) for writing, shared like ReadOnlyFile. `finish` flushes
// it to the disk and closes it; dropped unfinished, it is closed as it stands.
class NewFile {
public:
    static Result<NewFile> create(const std::filesystem::path& path);
    // The same, failing when something has the name already.
    static Result<NewFile> create_new(const std::filesystem::path& path);

    // Writes all of `bytes`.
    Status write(std::string_view bytes);
    // Flushes the written bytes to the disk and closes the file.
    Status finish();

private:
    explicit NewFile(FileHandle handle) : handle_(std::move(handle)) {}
    FileHandle handle_;
};

// Copies the rest of `from` into `to` as written (not flushed).
Status copy_file_contents(ReadOnlyFile& from, NewFile& to);

// A folder held open from before many unflushed writes into it until their one flush,
// so that the flush reports every write-back error since the folder was opened.
// Move-only; closed with the object.
class OpenFolder {
public:
    static Result<OpenFolder> open(const std::filesystem::path& dir);

    // Flushes the names made or removed in the folder to the disk (a no-op on Windows,
    // whose file system keeps them itself).
    Status flush_names();
    // Flushes everything written to the folder's file system (a no-op on Windows, where
    // nothing here is written unflushed).
    Status flush_file_system();

private:
    explicit OpenFolder(FileHandle handle) : handle_(std::move(handle)) {}
    FileHandle handle_;
};

// True when the file system can report metadata for `path` (it exists and is reachable).
bool metadata_readable(const std::filesystem::path& path);

// The full path of the running executable.
Result<std::filesystem::path> executable_path();

// An environment variable as UTF-8 text, if set.
std::optional<std::string> environment_variable(const char* name);

// The id of the running process.
unsigned long process_id();

// Text that names one file however its path is spelled: absolute and normalised, and
// case-folded on Windows, whose file names ignore case. For keys, never for opening.
std::string path_identity(const std::filesystem::path& path);

// Whether the entry at `path` is itself a link, which is not followed: a symbolic link,
// or on Windows also a junction or another reparse point that stands for another path.
// False when nothing can be read there.
bool is_link(const std::filesystem::path& path);

// One entry of a folder listing.
struct FolderEntry {
    enum class Kind { File, LinkedFile, Folder, LinkedFolder };
    std::filesystem::path::string_type name;
    Kind kind = Kind::File;
    FileMetadata metadata;  // files only: the file's own (a link's target's)
};

// Lists `dir` into `entries` in the system's order: every folder (a link or junction
// to a folder as LinkedFolder) and every regular file whose name `wanted_file` accepts
// (a link to one as LinkedFile), with its metadata read relative to the open folder,
// links followed. Entries that vanish or cannot be read, broken links and special
// files are left out. Fails when `dir` cannot be listed.
Status list_folder(const std::filesystem::path& dir,
                   const std::function<bool(const std::filesystem::path::string_type&)>& wanted_file,
                   std::vector<FolderEntry>& entries);

// Calls `visit` with the name of each file directly inside `dir` (links followed,
// folders left out) as UTF-8 text; nothing when `dir` cannot be listed.
void for_each_file_name(const std::filesystem::path& dir, const std::function<void(std::string_view)>& visit);

}  // namespace easelry::data
