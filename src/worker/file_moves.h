#pragma once

#include <filesystem>
#include <string_view>

#include "common/result.h"

// Moving an image file to another collection folder without ever losing it.
namespace easelry::worker {

// Renames `from` to `to` (a name that does not exist yet); when the rename fails (for
// example across file systems), falls back to copy_then_delete.
Status move_file(const std::filesystem::path& from, const std::filesystem::path& to);

// A fresh name in `folder` for a copy under way: hidden, never an image's, unique per
// copy (".easelry-copy-{pid}-{n}-{random}.partial"), so no user file is ever taken for
// one and a crash never blocks a later copy of the same file.
std::filesystem::path temporary_copy_path(const std::filesystem::path& folder);

// Whether `name` has the form temporary_copy_path gives.
bool is_copy_leftover(std::string_view name);

// Deletes the files in `folder` that an interrupted copy of this program left behind.
void remove_copy_leftovers(const std::filesystem::path& folder);

// Copies through a temporary name beside `to`, checks that the copy has the source's
// size, renames it into place and only then deletes the source. On any failure the
// source stays and nothing is left at `to` or the temporary name.
Status copy_then_delete(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace easelry::worker
