#pragma once

#include "main/handlers/handler_env.h"
#include "main/window/window_facade.h"

// "Sync missing" and "Mirror folder" of the TV Art page.
namespace easelry::shell {

// The My Photos test of an artwork row.
bool is_my_photos_item(const TvArtworkItem& row);

void handle_sync_collections(WindowFacade& window, const HandlerEnv& env);
void handle_mirror_collections(WindowFacade& window, const HandlerEnv& env);

}  // namespace easelry::shell
