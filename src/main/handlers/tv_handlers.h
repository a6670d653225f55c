#pragma once

#include <string>

#include "common/result.h"
#include "main/handlers/handler_env.h"
#include "main/window/window_facade.h"

// The TV page: find, pick and connect to a television, Art Mode and its settings.
namespace easelry::shell {

// The value to send for one of the four settings the page applies, or the input error
// that names the field. Brightness is sent without the blanks around it, within `range`.
Result<std::string> checked_art_setting(const QString& key, const QString& value,
                                        const BrightnessLimits& range = BrightnessLimits{});

void handle_find_tv(WindowFacade& window, const HandlerEnv& env);
void handle_connect_tv(WindowFacade& window, const HandlerEnv& env);
void handle_use_discovered_tv(WindowFacade& window, const HandlerEnv& env, int row);
void handle_set_art_mode(WindowFacade& window, const HandlerEnv& env, bool on);
void handle_read_art_settings(WindowFacade& window, const HandlerEnv& env);
void handle_apply_art_setting(WindowFacade& window, const HandlerEnv& env, const QString& key, const QString& value);

}  // namespace easelry::shell
