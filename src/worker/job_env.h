#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.h"
#include "data/data_paths.h"
#include "data/ownership.h"
#include "data/settings.h"
#include "data/state.h"
#include "tv/art/art_artwork_requests.h"
#include "worker/job_television.h"
#include "worker/worker_clock.h"
#include "worker/worker_context.h"

// What the commands that reach the television, and the upload, thumbnail and rotation
// jobs, are lent by the worker: its data, the television, the clock and the sink their
// WorkerEvents leave through.
namespace easelry::worker {

// A rotation whose upload went through but whose display could not be verified: the
// next tries of the same day select this artwork again instead of uploading another copy.
struct PendingRotationDisplay {
    std::string content_id;
    std::string library_key;
    std::string tv_id;  // the television it was uploaded to
    std::string date;   // local "%Y-%m-%d" of the upload
    std::uint32_t failed_tries = 1;
    WorkerClock::SteadyTime next_try{};
};

// The thumbnails a refresh had still to fetch when it let a waiting command go first.
struct ThumbnailResume {
    std::string address;
    std::string tv_id;                     // the television the refresh was for
    std::vector<std::string> content_ids;  // in the order they are still to be fetched
    std::uint64_t loaded = 0;
    std::uint64_t total = 0;
    bool singly = false;  // the television refused the list request
};

using PrepareImageFn = std::function<Result<std::filesystem::path>(const std::filesystem::path& image,
                                                                   const std::filesystem::path& prepared_dir)>;

struct JobEnv {
    const data::DataPaths& paths;
    data::Settings& settings;
    data::PersistentState& state;
    data::Ownership& ownership;
    JobTelevision& television;
    // Where the job's WorkerEvents go: the worker's own context, or a test's.
    const WorkerContext& events;
    WorkerClock& clock;
    // Set by the window's "cancel after the current item"; read between upload items.
    std::atomic<bool>* cancel = nullptr;
    // Rescans the library, saves the state and posts LibraryLoaded.
    std::function<void()> reload_library = {};
    // Makes the television-sized JPEG; the library's prepare_image when empty.
    PrepareImageFn prepare = {};
    // Kept by the worker between rotations.
    std::optional<PendingRotationDisplay>* pending_rotation = nullptr;
    // Television thumbnails that stayed unavailable in this run of the worker; the
    // automatic refresh does not ask for them again, an explicit one does.
    std::set<std::string>* unavailable_thumbnails = nullptr;
    // Whether a command waits in the worker's queue. The thumbnail fetching of a
    // refresh then finishes the items under way, leaves the rest in
    // `thumbnail_resume` and returns, for the worker to go on after the command.
    std::function<bool()> command_waiting = {};
    std::optional<ThumbnailResume>* thumbnail_resume = nullptr;
    // Whether the worker's queue has closed: the program is ending, and the thumbnail
    // fetching stops after the items under way, leaving nothing for later.
    std::function<bool()> closing = {};
};

}  // namespace easelry::worker
