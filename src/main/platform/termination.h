#pragma once

#include <QObject>

#include <functional>
#include <memory>

// The system's request that the program end (SIGTERM on POSIX, as a session's end or
// `kill` sends it) goes through the normal quit, so shut-down saves the window
// placement and waits for the worker as after Exit.
namespace easelry::shell::desktop {

// For each request calls `at_once` on a thread of the watch's own, at once even while
// the event loop is busy, and then `quit` on the UI thread; until the returned object
// is gone (then the default action is back). One watch at a time.
std::unique_ptr<QObject> watch_termination_requests(std::function<void()> at_once, std::function<void()> quit);

}  // namespace easelry::shell::desktop
