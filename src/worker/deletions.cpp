/*
 * Turns one deletion of television artwork into its bookkeeping. The upload entry and the library
 * marks are dropped and the cached thumbnail is removed. A single log line and a single event then
 * report it.
 */
#include "worker/deletions.h"

#include <fmt/format.h>

#include "data/log.h"
#include "worker/library_keys.h"

namespace easelry::worker {

void record_deletion(const WorkerContext& events, const DeletionRecords& records, const std::string& tv_id,
                     std::string_view job, const std::string& content_id, bool whole_job) {
    std::string origin = "not uploaded by Easelry";
    if (auto tv = records.ownership.televisions.find(tv_id); tv != records.ownership.televisions.end()) {
        if (auto upload = tv->second.find(content_id); upload != tv->second.end()) {
            origin = fmt::format("uploaded by Easelry from {}", upload->second.source_path);
            // Erasing the entry means a later record for the same id on this television reads as
            // not uploaded by Easelry.
            tv->second.erase(upload);
        }
    }
    // The keys this returns travel in the ArtworkDeleted event, so the window's marks can follow
    // at once.
    auto keys = forget_tv_content_id(records.state, tv_id, content_id);
    remove_cached_tv_thumbnail(records.paths.tv_thumbnails_dir, tv_id, content_id);
    std::string line = fmt::format("{} deleted TV artwork {} ({})", job, content_id, origin);
    log::info(line);
    std::optional<std::string> outcome;
    if (whole_job) outcome = fmt::format("Deleted {} from the TV", content_id);
    post_worker_event(events, WorkerEvent::ArtworkDeleted{std::move(line), std::move(keys), std::move(outcome)});
}

}  // namespace easelry::worker
