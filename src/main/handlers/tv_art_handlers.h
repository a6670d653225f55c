#pragma once

#include "main/handlers/handler_env.h"
#include "main/window/window_facade.h"

// The TV Art page: refreshing the artwork, the grid's width, selecting, showing and
// deleting.
namespace easelry::shell {

// 2, 3 or 4 tiles per grid row for a page width.
int art_grid_columns_for(double width);

void handle_refresh_tv_art(WindowFacade& window, const HandlerEnv& env);
// As the Refresh button, but with no address to connect to it says nothing, and while
// the TV Art page's own job runs it asks for nothing: that job ends with a refresh.
void handle_refresh_tv_art_on_show(WindowFacade& window, const HandlerEnv& env);
void handle_select_tv_artwork(WindowFacade& window, const HandlerEnv& env, int tile);
void handle_display_artwork(WindowFacade& window, const HandlerEnv& env);
void handle_delete_tv_artwork(WindowFacade& window, const HandlerEnv& env);
void handle_art_grid_width(WindowFacade& window, const HandlerEnv& env, double width);

}  // namespace easelry::shell
