#pragma once

#include <string>
#include <string_view>

#include "data/data_paths.h"
#include "data/ownership.h"
#include "data/state.h"
#include "worker/worker_context.h"

// What follows every deletion of television artwork by any job: the records of the
// artwork go, the log file and the window's activity log say so, and the library's
// "On TV" marks follow at once.
namespace easelry::worker {

struct DeletionRecords {
    const data::DataPaths& paths;
    data::PersistentState& state;
    data::Ownership& ownership;
};

// `content_id` was deleted from the television `tv_id` by `job`: its upload entry of
// that television, the library marks and its cached thumbnail are forgotten (nothing
// is saved), an INFO line is logged and ArtworkDeleted is posted, with the job's
// outcome when the deletion is `whole_job`.
void record_deletion(const WorkerContext& events, const DeletionRecords& records, const std::string& tv_id,
                     std::string_view job, const std::string& content_id, bool whole_job = false);

}  // namespace easelry::worker
