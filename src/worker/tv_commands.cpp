#include "worker/tv_commands.h"

#include <string>

#include <fmt/format.h>

#include "common/utf8.h"
#include "data/log.h"
#include "data/ownership.h"
#include "data/state.h"
#include "tv/art/art_artwork_requests.h"
#include "tv/art/art_mode_requests.h"
#include "tv/discovery/discover_tvs.h"
#include "worker/deletions.h"
#include "worker/job_bridge.h"
#include "worker/library_keys.h"
#include "worker/library_reload.h"
#include "worker/save_errors.h"
#include "worker/session_upkeep.h"
#include "worker/tv_identity.h"
#include "worker/worker.h"

namespace easelry::worker {

namespace {

constexpr const char* kRefreshJob = "TV artwork refresh";

// Closes the session and reports the job's failure with the television flag set.
void fail_tv_lost(WorkerState& worker, std::string_view job, std::string_view message) {
    close_session(worker);
    post_job_failed(worker.context, job, message, true);
}

}  // namespace

bool refresh_or_report(WorkerState& worker, const std::string& address) {
    Status refreshed = refresh_tv_thumbnails(worker, address);
    if (refreshed) return true;
    fail_tv_lost(worker, kRefreshJob, refreshed.error().text);
    return false;
}

void run_discover(WorkerState& worker, const WorkerCommand::Discover& command) {
    post_job_started(worker.context, "Searching the local network",
                     "Started mDNS, SSDP, and bounded local subnet discovery");
    auto candidates = tv::discover_tvs(command.saved_address, worker.options.discovery);
    if (candidates.empty()) {
        post_job_failed(worker.context, "Discovery", tv::kNoTvsAnsweredText, false);
        return;
    }
    auto televisions = tv::probe_candidates(candidates, command.saved_address, worker.options.discovery);
    post_worker_event(worker.context, WorkerEvent::DiscoveryFinished{std::move(televisions)});
}

void run_connect(WorkerState& worker, const WorkerCommand::Connect& command) {
    close_session(worker);
    post_job_started(worker.context, "Connecting to the TV",
                     fmt::format("Opening Art WebSocket at {}:{}", command.address, worker.options.art.port));
    auto paired = pair_and_save_token(worker, command.address);
    if (!paired) {
        post_job_failed(worker.context, kConnectJobName, paired.error().text, true);
        return;
    }
    worker.session.emplace(std::move(paired->session));
    const SettledTelevision settled = settle_television(worker);
    // The library's marks follow the television now connected before the window
    // hears of the connection, so its status is the connection's.
    if (settled.marks_changed) reload_library(worker);
    post_worker_event(worker.context,
                      WorkerEvent::Connected{std::move(paired->device), std::move(paired->status),
                                             path_text(worker.paths.data_dir), worker.settings, settled.different_tv});
}

void run_set_art_mode(WorkerState& worker, const WorkerCommand::SetArtMode& command) {
    constexpr const char* kJob = "Art Mode";
    post_job_started(worker.context, command.on ? "Entering Art Mode" : "Exiting Art Mode",
                     "Sending Art Mode state command");
    auto session = ensure_art_session(worker, command.address);
    if (!session) return fail_tv_lost(worker, kJob, session.error().text);
    auto response = tv::set_artmode_status(**session, command.on);
    if (!response) return fail_tv_lost(worker, kJob, response.error().text);
    // The change was accepted; a read-back that fails leaves the requested state.
    auto state = tv::get_artmode_status(**session);
    std::string state_text = state ? std::move(*state) : std::string(command.on ? "on" : "off");
    post_worker_event(worker.context, WorkerEvent::ArtModeState{std::move(state_text), std::move(*response)});
}

void run_read_art_mode_settings(WorkerState& worker, const WorkerCommand::ReadArtModeSettings& command) {
    constexpr const char* kJob = "Art Mode settings";
    post_job_started(worker.context, "Reading Art Mode settings", "Requesting get_artmode_settings");
    auto session = ensure_art_session(worker, command.address);
    if (!session) return post_job_failed(worker.context, kJob, session.error().text, false);
    auto answer = tv::get_artmode_settings(**session);
    if (!answer) return post_job_failed(worker.context, kJob, answer.error().text, false);
    post_worker_event(worker.context, WorkerEvent::ArtModeSettings{std::move(*answer)});
}

void run_apply_art_mode_setting(WorkerState& worker, const WorkerCommand::ApplyArtModeSetting& command) {
    constexpr const char* kJob = kArtModeSettingJob;
    post_job_started(worker.context, "Applying Art Mode setting",
                     fmt::format("Setting {} to {}", command.setting, command.value));
    auto session = ensure_art_session(worker, command.address);
    if (!session) return post_job_failed(worker.context, kJob, session.error().text, false);
    auto answer = tv::set_artmode_setting(**session, command.setting, command.value);
    if (!answer) return post_job_failed(worker.context, kJob, answer.error().text, false);
    post_worker_event(worker.context, WorkerEvent::ArtModeSettings{std::move(*answer)});
}

void run_refresh_tv_artwork(WorkerState& worker, const WorkerCommand::RefreshTvArtwork& command) {
    post_job_started(worker.context, "Refreshing TV artwork", "Requesting the TV content list");
    Status first = refresh_tv_thumbnails(worker, command.address, RefreshKind::requested);
    if (first) return;
    close_session(worker);
    log::info(
        fmt::format("TV artwork refresh failed on the existing socket, reconnecting once: {}", first.error().text));
    post_job_started(worker.context, "Reconnecting to refresh TV artwork",
                     "Retrying the TV content list on a fresh Art WebSocket");
    Status second = refresh_tv_thumbnails(worker, command.address, RefreshKind::requested);
    if (second) return;
    fail_tv_lost(worker, kRefreshJob,
                 fmt::format("first attempt: {}; retry after reconnect: {}", first.error().text, second.error().text));
}

void run_display_artwork(WorkerState& worker, const WorkerCommand::DisplayArtwork& command) {
    constexpr const char* kJob = "Display TV artwork";
    post_job_started(worker.context, "Displaying TV artwork", fmt::format("Selecting {}", command.content_id));
    auto session = ensure_art_session(worker, command.address);
    if (!session) return fail_tv_lost(worker, kJob, session.error().text);
    if (worker.settings.no_matte_by_default) {
        Status matte = as_status(tv::change_matte(**session, command.content_id, "none"));
        if (!matte) return fail_tv_lost(worker, kJob, matte.error().text);
    }
    Status selected = as_status(tv::select_image_verified(**session, command.content_id));
    if (!selected) return fail_tv_lost(worker, kJob, selected.error().text);
    post_worker_event(worker.context, WorkerEvent::UploadFinished{command.content_id, 1, 1});
    refresh_or_report(worker, command.address);
}

void run_delete_tv_artwork(WorkerState& worker, const WorkerCommand::DeleteTvArtwork& command) {
    constexpr const char* kJob = "Delete TV artwork";
    post_job_started(worker.context, "Deleting TV artwork",
                     fmt::format("Deleting {} after confirmation", command.content_id));
    auto session = ensure_art_session(worker, command.address);
    if (!session) return fail_tv_lost(worker, kJob, session.error().text);
    if (Status same = check_expected_tv(**session, command.tv_id); !same)
        return post_job_failed(worker.context, kJob, fmt::format("{}. No TV artwork was deleted", same.error().text),
                               false);
    Status deleted = tv::delete_image_list(**session, command.content_id);
    if (!deleted) return fail_tv_lost(worker, kJob, deleted.error().text);

    record_deletion(worker.context, {worker.paths, worker.state, worker.ownership}, command.tv_id, kJob,
                    command.content_id);
    SaveErrors saves;
    saves.save_ownership_then_state(worker);
    refresh_or_report(worker, command.address);
    // The television no longer has the artwork; the records that say so could not be
    // written, which the window must learn after the refreshed list.
    saves.report(worker.context, kJob);
}

}  // namespace easelry::worker
