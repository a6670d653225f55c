#pragma once

#include "data/settings.h"
#include "main/handlers/handler_env.h"
#include "main/window/window_facade.h"

// Settings, Automation, About and Activity pages.
namespace easelry::shell {

// The settings the window's fields describe, over the window's settings copy.
data::Settings settings_from_window(const WindowFacade& window, data::Settings base);

void handle_save_settings(WindowFacade& window, const HandlerEnv& env);
void handle_run_rotation_now(WindowFacade& window, const HandlerEnv& env);
void handle_open_download_page(WindowFacade& window, const HandlerEnv& env);
void handle_open_data_folder(const HandlerEnv& env);
void request_cancel_after_current_item(const HandlerEnv& env);

}  // namespace easelry::shell
