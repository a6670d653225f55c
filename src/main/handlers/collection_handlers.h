#pragma once

#include "main/handlers/handler_env.h"
#include "main/window/window_facade.h"

// The collections of the Collections page: picking, create, rename, delete and the
// rotation switch.
namespace easelry::shell {

void handle_select_collection(WindowFacade& window, const HandlerEnv& env, int row);
void handle_create_collection(WindowFacade& window, const HandlerEnv& env);
void handle_rename_collection(WindowFacade& window, const HandlerEnv& env);
void handle_delete_collection(WindowFacade& window, const HandlerEnv& env);
void handle_set_collection_rotation(WindowFacade& window, const HandlerEnv& env, int row, bool included);

}  // namespace easelry::shell
