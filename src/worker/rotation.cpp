#include "worker/rotation.h"

#include <algorithm>
#include <set>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "common/ascii.h"
#include "data/log.h"
#include "data/time_text.h"
#include "library/collections/collection_folders.h"
#include "library/library_scan.h"
#include "tv/art/art_messages.h"
#include "worker/deletions.h"
#include "worker/library_keys.h"
#include "worker/library_reload.h"
#include "worker/upload_job.h"

namespace easelry::worker {

namespace {

constexpr const char* kJob = "Automatic rotation";

std::mt19937_64& worker_generator() {
    thread_local std::mt19937_64 generator{std::random_device{}()};
    return generator;
}

// Deletes the oldest program uploads to the connected television beyond the kept
// number; uploads to other televisions and records without one are never counted.
// The artwork `shown` counts as the newest, whenever it was uploaded.
// Refused deletions stay for the next rotation; only a failed save is returned.
// `trimmed` gets the content IDs deleted.
Status trim_retention(JobEnv& env, const std::string& shown, std::vector<std::string>* trimmed = nullptr) {
    if (!env.television.ensure_session(env.settings.tv_ip)) return success();
    const std::string tv_id = env.television.identity();
    data::OwnedArtworks owned = data::owned_on(env.ownership, tv_id);
    if (auto upload = owned.find(shown); upload != owned.end())
        upload->second.uploaded_at.assign(1, '~');  // after any time
    const auto victims = retention_victims(owned, env.settings.tv_retention);
    if (victims.empty()) return success();
    bool forgot = false;
    for (const auto& content_id : victims) {
        if (!env.television.ensure_session(env.settings.tv_ip)) continue;
        // A reconnect that reached another television ends the trim.
        if (env.television.identity() != tv_id) break;
        if (!env.television.delete_image_list(content_id)) continue;
        record_deletion(env.events, {env.paths, env.state, env.ownership}, tv_id, "Rotation retention trim",
                        content_id);
        if (trimmed) trimmed->push_back(content_id);
        forgot = true;
    }
    if (auto saved = data::save_ownership(env.paths, env.ownership); !saved) {
        log::error(fmt::format("Saving the ownership file after the retention trim failed: {}", saved.error().text));
        return saved;
    }
    if (forgot) {
        if (auto saved = data::save_state(env.paths, env.state); !saved) {
            log::error(fmt::format("Saving the library state after the retention trim failed: {}", saved.error().text));
            return saved;
        }
    }
    return success();
}

// The window's rows show the display count, the last display and the "On TV" mark
// the rotation just changed.
void reload_after_rotation(JobEnv& env) {
    if (env.reload_library) env.reload_library();
}

// `skipped` names the images passed over because their files could not be decoded.
void finish(JobEnv& env, const std::string& content_id, std::vector<std::string> skipped = {}) {
    std::vector<std::string> trimmed;
    if (auto saved = trim_retention(env, content_id, &trimmed); !saved) {
        post_job_failed(env.events, kJob, saved.error().text, false);
        return;
    }
    post_worker_event(env.events, WorkerEvent::UploadFinished{.last_displayed = content_id,
                                                              .done = 1,
                                                              .total = 1,
                                                              .skipped = std::move(skipped),
                                                              .trimmed = std::move(trimmed)});
    reload_after_rotation(env);
}

// The pending artwork is still recorded as this program's on the television it was
// uploaded to.
bool pending_tv_still_owns(const JobEnv& env, const PendingRotationDisplay& pending) {
    return data::is_owned_on(env.ownership, pending.tv_id, pending.content_id);
}

// The artwork of an earlier upload of `image` that the connected television still
// holds: recorded there for the image and uploaded by the program from the same picture.
std::optional<std::string> earlier_upload_on_tv(JobEnv& env, const library::LibraryImage& image) {
    if (!env.television.ensure_session(env.settings.tv_ip)) return std::nullopt;
    const std::string tv_id = env.television.identity();
    auto record = env.state.library.find(image.relative_path);
    if (tv_id.empty() || record == env.state.library.end()) return std::nullopt;
    auto content_id = data::content_id_on(record->second, tv_id);
    if (!content_id) return std::nullopt;
    const data::OwnedArtworks& owned = data::owned_on(env.ownership, tv_id);
    auto upload = owned.find(*content_id);
    if (upload == owned.end() || upload->second.content_hash.empty() ||
        upload->second.content_hash != image.content_hash)
        return std::nullopt;
    auto inventory = env.television.load_tv_inventory();
    if (!inventory || std::none_of(inventory->begin(), inventory->end(), [&](const tv::TvArtwork& a) {
            return tv::same_content_id(a.content_id, *content_id);
        }))
        return std::nullopt;
    return content_id;
}

void postpone(JobEnv& env, PendingRotationDisplay& pending) {
    pending.next_try = env.clock.steady_now() + rotation_display_backoff(pending.failed_tries);
}

// Shows an artwork the television holds already and records it as shown, `shown` being
// the session's state. A selection that fails is kept to be tried again later rather
// than uploading another copy.
void show_held_artwork(JobEnv& env, PendingRotationDisplay pending, Status shown,
                       std::vector<std::string> skipped = {}) {
    if (shown) shown = env.television.select_image_verified(pending.content_id);
    if (!shown) {
        env.television.close_session();
        pending.failed_tries += 1;
        postpone(env, pending);
        if (env.pending_rotation) *env.pending_rotation = pending;
        post_job_failed(env.events, kJob, shown.error().text, true);
        return;
    }
    const auto now = env.clock.system_now();
    record_display(env.state, pending.library_key, pending.content_id, data::rfc3339_local(now),
                   local_date_text(local_date_time(now)));
    if (env.pending_rotation) env.pending_rotation->reset();
    if (auto saved = data::save_state(env.paths, env.state); !saved) {
        post_job_failed(env.events, kJob, saved.error().text, false);
        return;
    }
    finish(env, pending.content_id, std::move(skipped));
}

// Shows the artwork a previous rotation uploaded but could not verify on screen. False,
// doing nothing more, when another set answers at the address: the pending display is
// its own set's, and this one rotates afresh.
bool retry_pending_display(JobEnv& env, const PendingRotationDisplay& pending) {
    Status session = env.television.ensure_session(env.settings.tv_ip);
    if (session && env.television.identity() != pending.tv_id) {
        log::info(
            fmt::format("The unverified display of {} belongs to another TV: rotating afresh", pending.content_id));
        return false;
    }
    post_job_started(env.events, "Running automatic rotation", fmt::format("Selected {}", pending.library_key));
    show_held_artwork(env, pending, std::move(session));
    return true;
}

}  // namespace

RotationCandidates rotation_candidates(const std::vector<library::LibraryImage>& images,
                                       const data::PersistentState& state) {
    RotationCandidates result;
    for (std::size_t i = 0; i < images.size(); ++i) {
        auto record = state.library.find(images[i].relative_path);
        if (record == state.library.end() || record->second.cycle != state.cycle) result.indexes.push_back(i);
    }
    if (result.indexes.empty()) {
        result.new_cycle = true;
        for (std::size_t i = 0; i < images.size(); ++i) result.indexes.push_back(i);
    }
    return result;
}

std::size_t pick_sequential(const std::vector<library::LibraryImage>& images,
                            const std::vector<std::size_t>& candidates) {
    std::size_t best = candidates.front();
    std::string best_key = ascii_lower(images[best].relative_path);
    for (std::size_t index : candidates) {
        std::string key = ascii_lower(images[index].relative_path);
        if (key < best_key) {
            best = index;
            best_key = std::move(key);
        }
    }
    return best;
}

std::size_t pick_random(const std::vector<std::size_t>& candidates, std::mt19937_64& generator) {
    std::uniform_int_distribution<std::size_t> choose(0, candidates.size() - 1);
    return candidates[choose(generator)];
}

std::vector<std::string> retention_victims(const data::OwnedArtworks& owned, std::uint32_t tv_retention) {
    // The window offers 1 to 100, but a larger stored number is the user's: kept as it
    // stands. At least one upload stays.
    const std::size_t keep = std::max<std::uint32_t>(tv_retention, 1);
    if (owned.size() <= keep) return {};
    // (uploaded_at, content id) in content id order, then stably by upload time.
    std::vector<std::pair<const std::string*, const std::string*>> uploads;
    for (const auto& [content_id, artwork] : owned) uploads.emplace_back(&artwork.uploaded_at, &content_id);
    std::stable_sort(uploads.begin(), uploads.end(), [](const auto& a, const auto& b) { return *a.first < *b.first; });
    std::vector<std::string> victims;
    for (std::size_t i = 0; i < uploads.size() - keep; ++i) victims.push_back(*uploads[i].second);
    return victims;
}

std::chrono::minutes rotation_display_backoff(std::uint32_t failed_tries) {
    const std::uint32_t doublings = std::min<std::uint32_t>(std::max<std::uint32_t>(failed_tries, 1), 6);
    return std::min(std::chrono::minutes(60), std::chrono::minutes(1u << doublings));
}

void run_rotation(JobEnv& env, bool on_request) {
    auto fail = [&](std::string_view message, bool tv_lost) { post_job_failed(env.events, kJob, message, tv_lost); };
    if (env.settings.tv_ip.empty()) return fail("Connect a TV before rotating artwork", false);

    if (env.pending_rotation && env.pending_rotation->has_value()) {
        PendingRotationDisplay& pending = **env.pending_rotation;
        const std::string today = local_date_text(local_date_time(env.clock.system_now()));
        if (pending.date == today && pending_tv_still_owns(env, pending)) {
            if (!on_request && env.clock.steady_now() < pending.next_try) return;
            if (retry_pending_display(env, pending)) return;
        }
        env.pending_rotation->reset();  // another day, another set, or the artwork is gone: rotate anew
    }

    auto manifest = sync_manifest(env.paths, env.events);
    if (!manifest) return fail(manifest.error().text, false);
    std::set<std::string> rotation_folders;
    std::vector<std::string> folders;
    for (const auto& collection : manifest->items) {
        folders.push_back(collection.folder);
        if (collection.include_in_rotation) rotation_folders.insert(collection.folder);
    }
    if (rotation_folders.empty()) return fail(kNoCollectionInRotation, false);

    auto scanned =
        library::scan_collection_folder(env.paths.collections_dir, folders, env.state, env.paths.thumbnails_dir);
    if (!scanned) return fail(scanned.error().text, false);
    std::vector<library::LibraryImage> images;
    for (auto& image : *scanned) {
        // A file that cannot be read is listed in the window, never rotated.
        if (rotation_folders.count(image.folder) && image.unreadable.empty()) images.push_back(std::move(image));
    }
    if (images.empty()) return fail(kNoSupportedImageInRotation, false);

    // A file that cannot be decoded is its own fault, not the television's: it is
    // skipped and named, the session stays, and another image is picked.
    std::vector<std::string> unreadable_files;  // "{key}: {cause}"
    std::vector<std::string> skipped;
    std::size_t chosen = 0;
    std::string uploaded;
    Result<std::string> content_id = Error("");
    for (;;) {
        if (images.empty()) return fail(fmt::format("{}", fmt::join(unreadable_files, kCauseSeparator)), false);
        RotationCandidates candidates = rotation_candidates(images, env.state);
        if (candidates.new_cycle) env.state.cycle += 1;
        chosen = env.settings.selection == "sequential" ? pick_sequential(images, candidates.indexes)
                                                        : pick_random(candidates.indexes, worker_generator());
        const library::LibraryImage& picked = images[chosen];
        post_job_started(env.events, "Running automatic rotation", fmt::format("Selected {}", picked.relative_path));
        // An image the television holds already is shown again rather than uploaded anew.
        if (auto earlier = earlier_upload_on_tv(env, picked)) {
            PendingRotationDisplay pending{.content_id = *earlier,
                                           .library_key = picked.relative_path,
                                           .tv_id = env.television.identity(),
                                           .date = local_date_text(local_date_time(env.clock.system_now()))};
            return show_held_artwork(env, pending, env.television.ensure_session(env.settings.tv_ip),
                                     std::move(skipped));
        }
        bool unreadable = false;
        content_id = upload_batch(env, picked.path, true, env.settings.tv_ip, &uploaded, &unreadable);
        if (content_id || !unreadable) break;
        unreadable_files.push_back(skip_unreadable_file(env, "Rotation", picked.relative_path, content_id.error()));
        skipped.push_back(picked.relative_path);
        images.erase(images.begin() + static_cast<std::ptrdiff_t>(chosen));
    }
    const library::LibraryImage& image = images[chosen];
    if (!content_id) {
        // The session may have gone with the failure; the last television connected is
        // then the one the upload went to.
        std::string uploaded_to = env.television.identity();
        if (uploaded_to.empty()) uploaded_to = env.state.tv_id;
        env.television.close_session();
        if (!uploaded.empty() && env.pending_rotation) {
            // On the television but not verified on screen: select it again later
            // rather than uploading another copy every minute.
            PendingRotationDisplay pending{.content_id = uploaded,
                                           .library_key = image.relative_path,
                                           .tv_id = uploaded_to,
                                           .date = local_date_text(local_date_time(env.clock.system_now()))};
            postpone(env, pending);
            *env.pending_rotation = pending;
            (void)trim_retention(env, uploaded);
        }
        fail(content_id.error().text, true);
        // An upload the television took is on record, shown or not.
        if (!uploaded.empty()) reload_after_rotation(env);
        return;
    }
    finish(env, *content_id, std::move(skipped));
}

}  // namespace easelry::worker
