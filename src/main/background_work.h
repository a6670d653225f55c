#pragma once

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

class QThreadPool;

// The two ways the shell's work comes back to the UI thread's event loop, both through
// one gate: the worker's events and the slow local work of the handlers.
namespace easelry::shell {

// Carries closures from any thread into the UI event loop while the window exists.
// Shut-down closes it before the window goes, so nothing is posted to a dead object
// and nothing reaches a handler from then on.
class EventGate {
public:
    explicit EventGate(QObject* receiver) : receiver_(receiver) {}

    void post(std::function<void()> f);
    void close();

private:
    std::mutex mutex_;
    QObject* receiver_;
};

// The handlers' slow local work (the duplicate plan, the mirror preview) on the shell's
// one pool, its answer back through the gate.
class BackgroundWork {
public:
    explicit BackgroundWork(std::shared_ptr<EventGate> gate);
    // A pool still at work is left to the end of the process instead of being waited for.
    ~BackgroundWork();
    BackgroundWork(const BackgroundWork&) = delete;
    BackgroundWork& operator=(const BackgroundWork&) = delete;

    // Runs `work` on a pool thread; the closure it returns runs on the UI thread, unless
    // the gate has closed by then.
    void start(std::function<std::function<void()>()> work);
    // Waits at most `limit` for the work started so far; false: some is still running.
    bool wait_for(std::chrono::milliseconds limit);

private:
    std::shared_ptr<EventGate> gate_;
    std::unique_ptr<QThreadPool> pool_;
};

}  // namespace easelry::shell
