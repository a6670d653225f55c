/*
 * Runs worker jobs that change artwork on the television: mirroring a folder (uploads, then
 * deletions), deleting duplicates and removing mattes. The jobs with a plan first make sure the
 * session reaches the television the plan was made for. Each job reports progress and final events
 * through env.events. On a television failure a job closes the session and posts a job failure
 * with the television flag set. Deletions are recorded through record_deletion, and ownership and
 * state are saved afterwards through SaveErrors, whose errors are either reported with the job or
 * only logged. Only the mirror job reads the cancel flag.
 */
#include "worker/cleanup_commands.h"

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "common/utf8.h"
#include "data/log.h"
#include "data/ownership.h"
#include "library/artwork_rows.h"
#include "library/image_files.h"
#include "worker/deletions.h"
#include "worker/save_errors.h"
#include "worker/thumbnail_refresh.h"
#include "worker/tv_commands.h"
#include "worker/tv_identity.h"
#include "worker/upload_job.h"

namespace easelry::worker {

namespace {

// One step on the television for each id in turn, each after its progress event. The
// first step that fails closes the session and fails the job, with the television
// flag set, naming the id; false then.
using ProgressEvent =
    std::function<WorkerEvent(const std::string& content_id, std::uint64_t index, std::uint64_t total)>;
bool each_on_tv(JobEnv& env, std::string_view job, const std::vector<std::string>& content_ids,
                const ProgressEvent& progress, const std::function<Status(const std::string& content_id)>& step) {
    const std::uint64_t total = content_ids.size();
    for (std::uint64_t index = 0; index < total; ++index) {
        const std::string& content_id = content_ids[index];
        // Progress is posted before the step, so index counts the items already done: the first
        // event has index 0 of total.
        post_worker_event(env.events, progress(content_id, index, total));
        if (Status done = step(content_id); !done) {
            env.television.close_session();
            post_job_failed(env.events, job, fmt::format("{}: {}", content_id, done.error().text), true);
            return false;
        }
    }
    return true;
}

// The session for `address` when it reaches the television `tv_id`.
Status reach_expected_tv(JobEnv& env, const std::string& address, const std::string& tv_id) {
    // A session that fails to open is returned before the television's identity is checked.
    if (Status live = env.television.ensure_session(address); !live) return live;
    return check_expected_tv(env.television, tv_id);
}

// The plan was made for one television: another one at the address gets nothing, and
// is shown as lost only when nothing answered there. True when the plan's set answers.
bool reach_planned_tv(JobEnv& env, std::string_view job, const std::string& address, const std::string& tv_id,
                      std::string_view nothing_done) {
    Status live = env.television.ensure_session(address);
    // A failed session is carried through unchanged, so same holds whichever check failed first.
    Status same = live ? check_expected_tv(env.television, tv_id) : live;
    if (same) return true;
    // The television flag is set only when no session opened; a different television answering at
    // the address is reported without it.
    post_job_failed(env.events, job, fmt::format("{}. {}", same.error().text, nothing_done), !live);
    return false;
}

}  // namespace

void refresh_after_mirror(JobEnv& env, const std::string& address) {
    // reload_library is optional and runs only when set.
    if (env.reload_library) env.reload_library();
    if (Status refreshed = refresh_tv_thumbnails(env, address); !refreshed) {
        // A refresh failure is only logged and never fails the job; the session is closed so the
        // next step starts fresh.
        env.television.close_session();
        log::error(fmt::format("Could not refresh TV artwork after folder mirror: {}", refreshed.error().text));
    }
}

void run_mirror_collections(JobEnv& env, const WorkerCommand::MirrorCollections& command) {
    constexpr const char* kJob = "Mirror folder";
    std::atomic<bool>& cancel = *env.cancel;
    // Cleared at the start, so a cancel left over from an earlier job does not stop this one.
    cancel.store(false);
    // Progress events count uploads and deletions against one total.
    const std::uint64_t total = command.uploads.size() + command.deletions.size();
    // A cancel during uploads reports no deletions and counts every planned deletion as skipped.
    auto cancelled_during_uploads = [&](std::uint64_t uploaded) {
        post_worker_event(env.events,
                          WorkerEvent::MirrorFinished{uploaded, 0, command.kept, command.deletions.size(), true});
        refresh_after_mirror(env, command.address);
    };

    // With nothing to upload or delete, this first contact is skipped; the revalidation below
    // still reaches the television.
    if ((!command.deletions.empty() || !command.uploads.empty()) &&
        !reach_planned_tv(env, kJob, command.address, command.tv_id, "No TV artwork was deleted or uploaded"))
        return;

    std::uint64_t uploaded = 0;
    std::vector<std::string> unreadable_files;  // "{name}: {cause}"
    for (const auto& path : command.uploads) {
        if (cancel.load()) return cancelled_during_uploads(uploaded);
        post_worker_event(env.events, WorkerEvent::MirrorProgress{"Uploading", path_text(path), uploaded, total});
        bool unreadable = false;
        // upload_batch sets unreadable when the file itself, not the television, was the problem.
        auto content_id = upload_batch(env, path, false, command.address, nullptr, &unreadable);
        const std::string name = library::library_key_or_path(path, env.paths.collections_dir);
        if (!content_id && unreadable) {
            // The file's fault, not the television's: skipped and named, the session stays.
            unreadable_files.push_back(skip_unreadable_file(env, "Mirror", name, content_id.error()));
            continue;
        }
        if (!content_id) {
            // On an upload failure nothing is deleted; the library is still refreshed before the
            // failure is posted.
            env.television.close_session();
            refresh_after_mirror(env, command.address);
            post_job_failed(env.events, kJob,
                            fmt::format("{}: {}. No TV artwork was deleted", name, content_id.error().text), true);
            return;
        }
        ++uploaded;
    }
    if (cancel.load()) return cancelled_during_uploads(uploaded);
    // The confirmation promised every upload before any deletion.
    if (!unreadable_files.empty()) {
        refresh_after_mirror(env, command.address);
        post_job_failed(env.events, kJob,
                        fmt::format("{}. Uploaded {} of {}; no TV artwork was deleted",
                                    fmt::join(unreadable_files, "; "), uploaded, command.uploads.size()),
                        false);
        return;
    }

    // Deletions follow only a fresh read of the television's list: an id that is no
    // longer My Photos artwork there is left alone.
    auto revalidation_failed = [&](const std::string& error) {
        env.television.close_session();
        refresh_after_mirror(env, command.address);
        post_job_failed(env.events, kJob,
                        fmt::format("Could not revalidate TV artwork after uploading. No TV artwork was deleted: {}",
                                    error),
                        true);
    };
    // The session and identity are checked again before the fresh read of the television's list.
    if (Status same = reach_expected_tv(env, command.address, command.tv_id); !same)
        return revalidation_failed(same.error().text);
    auto inventory = env.television.load_tv_inventory();
    if (!inventory) return revalidation_failed(inventory.error().text);
    // std::less<> lets contains look up without building a new string.
    std::set<std::string, std::less<>> removable;
    for (const auto& artwork : *inventory) {
        // Only ids that is_my_photos_item accepts in the fresh list may be deleted; planned ids
        // missing from it are skipped below.
        if (library::is_my_photos_item(artwork.content_id, artwork.category_id)) removable.insert(artwork.content_id);
    }

    std::uint64_t deleted = 0;
    std::uint64_t skipped = 0;
    for (const auto& content_id : command.deletions) {
        // After a cancel, the remaining ids are counted as skipped; the loop continues only to
        // count them.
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
        // The progress index continues after the uploads: with 3 uploaded and 1 deleted it is 4 of
        // total.
        post_worker_event(env.events, WorkerEvent::MirrorProgress{"Deleting", content_id, uploaded + deleted, total});
        // The session is made sure of again before each delete.
        Status removed = reach_expected_tv(env, command.address, command.tv_id);
        if (removed) removed = env.television.delete_image_list(content_id);
        if (!removed) {
            env.television.close_session();
            SaveErrors saves;
            // Deletions recorded so far are saved even on failure; save errors are only logged
            // because the job failure is what gets reported.
            saves.save_ownership_then_state(env);
            saves.log_only();
            post_job_failed(env.events, kJob,
                            fmt::format("Deleted {} item(s), then failed on {}: {}", deleted, content_id,
                                        removed.error().text),
                            true);
            return;
        }
        ++deleted;
        record_deletion(env.events, {env.paths, env.state, env.ownership}, command.tv_id, kJob, content_id);
    }
    SaveErrors saves;
    saves.save_ownership_then_state(env);
    // The final event carries whether a cancel arrived at any point in the job.
    post_worker_event(env.events, WorkerEvent::MirrorFinished{uploaded, deleted, command.kept, skipped, cancel.load()});
    refresh_after_mirror(env, command.address);
    // Save errors are reported after the finished event and the refresh.
    saves.report(env.events, kJob);
}

void run_delete_duplicates(JobEnv& env, const WorkerCommand::DeleteDuplicates& command) {
    constexpr const char* kJob = "Duplicate cleanup";
    // An empty list never contacts the television and still posts a finished event with 0 of 0.
    if (!command.content_ids.empty() &&
        !reach_planned_tv(env, kJob, command.address, command.tv_id, "No TV artwork was deleted"))
        return;
    std::uint64_t deleted = 0;
    const bool done = each_on_tv(
        env, kJob, command.content_ids,
        [](const std::string& id, std::uint64_t index, std::uint64_t total) -> WorkerEvent {
            return WorkerEvent::DuplicateProgress{id, index, total};
        },
        [&](const std::string& content_id) {
            // Only the program's own uploads to this television are ever deleted here,
            // whatever list the window sent.
            if (!data::is_owned_on(env.ownership, command.tv_id, content_id)) {
                log::info(
                    fmt::format("Duplicate cleanup left {} on the TV: Easelry did not upload it there", content_id));
                // An id the program did not upload there counts as done, but not as deleted.
                return success();
            }
            // The session and identity are checked again before each delete.
            Status removed = reach_expected_tv(env, command.address, command.tv_id);
            if (removed) removed = env.television.delete_image_list(content_id);
            if (!removed) return removed;
            record_deletion(env.events, {env.paths, env.state, env.ownership}, command.tv_id, kJob, content_id);
            ++deleted;
            return success();
        });
    SaveErrors saves;
    saves.save_ownership_then_state(env);
    // each_on_tv has already posted the failure, so save errors are only logged.
    if (!done) return saves.log_only();
    // Reports how many were deleted out of how many were requested; skipped ids make the two
    // differ.
    post_worker_event(env.events, WorkerEvent::DuplicatesFinished{deleted, command.content_ids.size()});
    refresh_or_report(env, command.address);
    saves.report(env.events, kJob);
}

void run_remove_mattes(JobEnv& env, const WorkerCommand::RemoveMattes& command) {
    constexpr const char* kJob = "Remove artwork matte";
    const bool done = each_on_tv(
        env, kJob, command.content_ids,
        [](const std::string& id, std::uint64_t index, std::uint64_t total) -> WorkerEvent {
            return WorkerEvent::MatteProgress{id, index, total};
        },
        [&](const std::string& content_id) {
            // The first try uses the existing session or opens one.
            Status first = env.television.ensure_session(command.address);
            if (first) first = env.television.change_matte(content_id, "none");
            if (first) return first;
            // A failure closes the session and retries once on a fresh connection.
            env.television.close_session();
            Status second = env.television.open_fresh_session(command.address);
            if (second) second = env.television.change_matte(content_id, "none");
            if (second) return second;
            // When both tries fail, the error names both causes, first attempt first.
            return Status(Error(fmt::format("first attempt: {}; retry on a fresh Art connection: {}",
                                            first.error().text, second.error().text)));
        });
    if (!done) return;
    const std::uint64_t total = command.content_ids.size();
    // Any failure returned earlier, so reaching this point means every matte was removed: total of
    // total.
    post_worker_event(env.events, WorkerEvent::MatteFinished{total, total});
    refresh_or_report(env, command.address);
}

}  // namespace easelry::worker
