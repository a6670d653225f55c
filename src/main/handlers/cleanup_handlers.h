#pragma once

#include "main/handlers/handler_env.h"
#include "main/window/window_facade.h"

// The TV Art page's maintenance menu: duplicate cleanup and matte removal.
namespace easelry::shell {

void handle_delete_duplicates(WindowFacade& window, const HandlerEnv& env);
void handle_remove_mattes(WindowFacade& window, const HandlerEnv& env);

}  // namespace easelry::shell
