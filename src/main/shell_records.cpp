/*
 * Looks up the picked collection, and a collection by row, from the UI caches. The result is
 * copied out, so no lock is held once a lookup returns.
 */
#include "main/shell_records.h"

namespace easelry::shell {

std::optional<std::string> current_collection_folder(const UiCaches& caches) { return caches.focus_collection.copy(); }

std::optional<library::Collection> current_collection(const UiCaches& caches) {
    // The folder is copied out first and the collections lock is taken afterwards, so the two
    // locks are never held together. The first collection whose folder matches wins.
    auto folder = current_collection_folder(caches);
    if (!folder) return std::nullopt;
    return caches.collections.with([&](const std::vector<library::Collection>& list) {
        for (const auto& c : list)
            if (c.folder == *folder) return std::optional<library::Collection>(c);
        return std::optional<library::Collection>();
    });
}

std::optional<library::Collection> collection_at(const UiCaches& caches, int row) {
    if (row < 0) return std::nullopt;
    return caches.collections.with([&](const std::vector<library::Collection>& list) {
        if (static_cast<std::size_t>(row) >= list.size()) return std::optional<library::Collection>();
        return std::optional<library::Collection>(list[static_cast<std::size_t>(row)]);
    });
}

}  // namespace easelry::shell
