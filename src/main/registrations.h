#pragma once

#include <QMetaMethod>
#include <QObject>

#include <string>
#include <vector>

#include "main/handlers/handler_env.h"
#include "main/window/window_facade.h"

// Connects every window signal to its handler, once, before the window is shown. The
// connections last as long as `context`: deleting it (shut-down does) disconnects them
// all, so no handler runs after. Each handler runs guarded: a broken invariant is
// reported and the program goes on.
namespace easelry::shell {

// Answers the window's signals that were left without a handler (a signal added to the
// facade whose line here is missing); none when every one has its handler.
std::vector<std::string> register_window_callbacks(WindowFacade& window, const HandlerEnv& env, QObject& context);

// The signals of `object`'s own class that notify no property: what it asks of the shell.
std::vector<QMetaMethod> asks_of(const QObject& object);

}  // namespace easelry::shell
