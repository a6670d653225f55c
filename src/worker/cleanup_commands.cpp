#include "worker/cleanup_commands.h"

#include <set>
#include <string>

#include <fmt/format.h>

#include "common/utf8.h"
#include "data/log.h"
#include "data/ownership.h"
#include "tv/art/art_artwork_requests.h"
#include "tv/art/art_mode_requests.h"
#include "worker/deletions.h"
#include "worker/job_bridge.h"
#include "worker/library_keys.h"
#include "worker/library_reload.h"
#include "worker/save_errors.h"
#include "worker/session_upkeep.h"
#include "worker/tv_commands.h"
#include "worker/tv_identity.h"

namespace easelry::worker {

namespace {

bool has_prefix(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

// The records of an artwork deleted from the television `tv_id`, and the lines that say so.
void forget_deleted_artwork(WorkerState& worker, const std::string& tv_id, std::string_view job,
                            const std::string& content_id) {
    record_deletion(worker.context, {worker.paths, worker.state, worker.ownership}, tv_id, job, content_id);
}

}  // namespace

bool is_removable_my_photos(const tv::TvArtwork& artwork) {
    return has_prefix(artwork.content_id, "MY_F") || has_prefix(artwork.category_id, "MY-C");
}

void refresh_after_mirror(WorkerState& worker, const std::string& address) {
    reload_library(worker);
    if (Status refreshed = refresh_tv_thumbnails(worker, address); !refreshed) {
        close_session(worker);
        log::error(fmt::format("Could not refresh TV artwork after folder mirror: {}", refreshed.error().text));
    }
}

void run_mirror_collections(WorkerState& worker, const WorkerCommand::MirrorCollections& command) {
    constexpr const char* kJob = "Mirror folder";
    std::atomic<bool>& cancel = *worker.cancel;
    cancel.store(false);
    const std::uint64_t total = command.uploads.size() + command.deletions.size();
    auto cancelled_during_uploads = [&](std::uint64_t uploaded) {
        post_worker_event(worker.context,
                          WorkerEvent::MirrorFinished{uploaded, 0, command.kept, command.deletions.size(), true});
        refresh_after_mirror(worker, command.address);
    };

    // The plan was made for one television; another one at the address gets nothing.
    if (!command.deletions.empty() || !command.uploads.empty()) {
        auto session = ensure_art_session(worker, command.address);
        Status same = session ? check_expected_tv(**session, command.tv_id) : Status(session.error());
        if (!same) {
            post_job_failed(worker.context, kJob,
                            fmt::format("{}. No TV artwork was uploaded or deleted", same.error().text), !session);
            return;
        }
    }

    std::uint64_t uploaded = 0;
    for (const auto& path : command.uploads) {
        if (cancel.load()) return cancelled_during_uploads(uploaded);
        post_worker_event(worker.context, WorkerEvent::MirrorProgress{"Uploading", path_text(path), uploaded, total});
        auto content_id = upload_batch(worker, path, false, command.address);
        if (!content_id) {
            close_session(worker);
            refresh_after_mirror(worker, command.address);
            post_job_failed(worker.context, kJob,
                            fmt::format("Upload failed for {}. No TV artwork was deleted: {}", path_text(path),
                                        content_id.error().text),
                            true);
            return;
        }
        ++uploaded;
    }
    if (cancel.load()) return cancelled_during_uploads(uploaded);

    // Deletions follow only a fresh read of the television's list: an id that is no
    // longer My Photos artwork there is left alone.
    auto revalidation_failed = [&](const std::string& error) {
        close_session(worker);
        refresh_after_mirror(worker, command.address);
        post_job_failed(worker.context, kJob,
                        fmt::format("Could not revalidate TV artwork after uploading. No TV artwork was deleted: {}",
                                    error),
                        true);
    };
    auto session = ensure_art_session(worker, command.address);
    if (!session) return revalidation_failed(session.error().text);
    if (Status same = check_expected_tv(**session, command.tv_id); !same) return revalidation_failed(same.error().text);
    auto inventory = tv::load_tv_inventory(**session);
    if (!inventory) return revalidation_failed(inventory.error().text);
    std::set<std::string, std::less<>> removable;
    for (const auto& artwork : *inventory) {
        if (is_removable_my_photos(artwork)) removable.insert(artwork.content_id);
    }

    std::uint64_t deleted = 0;
    std::uint64_t skipped = 0;
    for (const auto& content_id : command.deletions) {
        if (cancel.load()) {
            ++skipped;
            continue;
        }
        if (!removable.contains(content_id)) {
            log::info(
                fmt::format("Mirror skipped {} because the fresh TV inventory did not classify it as "
                            "removable My Photos artwork",
                            content_id));
            ++skipped;
            continue;
        }
        post_worker_event(worker.context,
                          WorkerEvent::MirrorProgress{"Deleting", content_id, uploaded + deleted, total});
        auto live = ensure_art_session(worker, command.address);
        Status removed = live ? check_expected_tv(**live, command.tv_id) : Status(live.error());
        if (removed) removed = tv::delete_image_list(**live, content_id);
        if (!removed) {
            close_session(worker);
            SaveErrors saves;
            saves.save_ownership_then_state(worker);
            saves.log_only();
            post_job_failed(worker.context, kJob,
                            fmt::format("Deleted {} item(s), then failed on {}: {}", deleted, content_id,
                                        removed.error().text),
                            true);
            return;
        }
        ++deleted;
        forget_deleted_artwork(worker, command.tv_id, kJob, content_id);
    }
    SaveErrors saves;
    saves.save_ownership_then_state(worker);
    post_worker_event(worker.context,
                      WorkerEvent::MirrorFinished{uploaded, deleted, command.kept, skipped, cancel.load()});
    refresh_after_mirror(worker, command.address);
    saves.report(worker.context, kJob);
}

void run_delete_duplicates(WorkerState& worker, const WorkerCommand::DeleteDuplicates& command) {
    constexpr const char* kJob = "Duplicate cleanup";
    const std::uint64_t total = command.content_ids.size();
    std::uint64_t index = 0;
    std::uint64_t deleted = 0;
    for (const auto& content_id : command.content_ids) {
        post_worker_event(worker.context, WorkerEvent::DuplicateProgress{content_id, index, total});
        ++index;
        // Only the program's own uploads to this television are ever deleted here,
        // whatever list the window sent.
        if (!data::is_owned_on(worker.ownership, command.tv_id, content_id)) {
            log::info(fmt::format("Duplicate cleanup left {} on the TV: Easelry did not upload it there", content_id));
            continue;
        }
        auto session = ensure_art_session(worker, command.address);
        Status removed = session ? check_expected_tv(**session, command.tv_id) : Status(session.error());
        if (removed) removed = tv::delete_image_list(**session, content_id);
        if (!removed) {
            close_session(worker);
            post_job_failed(worker.context, kJob, fmt::format("{}: {}", content_id, removed.error().text), true);
            SaveErrors saves;
            saves.save_ownership_then_state(worker);
            saves.log_only();
            return;
        }
        forget_deleted_artwork(worker, command.tv_id, kJob, content_id);
        ++deleted;
    }
    SaveErrors saves;
    saves.save_ownership_then_state(worker);
    post_worker_event(worker.context, WorkerEvent::DuplicatesFinished{deleted, total});
    refresh_or_report(worker, command.address);
    saves.report(worker.context, kJob);
}

void run_remove_mattes(WorkerState& worker, const WorkerCommand::RemoveMattes& command) {
    constexpr const char* kJob = "Remove artwork matte";
    const std::uint64_t total = command.content_ids.size();
    std::uint64_t index = 0;
    for (const auto& content_id : command.content_ids) {
        post_worker_event(worker.context, WorkerEvent::MatteProgress{content_id, index, total});
        auto session = ensure_art_session(worker, command.address);
        Status first = session ? as_status(tv::change_matte(**session, content_id, "none")) : Status(session.error());
        if (!first) {
            close_session(worker);
            auto fresh = open_fresh_art_session(worker, command.address);
            Status second = fresh ? as_status(tv::change_matte(**fresh, content_id, "none")) : Status(fresh.error());
            if (!second) {
                close_session(worker);
                post_job_failed(worker.context, kJob,
                                fmt::format("{}: first attempt: {}; retry on a fresh Art connection: {}", content_id,
                                            first.error().text, second.error().text),
                                true);
                return;
            }
        }
        ++index;
    }
    post_worker_event(worker.context, WorkerEvent::MatteFinished{total, total});
    refresh_or_report(worker, command.address);
}

}  // namespace easelry::worker
