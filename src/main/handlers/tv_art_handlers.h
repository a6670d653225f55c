#pragma once

#include <set>
#include <string>
#include <vector>

#include "main/handlers/handler_env.h"
#include "main/window/window_facade.h"
#include "tv/art/art_artwork_requests.h"

// The TV Art page: the artwork list and grid, selecting, showing and deleting.
namespace easelry::shell {

std::vector<TvArtworkItem> build_tv_artwork_rows(const std::vector<tv::TvArtwork>& artworks,
                                                 const std::set<std::string>& owned, const std::string& current);
// Regroups the artwork rows into grid rows of `artGridColumns` tiles (2 to 4).
void build_artwork_grid(WindowFacade& window);
// 2, 3 or 4 tiles per grid row for a page width.
int art_grid_columns_for(double width);

void handle_refresh_tv_art(WindowFacade& window, const HandlerEnv& env);
void handle_select_tv_artwork(WindowFacade& window, const HandlerEnv& env, int tile);
void handle_display_artwork(WindowFacade& window, const HandlerEnv& env);
void handle_delete_tv_artwork(WindowFacade& window, const HandlerEnv& env);
void handle_art_grid_width(WindowFacade& window, const HandlerEnv& env, double width);

}  // namespace easelry::shell
