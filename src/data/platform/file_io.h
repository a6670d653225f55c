#pragma once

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

// Reads the whole file. Opened so that other readers, writers and renames go on meanwhile.
Result<std::string> read_whole_file(const std::filesystem::path& path);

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
