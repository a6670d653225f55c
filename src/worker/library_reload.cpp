#include "worker/library_reload.h"

#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "common/utf8.h"

#include "data/log.h"
#include "data/state.h"
#include "library/collections/collection_folders.h"
#include "library/image_files.h"
#include "library/library_scan.h"
#include "worker/worker_state.h"

namespace easelry::worker {

namespace {

// Where a passed-over link leads, for its line.
std::string link_reason(const library::PassedOverLink& link, const std::filesystem::path& collections_dir) {
    using Why = library::PassedOverLink::Why;
    auto place = [&] {
        auto key = library::library_key(link.target, collections_dir);
        return key ? fmt::format("\"{}\"", *key) : std::string("the collections folder");
    };
    switch (link.why) {
        case Why::Inside:
            return fmt::format("it leads to {} in the collections folder; each image is listed once, where it lies",
                               place());
        case Why::Loop: return fmt::format("it leads back to {}, which holds it", place());
        case Why::Outside: return "it leads outside the collections folder";
        case Why::Unresolved: return fmt::format("where it leads cannot be read: {}", link.error);
    }
    return {};
}

// The lines of what the manifest sync and the scan passed over, in the log's level.
std::vector<std::pair<bool, std::string>> passed_over_lines(const std::vector<library::LeftOutFolder>& left_out,
                                                            const std::vector<library::PassedOverLink>& links,
                                                            const std::filesystem::path& collections_dir) {
    std::vector<std::pair<bool, std::string>> lines;  // (an error, the text)
    for (const auto& folder : left_out) {
        if (folder.link)
            lines.emplace_back(false,
                               fmt::format("Passed over the linked folder \"{}\": {}", folder.name, folder.reason));
        else
            lines.emplace_back(true, fmt::format("Left out the folder \"{}\" of the collections folder: {}",
                                                 folder.name, folder.reason));
    }
    for (const auto& link : links) {
        lines.emplace_back(false, fmt::format("Passed over the linked {} \"{}\": {}", link.folder ? "folder" : "file",
                                              library::library_key_or_path(link.path, collections_dir),
                                              link_reason(link, collections_dir)));
    }
    return lines;
}

// A record file of the library that could not be saved: the window is told once while
// the same failure lasts, and a save that works ends it. The records stay in memory as
// they are, and the next change saves them again.
void tell_unsaved(WorkerState& worker, std::string_view job, std::string_view records,
                  const std::filesystem::path& file, const std::optional<Error>& failure) {
    const std::string name = path_text(file.filename());
    if (!failure) {
        worker.unsaved_told.erase(name);
        return;
    }
    const std::string text = fmt::format("The {} could not be saved to {}: {}. They are saved again at the next change",
                                         records, name, failure->text);
    auto [told, first] = worker.unsaved_told.try_emplace(name, text);
    if (first || told->second != text) post_job_failed(worker.context, job, text, false);
    else log::error(fmt::format("{}: {}", job, text));
    told->second = text;
}

// Logs the lines not told since they last appeared, and returns them as Activity lines.
std::vector<std::string> tell_once(WorkerState& worker, const std::vector<std::pair<bool, std::string>>& lines) {
    std::set<std::string> now;
    std::vector<std::string> notes;
    for (const auto& [failure, text] : lines) {
        if (!now.insert(text).second || worker.passed_over_told.contains(text)) continue;
        if (failure) log::error(text);
        else log::info(text);
        notes.push_back(failure ? "ERROR " + text : text);
    }
    worker.passed_over_told = std::move(now);
    return notes;
}

// Logs each file the scan lists as unreadable, once from the scan that first finds it
// so, as the window names it in Activity.
void log_unreadable(WorkerState& worker, const std::vector<library::LibraryImage>& images) {
    std::set<std::filesystem::path> now;
    for (const auto& image : images) {
        if (image.unreadable.empty() || !now.insert(image.path).second) continue;
        if (!worker.unreadable_told.contains(image.path))
            log::error(fmt::format("Cannot be read: {}: {}", image.relative_path, image.unreadable));
    }
    worker.unreadable_told = std::move(now);
}

}  // namespace

Result<library::Manifest> sync_manifest(const data::DataPaths& paths, const WorkerContext& events,
                                        std::vector<library::LeftOutFolder>* left_out,
                                        std::optional<Error>* not_saved) {
    std::string damage;
    auto manifest = library::sync_collection_manifest(paths, &damage, left_out, not_saved);
    if (!damage.empty())
        post_job_failed(events, fmt::format("Reading {}", path_text(paths.collections_file.filename())), damage, false);
    return manifest;
}

bool reload_library(WorkerState& worker, bool in_view) {
    std::vector<library::LeftOutFolder> left_out;
    // A save that fails (a full disk) hides nothing: the library is shown as it is.
    std::optional<Error> manifest_unsaved;
    auto manifest = sync_manifest(worker.paths, worker.context, &left_out, &manifest_unsaved);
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
    std::vector<library::PassedOverLink> links;
    options.passed_over = &links;
    auto images = library::scan_collection_folder(worker.paths.collections_dir, folders, worker.state,
                                                  worker.paths.thumbnails_dir, options);
    if (!images) {
        post_job_failed(worker.context, "Collection scan", images.error().text, false);
        return false;
    }
    tell_unsaved(worker, "Collections", "collections", worker.paths.collections_file, manifest_unsaved);
    Status saved = data::save_state(worker.paths, worker.state);
    tell_unsaved(worker, "Library state", "library records", worker.paths.state_file,
                 saved ? std::nullopt : std::optional<Error>(saved.error()));
    auto notes = tell_once(worker, passed_over_lines(left_out, links, worker.paths.collections_dir));
    log_unreadable(worker, *images);
    post_worker_event(worker.context, WorkerEvent::LibraryLoaded{std::move(*images), std::move(manifest->items),
                                                                 std::move(notes), in_view});
    return true;
}

}  // namespace easelry::worker
