#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "data/data_paths.h"
#include "data/ownership.h"
#include "data/state.h"
#include "worker/job_env.h"
#include "worker/worker_context.h"

// Saves of the state and ownership files that a job makes on its way. A failed save
// is never passed over: it is kept and reported when the job ends, so a job whose
// records could not be written never reads as plain success.
namespace easelry::worker {

class SaveErrors {
public:
    void save_state(const data::DataPaths& paths, const data::PersistentState& state);
    void save_ownership(const data::DataPaths& paths, const data::Ownership& ownership);
    void save_ownership_then_state(const JobEnv& env);

    bool empty() const { return errors_.empty(); }
    // "Saving {file}: {error}" of every failed save, joined with "; ".
    std::string text() const;

    // Posts one JobFailed (television flag clear) naming every failed save.
    void report(const WorkerContext& context, std::string_view job) const;
    // For a job that reports another failure already: one ERROR line per failed save.
    void log_only() const;

private:
    std::vector<std::string> errors_;
};

}  // namespace easelry::worker
