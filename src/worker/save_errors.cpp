/*
 * Collects the failures of the state and ownership saves a job makes as readable lines, each
 * naming the file that failed. At the end of the job they go out either as one JobFailed post or
 * as ERROR log lines.
 */
#include "worker/save_errors.h"

#include <fmt/format.h>

#include "common/utf8.h"
#include "data/log.h"
#include "data/ownership.h"
#include "data/state.h"
#include "worker/library_keys.h"

namespace easelry::worker {

void SaveErrors::save_state(const data::DataPaths& paths, const data::PersistentState& state) {
    if (auto saved = data::save_state(paths, state); !saved) {
        errors_.push_back(fmt::format("Saving {}: {}", path_text(paths.state_file), saved.error().text));
    }
}

void SaveErrors::save_ownership(const data::DataPaths& paths, const data::Ownership& ownership) {
    if (auto saved = data::save_ownership(paths, ownership); !saved) {
        errors_.push_back(fmt::format("Saving {}: {}", path_text(paths.ownership_file), saved.error().text));
    }
}

void SaveErrors::save_ownership_then_state(const JobEnv& env) {
    // Ownership is written before state, and a failure of the first does not stop the second, so
    // both saves are tried and each failure is kept.
    save_ownership(env.paths, env.ownership);
    save_state(env.paths, env.state);
}

std::string SaveErrors::text() const { return fmt::format("{}", fmt::join(errors_, "; ")); }

void SaveErrors::report(const WorkerContext& context, std::string_view job) const {
    // Nothing is posted when every save succeeded.
    if (!errors_.empty()) post_job_failed(context, job, text(), false);
}

void SaveErrors::log_only() const {
    for (const auto& e : errors_) log::error(e);
}

}  // namespace easelry::worker
