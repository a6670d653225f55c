#pragma once

#include "main/handlers/handler_env.h"
#include "main/window/window_facade.h"
#include "tv/device/discovered_tv.h"

// The TV page: find, pick and connect to a television, Art Mode and its settings.
namespace easelry::shell {

TvListItem build_tv_rows(const tv::DiscoveredTv& tv);

void handle_find_tv(WindowFacade& window, const HandlerEnv& env);
void handle_connect_tv(WindowFacade& window, const HandlerEnv& env);
void handle_use_discovered_tv(WindowFacade& window, const HandlerEnv& env, int row);
void handle_set_art_mode(WindowFacade& window, const HandlerEnv& env, bool on);
void handle_read_art_settings(WindowFacade& window, const HandlerEnv& env);
void handle_apply_art_setting(WindowFacade& window, const HandlerEnv& env, const QString& key, const QString& value);

}  // namespace easelry::shell
