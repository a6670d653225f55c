#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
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

// What the import, upload, thumbnail and rotation jobs are lent by the worker: its
// data, the television, the clock and the way results leave as events.
namespace easelry::worker {

struct ThumbnailReport {
    std::vector<std::pair<std::string, std::filesystem::path>> thumbnails;  // (content id, cache file)
    std::vector<std::string> unavailable;
    std::optional<std::string> error;
    std::uint64_t loaded = 0;  // so far in this refresh, cached ones included
    std::uint64_t total = 0;
};

// The events of these jobs. The worker's implementation posts each as its
// WorkerEvent; job_started and job_failed also log, as their posting does.
class JobEvents {
public:
    virtual ~JobEvents() = default;
    virtual void job_started(std::string_view status, std::string_view activity) = 0;
    virtual void job_failed(std::string_view job, std::string_view message, bool tv_lost) = 0;
    virtual void job_finished(std::string message) = 0;
    virtual void import_progress(std::string name, std::uint64_t index, std::uint64_t total) = 0;
    virtual void upload_progress(std::string name, std::uint64_t index, std::uint64_t total) = 0;
    virtual void upload_finished(std::optional<std::string> last_displayed, std::uint64_t done,
                                 std::uint64_t total) = 0;
    virtual void tv_artwork_loaded(std::vector<tv::TvArtwork> artworks, std::string current,
                                   std::vector<std::string> owned) = 0;
    virtual void thumbnails_loaded(ThumbnailReport report) = 0;
};

// A rotation whose upload went through but whose display could not be verified: the
// next tries of the same day select this artwork again instead of uploading another copy.
struct PendingRotationDisplay {
    std::string content_id;
    std::string library_key;
    std::string date;  // local "%Y-%m-%d" of the upload
    std::uint32_t failed_tries = 1;
    WorkerClock::SteadyTime next_try{};
};

using PrepareImageFn = std::function<Result<std::filesystem::path>(const std::filesystem::path& image,
                                                                   const std::filesystem::path& prepared_dir)>;

struct JobEnv {
    const data::DataPaths& paths;
    data::Settings& settings;
    data::PersistentState& state;
    data::Ownership& ownership;
    JobTelevision& television;
    JobEvents& events;
    WorkerClock& clock;
    // Set by the window's "cancel after the current item"; read between upload items.
    std::atomic<bool>* cancel = nullptr;
    // Rescans the library, saves the state and posts LibraryLoaded.
    std::function<void()> reload_library;
    // Makes the television-sized JPEG; the library's prepare_image when empty.
    PrepareImageFn prepare;
    // Kept by the worker between rotations.
    std::optional<PendingRotationDisplay>* pending_rotation = nullptr;
};

}  // namespace easelry::worker
