#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "data/ownership.h"
#include "data/state.h"

// Library keys ("Landscapes/lake.jpg": an image's path below the collections folder
// with forward slashes) and the bookkeeping that follows them around.
namespace easelry::worker {

// The path's text for messages and keys; bytes that are not UTF-8 become U+FFFD.
std::string display_text(const std::filesystem::path& path);

// The key of `path` below `base` (component-wise prefix test), or none when the path
// does not lie below it. Backslashes in the remainder become forward slashes.
std::optional<std::string> library_key(const std::filesystem::path& path, const std::filesystem::path& base);

// Moves the record, the current local file and every owned artwork's source from
// `old_key` to `new_key`. A record already under `new_key` is replaced. Saves nothing.
void move_library_key(data::PersistentState& state, data::Ownership& ownership, const std::string& old_key,
                      const std::string& new_key);

// Every record that names `content_id` as its television artwork loses it. Saves nothing.
void forget_tv_content_id(data::PersistentState& state, std::string_view content_id);

// Deletes the cached television thumbnail of `content_id`, if there is one; errors are ignored.
void remove_cached_tv_thumbnail(const std::filesystem::path& tv_thumbnails_dir, std::string_view content_id);

}  // namespace easelry::worker
