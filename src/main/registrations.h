#pragma once

#include <QObject>

#include "main/handlers/handler_env.h"
#include "main/window/window_facade.h"

// Connects every window signal to its handler, once, before the window is shown. The
// connections last as long as `context`: deleting it (shut-down does) disconnects them
// all, so no handler runs after. Each handler runs guarded: a broken invariant is
// reported and the program goes on.
namespace easelry::shell {

void register_window_callbacks(WindowFacade& window, const HandlerEnv& env, QObject& context);

}  // namespace easelry::shell
