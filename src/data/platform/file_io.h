#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

// File operations whose semantics differ between Windows and POSIX: durable writes,
// renames that replace their target, and whole-file reads that never block a rename.
namespace easelry::data {

// Creates or empties `path`, writes all of `bytes`, flushes them to the disk and closes it.
Status write_file_durably(const std::filesystem::path& path, std::string_view bytes);

// Renames `from` to `to`, replacing an existing file at `to`.
Status replace_file(const std::filesystem::path& from, const std::filesystem::path& to);

// Deletes a file. On Windows the name is free at once even while another reader still
// holds the file open (there a deleted, still open file would otherwise keep its name
// until the last handle closes, and a rename onto that name fails).
Status remove_file(const std::filesystem::path& path);

// Reads the whole file. Opened so that other readers, writers and renames go on meanwhile.
Result<std::string> read_whole_file(const std::filesystem::path& path);

// A file opened for reading the way every reader here opens it: other readers, writers,
// renames and deletes of it go on meanwhile (on Windows: shared for reading, writing
// and deleting). Move-only; closed with the object.
class ReadOnlyFile {
public:
    static Result<ReadOnlyFile> open(const std::filesystem::path& path);

    ReadOnlyFile(ReadOnlyFile&& other) noexcept : handle_(other.handle_) { other.handle_ = -1; }
    ReadOnlyFile& operator=(ReadOnlyFile&& other) noexcept;
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
    ~ReadOnlyFile() { close(); }

    // Everything from the current position to the end.
    Result<std::string> read_to_end();
    // Up to `size` bytes into `out`; 0 at the end of the file.
    Result<std::size_t> read_some(char* out, std::size_t size);
    // The size of the file now.
    Result<std::uint64_t> size() const;

private:
    explicit ReadOnlyFile(std::intptr_t handle) : handle_(handle) {}
    void close();

    std::intptr_t handle_ = -1;  // a HANDLE on Windows, a file descriptor elsewhere
};

// True when the file system can report metadata for `path` (it exists and is reachable).
bool metadata_readable(const std::filesystem::path& path);

// The full path of the running executable.
Result<std::filesystem::path> executable_path();

// An environment variable as UTF-8 text, if set.
std::optional<std::string> environment_variable(const char* name);

// UTF-8 text of a path, and a path from UTF-8 text (UTF-16 on Windows).
std::string path_text(const std::filesystem::path& path);
std::filesystem::path path_from_text(std::string_view text);

// Whether `text` is valid UTF-8.
bool is_valid_utf8(std::string_view text);

}  // namespace easelry::data
