#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <QString>
#include <QTimeZone>

#include "main/handlers/handler_env.h"
#include "main/window/window_facade.h"

// The image tiles of the Collections page: the list, the selection, uploads, moves,
// removals, imports, file drops and the offer to import the earlier artwork folder.
namespace easelry::shell {

void refresh_image_list(WindowFacade& window, UiCaches& caches);
// A stored RFC 3339 time as the window shows times: local "YYYY-MM-DD HH:MM" in
// `zone`; a text that is no such time is shown as it is.
QString shown_local_time(const QString& stored, const QTimeZone& zone = QTimeZone::systemTimeZone());
std::vector<std::filesystem::path> collect_selected_images(const UiCaches& caches);

void handle_refresh_image_list(WindowFacade& window, const HandlerEnv& env);
void handle_set_image_selected(WindowFacade& window, const HandlerEnv& env, int row);
void handle_set_all_images_selected(WindowFacade& window, const HandlerEnv& env, bool selected);
void handle_upload_selected(WindowFacade& window, const HandlerEnv& env, bool show_first);
void handle_move_images(WindowFacade& window, const HandlerEnv& env);
void handle_remove_images(WindowFacade& window, const HandlerEnv& env);
void handle_add_images(WindowFacade& window, const HandlerEnv& env);
void handle_import_folder(WindowFacade& window, const HandlerEnv& env);
void handle_rescan_library(WindowFacade& window, const HandlerEnv& env);
void handle_file_drop(WindowFacade& window, const HandlerEnv& env, const std::vector<std::filesystem::path>& paths);

// Run once, 600 ms after start, when the settings name an earlier library folder.
void offer_legacy_import(WindowFacade& window, const HandlerEnv& env, const std::filesystem::path& library_path,
                         bool collection_folder_exists);

}  // namespace easelry::shell
