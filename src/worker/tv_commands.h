#pragma once

#include <string>

#include "worker/job_env.h"
#include "worker/worker_command.h"

// The commands that talk to the television directly, through the job environment's
// television.
namespace easelry::worker {

void run_discover(JobEnv& env, const WorkerCommand::Discover& command);
void run_connect(JobEnv& env, const WorkerCommand::Connect& command);
void run_set_art_mode(JobEnv& env, const WorkerCommand::SetArtMode& command);
void run_read_art_mode_settings(JobEnv& env, const WorkerCommand::ReadArtModeSettings& command);
void run_apply_art_mode_setting(JobEnv& env, const WorkerCommand::ApplyArtModeSetting& command);
void run_refresh_tv_artwork(JobEnv& env, const WorkerCommand::RefreshTvArtwork& command);
void run_display_artwork(JobEnv& env, const WorkerCommand::DisplayArtwork& command);
void run_delete_tv_artwork(JobEnv& env, const WorkerCommand::DeleteTvArtwork& command);

// The artwork refresh after a change; its failure closes the session and fails the
// job "TV artwork refresh" with the television flag set. True when it succeeded.
bool refresh_or_report(JobEnv& env, const std::string& address);

}  // namespace easelry::worker
