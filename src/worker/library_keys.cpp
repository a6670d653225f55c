#include "worker/library_keys.h"

#include <system_error>

#include "data/blake3_hash.h"

namespace easelry::worker {

namespace fs = std::filesystem;

void move_library_key(data::PersistentState& state, data::Ownership& ownership, const std::string& old_key,
                      const std::string& new_key) {
    if (auto node = state.library.extract(old_key)) {
        data::LibraryRecord record = std::move(node.mapped());
        record.relative_path = new_key;
        state.library.insert_or_assign(new_key, std::move(record));
    }
    if (state.current_local_file == old_key) state.current_local_file = new_key;
    for (auto& [id, artwork] : ownership.items) {
        if (artwork.source_path == old_key) artwork.source_path = new_key;
    }
}

void forget_tv_content_id(data::PersistentState& state, std::string_view content_id) {
    for (auto& [key, record] : state.library) {
        if (record.tv_content_id && *record.tv_content_id == content_id) record.tv_content_id.reset();
    }
}

void remove_cached_tv_thumbnail(const fs::path& tv_thumbnails_dir, std::string_view content_id) {
    // Every cached form goes, so an older file in another format cannot come back.
    std::string stem = data::blake3_hex(content_id);
    for (const char* extension : {"jpg", "png", "webp"}) {
        std::error_code ec;
        fs::remove(tv_thumbnails_dir / (stem + "." + extension), ec);
    }
}

}  // namespace easelry::worker
