#pragma once

#include <string>
#include <string_view>

#include "tv/art/art_artwork_requests.h"
#include "worker/job_env.h"
#include "worker/worker_command.h"

// The confirmed plans the window sends: the folder mirror, the duplicate cleanup and
// the matte removal.
namespace easelry::worker {

void run_mirror_collections(JobEnv& env, const WorkerCommand::MirrorCollections& command);
void run_delete_duplicates(JobEnv& env, const WorkerCommand::DeleteDuplicates& command);
void run_remove_mattes(JobEnv& env, const WorkerCommand::RemoveMattes& command);

// The library reload, then the artwork refresh; a failed refresh closes the session
// and is only logged.
void refresh_after_mirror(JobEnv& env, const std::string& address);

}  // namespace easelry::worker
