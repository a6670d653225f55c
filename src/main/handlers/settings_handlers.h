#pragma once

#include <cstdint>
#include <optional>

#include "common/result.h"
#include "data/settings.h"
#include "main/handlers/handler_env.h"
#include "main/window/window_facade.h"

// Settings, Automation, About and Activity pages.
namespace easelry::shell {

// "H:MM" or "HH:MM" (blanks around it allowed, hours 0-23, minutes 00-59) as "HH:MM";
// nothing for any other text.
std::optional<QString> normalized_rotation_time(const QString& text);
// "Keep on TV" shows the stored count as it is (the page offers 1 to 100, but a larger
// stored number is the user's); 0 counts as 1, and a number beyond the field's range
// shows as its largest.
int shown_retention(std::uint32_t stored);
// The count a save stores: the field's, at least 1; a stored number the field could
// not hold stays while the field still shows it.
std::uint32_t stored_retention(int count, std::uint32_t stored);

// The settings the window's fields describe, over the window's settings copy; an
// input error when the rotation time is not a time of day.
Result<data::Settings> settings_from_window(const WindowFacade& window, data::Settings base);

// Both pages' saves store every field. The Automation page's save refuses a rotation
// time that is no time of day and marks the field; the Settings page's save keeps the
// stored time then, so a field it does not show never refuses it.
void handle_save_settings(WindowFacade& window, const HandlerEnv& env);
void handle_save_automation(WindowFacade& window, const HandlerEnv& env);
void handle_run_rotation_now(WindowFacade& window, const HandlerEnv& env);
void handle_open_download_page(WindowFacade& window, const HandlerEnv& env);
// Opens the folder whether or not the window still exists; a failure is shown in it
// when it does.
void handle_open_data_folder(WindowFacade* window, const HandlerEnv& env);
void request_cancel_after_current_item(const HandlerEnv& env);

}  // namespace easelry::shell
