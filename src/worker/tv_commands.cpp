/*
 * Runs the worker commands that talk to the television directly: discovery, connecting, Art Mode
 * on and off and its settings, a requested artwork refresh, showing an artwork and deleting one.
 * Each handler posts a job-started event, does its requests and ends with either a result event or
 * a job failure. Handlers other than discovery, connecting and the refresh first make sure a
 * session is live at the command's address. Failures that point to a broken connection go through
 * fail_tv_lost, which closes the session and sets the television flag, while failed settings reads
 * and writes leave the session open. Showing and deleting artwork end with refresh_or_report, so
 * the window's TV Art grid follows the change.
 */
#include "worker/tv_commands.h"

#include <string>

#include <fmt/format.h>

#include "common/utf8.h"
#include "data/log.h"
#include "data/ownership.h"
#include "worker/deletions.h"
#include "worker/save_errors.h"
#include "worker/thumbnail_refresh.h"
#include "worker/tv_identity.h"
#include "worker/worker.h"

namespace easelry::worker {

namespace {

// Shared by refresh_or_report and by the final failure of a requested refresh, so both kinds of
// refresh failure reach the window under the same job name.
constexpr const char* kRefreshJob = "TV artwork refresh";

// Closes the session and reports the job's failure with the television flag set.
void fail_tv_lost(JobEnv& env, std::string_view job, std::string_view message) {
    // The session is closed before the failure is posted, so a socket that just failed is not left
    // open for the next command.
    env.television.close_session();
    post_job_failed(env.events, job, message, true);
}

}  // namespace

// Uses the automatic kind, so thumbnails that stayed unavailable in an earlier refresh are not
// asked for again after a change.
bool refresh_or_report(JobEnv& env, const std::string& address) {
    Status refreshed = refresh_tv_thumbnails(env, address);
    if (refreshed) return true;
    fail_tv_lost(env, kRefreshJob, refreshed.error().text);
    return false;
}

void run_discover(JobEnv& env, const WorkerCommand::Discover& command) {
    post_job_started(env.events, "Searching the local network",
                     "Started mDNS, SSDP, and bounded local subnet discovery");
    auto televisions = env.television.discover(command.saved_address);
    // A failed search is not a lost connection: nothing is closed and the television flag stays
    // false.
    if (!televisions) return post_job_failed(env.events, "Discovery", televisions.error().text, false);
    post_worker_event(env.events, WorkerEvent::DiscoveryFinished{std::move(*televisions)});
}

void run_connect(JobEnv& env, const WorkerCommand::Connect& command) {
    // The window starts its TV Art list afresh on a connection: nothing waits for the
    // rest of an earlier refresh.
    if (env.thumbnail_resume) env.thumbnail_resume->reset();
    // Closed before connecting, so a session to an earlier set is gone even when this connection
    // fails.
    env.television.close_session();
    post_job_started(env.events, "Connecting to the TV",
                     fmt::format("Opening Art WebSocket at {}:{}", command.address, env.television.art_port()));
    auto paired = env.television.connect(command.address);
    // A failed pairing is reported with the television flag set, like a lost connection.
    if (!paired) return post_job_failed(env.events, kConnectJobName, paired.error().text, true);
    // The library's marks follow the television now connected before the window
    // hears of the connection, so its status is the connection's.
    if (paired->marks_changed && env.reload_library) env.reload_library();
    post_worker_event(env.events,
                      WorkerEvent::Connected{std::move(paired->device), std::move(paired->status),
                                             path_text(env.paths.data_dir), env.settings, paired->different_tv});
}

void run_set_art_mode(JobEnv& env, const WorkerCommand::SetArtMode& command) {
    constexpr const char* kJob = "Art Mode";
    post_job_started(env.events, command.on ? "Entering Art Mode" : "Exiting Art Mode",
                     "Sending Art Mode state command");
    if (Status live = env.television.ensure_session(command.address); !live)
        return fail_tv_lost(env, kJob, live.error().text);
    // A refused Art Mode change is treated as a lost connection and closes the session.
    auto response = env.television.set_art_mode(command.on);
    if (!response) return fail_tv_lost(env, kJob, response.error().text);
    // The change was accepted; a read-back that fails leaves the requested state.
    auto state = env.television.get_art_mode();
    std::string state_text = state ? std::move(*state) : std::string(command.on ? "on" : "off");
    // The set's answer to the change travels with the state, whether that state was read back or
    // taken from the request.
    post_worker_event(env.events, WorkerEvent::ArtModeState{std::move(state_text), std::move(*response)});
}

void run_read_art_mode_settings(JobEnv& env, const WorkerCommand::ReadArtModeSettings& command) {
    constexpr const char* kJob = "Art Mode settings";
    post_job_started(env.events, "Reading Art Mode settings", "Requesting get_artmode_settings");
    // Settings reads, unlike Art Mode changes, fail without closing the session and with the
    // television flag clear.
    if (Status live = env.television.ensure_session(command.address); !live)
        return post_job_failed(env.events, kJob, live.error().text, false);
    auto answer = env.television.get_art_mode_settings();
    if (!answer) return post_job_failed(env.events, kJob, answer.error().text, false);
    post_worker_event(env.events, WorkerEvent::ArtModeSettings{std::move(*answer)});
}

void run_apply_art_mode_setting(JobEnv& env, const WorkerCommand::ApplyArtModeSetting& command) {
    constexpr const char* kJob = kArtModeSettingJob;
    post_job_started(env.events, "Applying Art Mode setting",
                     fmt::format("Setting {} to {}", command.setting, command.value));
    if (Status live = env.television.ensure_session(command.address); !live)
        return post_job_failed(env.events, kJob, live.error().text, false);
    auto answer = env.television.set_art_mode_setting(command.setting, command.value);
    if (!answer) return post_job_failed(env.events, kJob, answer.error().text, false);
    // Posts the same event as a settings read, so the window shows the settings as the set
    // answered after the change.
    post_worker_event(env.events, WorkerEvent::ArtModeSettings{std::move(*answer)});
}

void run_refresh_tv_artwork(JobEnv& env, const WorkerCommand::RefreshTvArtwork& command) {
    post_job_started(env.events, "Refreshing TV artwork", "Requesting the TV content list");
    // The requested kind asks again for every missing thumbnail, including those reported
    // unavailable before.
    Status first = refresh_tv_thumbnails(env, command.address, RefreshKind::requested);
    if (first) return;
    // One retry on a fresh connection: closing the session keeps the second refresh from reusing
    // the socket that just failed.
    env.television.close_session();
    log::info(
        fmt::format("TV artwork refresh failed on the existing socket, reconnecting once: {}", first.error().text));
    post_job_started(env.events, "Reconnecting to refresh TV artwork",
                     "Retrying the TV content list on a fresh Art WebSocket");
    Status second = refresh_tv_thumbnails(env, command.address, RefreshKind::requested);
    if (second) return;
    // Both errors go into one message, as "first attempt: A; retry after reconnect: B", so the
    // window sees why each attempt failed.
    fail_tv_lost(env, kRefreshJob,
                 fmt::format("first attempt: {}; retry after reconnect: {}", first.error().text, second.error().text));
}

void run_display_artwork(JobEnv& env, const WorkerCommand::DisplayArtwork& command) {
    constexpr const char* kJob = "Display TV artwork";
    post_job_started(env.events, "Displaying TV artwork", fmt::format("Selecting {}", command.content_id));
    if (Status live = env.television.ensure_session(command.address); !live)
        return fail_tv_lost(env, kJob, live.error().text);
    if (env.settings.no_matte_by_default) {
        // With the no-matte setting, the matte is set to "none" before the selection, and a
        // refused matte change ends the job before anything is selected.
        Status matte = env.television.change_matte(command.content_id, "none");
        if (!matte) return fail_tv_lost(env, kJob, matte.error().text);
    }
    Status selected = env.television.select_image_verified(command.content_id);
    if (!selected) return fail_tv_lost(env, kJob, selected.error().text);
    // The selection is reported with the upload-finished event, counted as 1 of 1.
    post_worker_event(env.events, WorkerEvent::UploadFinished{command.content_id, 1, 1});
    // The result is not needed here: a failed refresh has already been reported by
    // refresh_or_report.
    refresh_or_report(env, command.address);
}

void run_delete_tv_artwork(JobEnv& env, const WorkerCommand::DeleteTvArtwork& command) {
    constexpr const char* kJob = "Delete TV artwork";
    post_job_started(env.events, "Deleting TV artwork",
                     fmt::format("Deleting {} after confirmation", command.content_id));
    if (Status live = env.television.ensure_session(command.address); !live)
        return fail_tv_lost(env, kJob, live.error().text);
    // A different set answering is not a lost connection: the session stays open and the failure
    // says nothing was deleted.
    if (Status same = check_expected_tv(env.television, command.tv_id); !same)
        return post_job_failed(env.events, kJob, fmt::format("{}. No TV artwork was deleted", same.error().text),
                               false);
    // The records must still agree with what the user confirmed; for example, a confirmation made
    // while the item was listed as an upload is refused once the records no longer list it, with
    // the message saying they "do not list" it.
    if (data::is_owned_on(env.ownership, command.tv_id, command.content_id) != command.owned)
        return post_job_failed(env.events, kJob,
                               fmt::format("Easelry's records for this TV {} {} as its upload, unlike the "
                                           "confirmation. Refresh TV Art and try again. No TV artwork was deleted",
                                           command.owned ? "do not list" : "list", command.content_id),
                               false);
    // Deletion happens only after the session, identity and ownership checks all passed.
    Status deleted = env.television.delete_image_list(command.content_id);
    if (!deleted) return fail_tv_lost(env, kJob, deleted.error().text);

    record_deletion(env.events, {env.paths, env.state, env.ownership}, command.tv_id, kJob, command.content_id, true);
    SaveErrors saves;
    // Ownership is saved before state; save errors are gathered here and reported only after the
    // refresh below.
    saves.save_ownership_then_state(env);
    refresh_or_report(env, command.address);
    // The television no longer has the artwork; the records that say so could not be
    // written, which the window must learn after the refreshed list.
    saves.report(env.events, kJob);
}

}  // namespace easelry::worker
