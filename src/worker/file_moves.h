#pragma once

#include <filesystem>

#include "common/result.h"

// Moving an image file to another collection folder without ever losing it.
namespace easelry::worker {

// Renames `from` to `to` (a name that does not exist yet); when the rename fails (for
// example across file systems), falls back to copy_then_delete.
Status move_file(const std::filesystem::path& from, const std::filesystem::path& to);

// Copies through a partial name beside `to`, checks that the copy has the source's
// size, renames it into place and only then deletes the source. On any failure the
// source stays and nothing is left at `to` or the partial name.
Status copy_then_delete(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace easelry::worker
