#include "worker/thumbnail_refresh.h"

#include <filesystem>
#include <utility>
#include <vector>

#include "library/image_prep.h"
#include "tv/art/art_artwork_requests.h"
#include "tv/art/art_mode_requests.h"
#include "worker/session_upkeep.h"

namespace easelry::worker {

// The artwork list and the thumbnails already cached; fetching missing thumbnails
// from the television is not part of this build yet.
Status refresh_tv_thumbnails(WorkerState& worker, const std::string& address) {
    auto session = ensure_art_session(worker, address);
    if (!session) return session.error();
    auto artworks = tv::load_tv_inventory(**session);
    if (!artworks) return artworks.error();
    auto current = tv::get_current_artwork(**session);
    std::vector<std::string> owned;
    for (const auto& [content_id, artwork] : worker.ownership.items) owned.push_back(content_id);

    std::vector<std::pair<std::string, std::filesystem::path>> cached;
    for (const auto& artwork : *artworks) {
        if (auto path = library::cached_thumbnail_path(worker.paths.tv_thumbnails_dir, artwork.content_id)) {
            cached.emplace_back(artwork.content_id, *path);
        }
    }
    const std::uint64_t total = artworks->size();
    post_worker_event(worker.context, WorkerEvent::TvArtworkLoaded{std::move(*artworks),
                                                                   current ? std::move(*current) : std::string(),
                                                                   std::move(owned)});
    if (!cached.empty() || total == 0) {
        const std::uint64_t loaded = cached.size();
        post_worker_event(worker.context, WorkerEvent::ThumbnailsLoaded{std::move(cached), {}, std::nullopt, loaded, total});
    }
    return success();
}

}  // namespace easelry::worker
