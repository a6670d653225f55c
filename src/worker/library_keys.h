#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/ownership.h"
#include "data/state.h"

// The bookkeeping that follows library keys around (the keys themselves come from
// library::library_key).
namespace easelry::worker {

// Moves the record, the current local file and every owned artwork's source from
// `old_key` to `new_key`. A record already under `new_key` is replaced. Saves nothing.
void move_library_key(data::PersistentState& state, data::Ownership& ownership, const std::string& old_key,
                      const std::string& new_key);

// Every record that names `content_id` on the television `tv_id` as its artwork loses
// it; returns their keys. Records of other televisions stay. Saves nothing.
std::vector<std::string> forget_tv_content_id(data::PersistentState& state, const std::string& tv_id,
                                              std::string_view content_id);

// Deletes the cached thumbnail of `content_id` of the television `tv_id`, if there is
// one; errors are ignored.
void remove_cached_tv_thumbnail(const std::filesystem::path& tv_thumbnails_dir, const std::string& tv_id,
                                std::string_view content_id);

}  // namespace easelry::worker
