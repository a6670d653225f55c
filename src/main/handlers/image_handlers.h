#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "main/handlers/handler_env.h"
#include "main/window/window_facade.h"

// The image tiles of the Collections page: the list, the selection, uploads, moves,
// removals, imports, file drops and the offer to import the earlier artwork folder.
namespace easelry::shell {

std::vector<std::filesystem::path> collect_selected_images(const UiCaches& caches);

void handle_refresh_image_list(WindowFacade& window, const HandlerEnv& env);
void handle_set_image_selected(WindowFacade& window, const HandlerEnv& env, int row);
void handle_set_all_images_selected(WindowFacade& window, const HandlerEnv& env, bool selected);
void handle_upload_selected(WindowFacade& window, const HandlerEnv& env, bool show_last);
void handle_move_images(WindowFacade& window, const HandlerEnv& env);
void handle_remove_images(WindowFacade& window, const HandlerEnv& env);
void handle_add_images(WindowFacade& window, const HandlerEnv& env);
void handle_import_folder(WindowFacade& window, const HandlerEnv& env);
void handle_rescan_library(WindowFacade& window, const HandlerEnv& env);
void handle_file_drop(WindowFacade& window, const HandlerEnv& env, const std::vector<std::filesystem::path>& paths);

// Run once, 600 ms after start, when the settings name an earlier library folder;
// `import_started` when the settings record that its import started and did not finish.
void offer_legacy_import(WindowFacade& window, const HandlerEnv& env, const std::filesystem::path& library_path,
                         bool import_started);

}  // namespace easelry::shell
