#include "worker/library_reload.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "common/utf8.h"

#include "data/state.h"
#include "library/collections/collection_folders.h"
#include "library/library_scan.h"
#include "worker/worker_state.h"

namespace easelry::worker {

Result<library::Manifest> sync_manifest(const data::DataPaths& paths, const WorkerContext& events) {
    std::string damage;
    auto manifest = library::sync_collection_manifest(paths, &damage);
    if (!damage.empty())
        post_job_failed(events, fmt::format("Reading {}", path_text(paths.collections_file.filename())), damage, false);
    return manifest;
}

bool reload_library(WorkerState& worker) {
    auto manifest = sync_manifest(worker.paths, worker.context);
    if (!manifest) {
        post_job_failed(worker.context, "Collections", manifest.error().text, false);
        return false;
    }
    std::vector<std::string> folders;
    folders.reserve(manifest->items.size());
    for (const auto& collection : manifest->items) folders.push_back(collection.folder);
    // A few reports a second are enough for the window.
    WorkerClock& clock = worker.clock();
    std::optional<WorkerClock::SteadyTime> last_report;
    library::ScanOptions options;
    options.on_progress = [&](std::size_t done, std::size_t total) {
        const auto now = clock.steady_now();
        if (done != 0 && done != total && last_report && now - *last_report < std::chrono::milliseconds(150)) return;
        last_report = now;
        post_worker_event(worker.context, WorkerEvent::ScanProgress{done, total});
    };
    auto images = library::scan_collection_folder(worker.paths.collections_dir, folders, worker.state,
                                                  worker.paths.thumbnails_dir, options);
    if (!images) {
        post_job_failed(worker.context, "Collection scan", images.error().text, false);
        return false;
    }
    if (auto saved = data::save_state(worker.paths, worker.state); !saved) {
        post_job_failed(worker.context, "Library state", saved.error().text, false);
        return false;
    }
    post_worker_event(worker.context, WorkerEvent::LibraryLoaded{std::move(*images), std::move(manifest->items)});
    return true;
}

}  // namespace easelry::worker
