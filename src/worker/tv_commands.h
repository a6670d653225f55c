#pragma once

#include "worker/worker_command.h"
#include "worker/worker_state.h"

// The commands that talk to the television directly.
namespace easelry::worker {

void run_discover(WorkerState& worker, const WorkerCommand::Discover& command);
void run_connect(WorkerState& worker, const WorkerCommand::Connect& command);
void run_set_art_mode(WorkerState& worker, const WorkerCommand::SetArtMode& command);
void run_read_art_mode_settings(WorkerState& worker, const WorkerCommand::ReadArtModeSettings& command);
void run_apply_art_mode_setting(WorkerState& worker, const WorkerCommand::ApplyArtModeSetting& command);
void run_refresh_tv_artwork(WorkerState& worker, const WorkerCommand::RefreshTvArtwork& command);
void run_display_artwork(WorkerState& worker, const WorkerCommand::DisplayArtwork& command);
void run_delete_tv_artwork(WorkerState& worker, const WorkerCommand::DeleteTvArtwork& command);

// The artwork refresh after a change; its failure closes the session and fails the
// job "TV artwork refresh" with the television flag set. True when it succeeded.
bool refresh_or_report(WorkerState& worker, const std::string& address);

}  // namespace easelry::worker
