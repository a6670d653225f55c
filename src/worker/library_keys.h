#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "data/ownership.h"
#include "data/state.h"

// The bookkeeping that follows library keys around (the keys themselves come from
// library::library_key).
namespace easelry::worker {

// Moves the record, the current local file and every owned artwork's source from
// `old_key` to `new_key`. A record already under `new_key` is replaced. Saves nothing.
void move_library_key(data::PersistentState& state, data::Ownership& ownership, const std::string& old_key,
                      const std::string& new_key);

// Every record that names `content_id` as its television artwork loses it. Saves nothing.
void forget_tv_content_id(data::PersistentState& state, std::string_view content_id);

// Deletes the cached television thumbnail of `content_id`, if there is one; errors are ignored.
void remove_cached_tv_thumbnail(const std::filesystem::path& tv_thumbnails_dir, std::string_view content_id);

}  // namespace easelry::worker
