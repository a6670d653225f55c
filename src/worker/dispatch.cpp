/*
 * Routes each worker command to the function that runs it by visiting the command's variant.
 * Commands that reach the television get the job environment, while library and settings commands
 * get the worker state. RunRotationNow starts the rotation directly. Every alternative of the
 * variant must have a branch here, or the build fails.
 */
#include "worker/dispatch.h"

#include <type_traits>
#include <variant>

#include "worker/cleanup_commands.h"
#include "worker/library_commands.h"
#include "worker/rotation.h"
#include "worker/settings_commands.h"
#include "worker/tv_commands.h"
#include "worker/upload_job.h"

namespace easelry::worker {

// The command is taken by value and visited synchronously, so the alternative each handler
// receives stays alive until that handler returns.
void dispatch_command(WorkerState& worker, JobEnv& env, WorkerCommand command) {
    using C = WorkerCommand;
    // The lambda binds each alternative by reference to this call's own copy of the command, so
    // nothing is copied again per handler.
    std::visit(
        [&](auto& c) {
            using T = std::decay_t<decltype(c)>;
            // The branches are chosen at compile time, so each alternative instantiates only its
            // own call. The final static_assert depends on T, so it fires only for an alternative
            // that no branch names; adding a command type without a handler therefore fails to
            // compile.
            if constexpr (std::is_same_v<T, C::Discover>) run_discover(env, c);
            else if constexpr (std::is_same_v<T, C::Connect>) run_connect(env, c);
            else if constexpr (std::is_same_v<T, C::SetArtMode>) run_set_art_mode(env, c);
            else if constexpr (std::is_same_v<T, C::ReadArtModeSettings>) run_read_art_mode_settings(env, c);
            else if constexpr (std::is_same_v<T, C::ApplyArtModeSetting>) run_apply_art_mode_setting(env, c);
            else if constexpr (std::is_same_v<T, C::RescanLibrary>) run_rescan_library(worker, c);
            else if constexpr (std::is_same_v<T, C::CreateCollection>) run_create_collection(worker, c);
            else if constexpr (std::is_same_v<T, C::RenameCollection>) run_rename_collection(worker, c);
            else if constexpr (std::is_same_v<T, C::DeleteCollection>) run_delete_collection(worker, c);
            else if constexpr (std::is_same_v<T, C::SetCollectionRotation>) run_set_collection_rotation(worker, c);
            else if constexpr (std::is_same_v<T, C::ImportFiles>) run_import_files(worker, c);
            else if constexpr (std::is_same_v<T, C::ImportFolder>) run_import_folder(worker, c);
            else if constexpr (std::is_same_v<T, C::ImportDropped>) run_import_dropped(worker, c);
            else if constexpr (std::is_same_v<T, C::RemoveImages>) run_remove_images(worker, c);
            else if constexpr (std::is_same_v<T, C::MoveImages>) run_move_images(worker, c);
            else if constexpr (std::is_same_v<T, C::ImportPreviousFolder>) run_import_previous_folder(worker, c);
            else if constexpr (std::is_same_v<T, C::UploadImages>) run_upload_images(env, c);
            else if constexpr (std::is_same_v<T, C::MirrorCollections>) run_mirror_collections(env, c);
            else if constexpr (std::is_same_v<T, C::RefreshTvArtwork>) run_refresh_tv_artwork(env, c);
            else if constexpr (std::is_same_v<T, C::DisplayArtwork>) run_display_artwork(env, c);
            else if constexpr (std::is_same_v<T, C::DeleteTvArtwork>) run_delete_tv_artwork(env, c);
            else if constexpr (std::is_same_v<T, C::DeleteDuplicates>) run_delete_duplicates(env, c);
            else if constexpr (std::is_same_v<T, C::RemoveMattes>) run_remove_mattes(env, c);
            else if constexpr (std::is_same_v<T, C::SaveSettings>) run_save_settings(worker, c);
            else if constexpr (std::is_same_v<T, C::RunRotationNow>) run_rotation(env, true);
            else static_assert(!sizeof(T), "every command has a body");
        },
        command.value);
}

}  // namespace easelry::worker
