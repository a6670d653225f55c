#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string_view>

#include "common/result.h"

// Cache files are written under a temporary name beside their final name and
// renamed into place, so that a reader never takes a half-written file for one.
namespace easelry::library {

// True when `path` exists as something other than a directory (links followed).
bool exists_as_file(const std::filesystem::path& path);

// A temporary name beside `target` that no other writer in this process uses.
std::filesystem::path unique_temporary_name(const std::filesystem::path& target);

// Deletes the temporary files directly in `folder` that unique_temporary_name gave a
// writer that never finished (the program was stopped); for the start, before any
// writer runs. Returns how many went.
std::size_t remove_temporary_leftovers(const std::filesystem::path& folder);

// Writes `bytes` to a unique temporary name and renames it to `target` once `check`
// (when given) accepts the temporary file; the temporary file is removed on failure.
// Without a check, a missing target is written in one step where the system can.
Status write_cache_file(const std::filesystem::path& target, std::string_view bytes,
                        const std::function<Status(const std::filesystem::path& temporary)>& check = {});

}  // namespace easelry::library
