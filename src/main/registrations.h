#pragma once

#include "main/handlers/handler_env.h"
#include "main/window/window_facade.h"

// Gives every window callback its handler, once, before the window is shown. Each
// handler runs guarded: a broken invariant is reported and the program goes on.
namespace easelry::shell {

void register_window_callbacks(WindowFacade& window, const HandlerEnv& env);

}  // namespace easelry::shell
