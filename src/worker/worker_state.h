#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "common/result.h"
#include "data/data_paths.h"
#include "data/ownership.h"
#include "data/settings.h"
#include "data/state.h"
#include "tv/art/art_session.h"
#include "tv/art/art_thumbnails.h"
#include "tv/art/art_upload.h"
#include "tv/discovery/discovery_options.h"
#include "worker/job_env.h"
#include "worker/worker_clock.h"
#include "worker/worker_context.h"

// The data the worker thread owns and lends to every command and job. Nothing else in
// the process touches it, so it needs no lock.
namespace easelry::worker {

// What the worker needs from outside besides its data: the clock, where and how long
// the television connection looks and waits, and the platform's start-up entry.
// Tests replace them; the defaults are the real ones.
struct WorkerOptions {
    std::shared_ptr<WorkerClock> clock = system_worker_clock();
    tv::DiscoveryOptions discovery;
    // Ports and waits of the Art channel; the certificate pin is taken from the settings.
    tv::ArtConnectOptions art;
    // Waits of uploads and thumbnail transfers.
    tv::UploadOptions upload;
    tv::ThumbnailTimeouts thumbnails;
    // Makes the program's start-up entry match (enable, minimized). Without one the
    // entry is left alone.
    std::function<Status(bool enable, bool minimized)> sync_startup_entry;
};

using CancelFlag = std::shared_ptr<std::atomic<bool>>;

struct WorkerState {
    data::DataPaths paths;
    CancelFlag cancel;
    WorkerContext context;
    WorkerOptions options;

    data::Settings settings;
    data::PersistentState state;
    data::Ownership ownership;
    // The session slot: at most one open Art session (session_television.h keeps it).
    std::optional<tv::ArtSession> session;
    std::string last_minute_key;
    // A rotation uploaded today whose display could not be verified (rotation.h).
    std::optional<PendingRotationDisplay> pending_rotation;
    // Television thumbnails that stayed unavailable (thumbnail_refresh.h).
    std::set<std::string> unavailable_tv_thumbnails;
    // Televisions that earlier upload records were matched against in this run.
    std::set<std::string> attribution_tried;
    // Why a reload could not save a record file, by its name ("state.json"): told once,
    // until a save of it works.
    std::map<std::string, std::string> unsaved_told;
    // The lines of the folders and links the last scan passed over, each told once.
    std::set<std::string> passed_over_told;
    // The files the last scan listed as unreadable, each logged once.
    std::set<std::filesystem::path> unreadable_told;
    // Thumbnails a refresh left for the commands that came while it ran.
    std::optional<ThumbnailResume> thumbnail_resume;
    // Whether a command waits in the queue; set by the worker loop.
    std::function<bool()> command_waiting;
    // Whether the queue has closed; set by the worker loop.
    std::function<bool()> closing;

    WorkerClock& clock() const { return *options.clock; }
};

// What the commands and jobs are lent: the worker's data, its events, and `television`
// over its session slot.
JobEnv worker_job_env(WorkerState& worker, JobTelevision& television);

}  // namespace easelry::worker
