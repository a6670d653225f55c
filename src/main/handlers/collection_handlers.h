#pragma once

#include "main/handlers/handler_env.h"
#include "main/window/window_facade.h"

// The collections of the Collections page: rows, picking, create, rename, delete and
// the rotation switch.
namespace easelry::shell {

// Rebuilds the collection rows, the "Move to" list and the picked index from the
// caches, then the image list.
void build_collection_rows(WindowFacade& window, UiCaches& caches);

void handle_select_collection(WindowFacade& window, const HandlerEnv& env, int row);
void handle_create_collection(WindowFacade& window, const HandlerEnv& env);
void handle_rename_collection(WindowFacade& window, const HandlerEnv& env);
void handle_delete_collection(WindowFacade& window, const HandlerEnv& env);
void handle_set_collection_rotation(WindowFacade& window, const HandlerEnv& env, int row, bool included);

}  // namespace easelry::shell
