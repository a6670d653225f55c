/*
 * Keeps library bookkeeping in line when a key moves or a television's artwork goes. Moving a key
 * re-files its record and redirects the current local file and every owned artwork's source.
 * Forgetting a content ID strips it from each record for one television. The thumbnail helper
 * deletes cached files in every extension. Nothing here saves, so callers save state and ownership
 * afterwards.
 */
#include "worker/library_keys.h"

#include <system_error>

#include "library/image_prep.h"

namespace easelry::worker {

namespace fs = std::filesystem;

void move_library_key(data::PersistentState& state, data::Ownership& ownership, const std::string& old_key,
                      const std::string& new_key) {
    // If no record sits under `old_key`, nothing is inserted, but the current file and artwork
    // sources below are still redirected.
    if (auto node = state.library.extract(old_key)) {
        data::LibraryRecord record = std::move(node.mapped());
        record.relative_path = new_key;
        state.library.insert_or_assign(new_key, std::move(record));
    }
    if (state.current_local_file == old_key) state.current_local_file = new_key;
    auto follow = [&](data::OwnedArtworks& items) {
        for (auto& [id, artwork] : items) {
            if (artwork.source_path == old_key) artwork.source_path = new_key;
        }
    };
    follow(ownership.legacy_items);
    follow(ownership.unattributed);
    for (auto& [tv_id, items] : ownership.televisions) follow(items);
}

std::vector<std::string> forget_tv_content_id(data::PersistentState& state, const std::string& tv_id,
                                              std::string_view content_id) {
    std::vector<std::string> keys;
    for (auto& [key, record] : state.library) {
        auto on_tv = record.tv_content_ids.find(tv_id);
        // An entry is erased only when it names exactly this content ID.
        if (on_tv != record.tv_content_ids.end() && on_tv->second == content_id) {
            record.tv_content_ids.erase(on_tv);
            keys.push_back(key);
        }
    }
    return keys;
}

void remove_cached_tv_thumbnail(const fs::path& tv_thumbnails_dir, const std::string& tv_id,
                                std::string_view content_id) {
    // Every cached form goes, so an older file in another format cannot come back.
    const std::string key = library::tv_thumbnail_key(tv_id, content_id);
    for (std::string_view extension : library::kCachedThumbnailExtensions) {
        // The error_code overload keeps a missing file or a failed delete from throwing.
        std::error_code ec;
        fs::remove(library::cached_thumbnail_file(tv_thumbnails_dir, key, extension), ec);
    }
}

}  // namespace easelry::worker
