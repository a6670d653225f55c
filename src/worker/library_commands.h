#pragma once

#include "worker/worker_command.h"
#include "worker/worker_state.h"

// The commands that change the local library. Each ends with reload_library, also
// after a failure, so the window always gets a fresh LibraryLoaded.
namespace easelry::worker {

void run_rescan_library(WorkerState& worker, const WorkerCommand::RescanLibrary& command);
void run_create_collection(WorkerState& worker, const WorkerCommand::CreateCollection& command);
void run_rename_collection(WorkerState& worker, const WorkerCommand::RenameCollection& command);
void run_delete_collection(WorkerState& worker, const WorkerCommand::DeleteCollection& command);
void run_set_collection_rotation(WorkerState& worker, const WorkerCommand::SetCollectionRotation& command);
void run_import_files(WorkerState& worker, const WorkerCommand::ImportFiles& command);
void run_import_folder(WorkerState& worker, const WorkerCommand::ImportFolder& command);
void run_import_dropped(WorkerState& worker, const WorkerCommand::ImportDropped& command);
void run_remove_images(WorkerState& worker, const WorkerCommand::RemoveImages& command);
void run_move_images(WorkerState& worker, const WorkerCommand::MoveImages& command);
void run_import_previous_folder(WorkerState& worker, const WorkerCommand::ImportPreviousFolder& command);

}  // namespace easelry::worker
