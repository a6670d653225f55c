#pragma once

#include <QObject>

#include <functional>
#include <memory>

// The system's request that the program end (SIGTERM on POSIX, as a session's end or
// `kill` sends it) goes through the normal quit, so shut-down saves the window
// placement and waits for the worker as after Exit.
namespace easelry::shell::platform {

// Calls `quit` on the UI thread for each request, until the returned object is gone
// (then the default action is back). One watch at a time.
std::unique_ptr<QObject> watch_termination_requests(std::function<void()> quit);

}  // namespace easelry::shell::platform
