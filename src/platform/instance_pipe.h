#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

// One running instance per user. The first instance owns a pipe (Windows: a named
// pipe whose name comes from the user's SID and whose DACL admits only that user;
// elsewhere: a Unix domain socket in a folder of the user's own, mode 0700) and serves
// it until shut-down begins; a later launch connects, writes "activate" and ends.
// Every connection of the user is a request to show the window. An instance that is
// shutting down stops answering first but keeps its claim until it has ended, so a
// launch in those seconds waits for it and then starts as the first instance.
namespace easelry::platform {

inline constexpr std::string_view kActivateMessage = "activate";

// The served end. Move-only; closed with the object.
class InstancePipe {
public:
    InstancePipe() = default;
    InstancePipe(InstancePipe&& other) noexcept;
    InstancePipe& operator=(InstancePipe&& other) noexcept;
    InstancePipe(const InstancePipe&) = delete;
    InstancePipe& operator=(const InstancePipe&) = delete;
    ~InstancePipe();

    // Shut-down's first step for a pipe not (yet) served: later launches find the name
    // claimed but nobody answering (Ending) until the object is gone. On Windows the
    // pipe itself goes, so a later launch starts at once.
    void stop_answering();

private:
    friend struct InstancePipeAccess;
    friend class PipeServer;
    InstancePipe(std::intptr_t handle, std::intptr_t extra) : handle_(handle), extra_(extra) {}
    void close();

    std::intptr_t handle_ = -1;  // the pipe (HANDLE) or the listening socket
    std::intptr_t extra_ = -1;   // the wait event (HANDLE) or the lock file held while serving
};

struct InstancePipeStart {
    // False when another instance of this user owns the pipe: activate it and end.
    bool go_on = true;
    // With go_on: the pipe to serve, or none (the program then runs without listening).
    std::optional<InstancePipe> pipe;
    // Why there is no pipe when that is worth a log line (the name is held by
    // someone else, the folder is not the user's own); empty otherwise.
    std::string problem;
};

// The name of this user's pipe: "\\.\pipe\easelry-{sid in lower case}" on Windows,
// the socket's path elsewhere ($XDG_RUNTIME_DIR/easelry/instance, or
// /tmp/easelry-{uid}/instance without it).
std::string instance_pipe_name();

InstancePipeStart create_instance_pipe(const std::string& name = instance_pipe_name());

enum class Activation {
    Delivered,     // the running instance got the message
    NotDelivered,  // it is busy with another launch or has just ended: nothing to do
    Ending,        // the name is claimed but nobody answers: the owner is shutting down
    Foreign,       // the name belongs to another user: not our instance
};

// How long a launch waits for an instance that is shutting down: longer than
// shut-down's own bounded wait for the worker.
inline constexpr std::chrono::milliseconds kEndingInstanceWait{15000};

// Lets the running instance take the foreground, then connects and writes "activate"
// once; no waiting, no retry.
Activation activate_running_instance(const std::string& name = instance_pipe_name());

// Waits for one client (at most `wait`), reads at most 32 bytes (for at most
// `read_wait`), disconnects it, logs "A second launch asked for the window" and calls
// `on_activate`. A client of another user is dropped without either. Returns false when
// no client came in time or the pipe failed.
bool serve_one_client(InstancePipe& pipe, const std::function<void()>& on_activate,
                      std::chrono::milliseconds wait = std::chrono::milliseconds::max(),
                      std::chrono::milliseconds read_wait = std::chrono::seconds(2));

// Start-up's first step: creates the pipe or, when another instance of this user owns
// it, activates that one (go_on false: end now). An owner that is shutting down is
// waited for (at most `ending_wait`) and the pipe is then taken as the first instance.
// A name held by another user is not taken for a running instance: start-up goes on
// without a pipe and logs `problem`.
InstancePipeStart claim_single_instance(const std::string& name = instance_pipe_name(),
                                        std::chrono::milliseconds ending_wait = kEndingInstanceWait);

// Serves the pipe on a thread of its own (serve_one_client over and over) until
// stop(). A failing pipe ends the serving (logged); later launches then start
// instances of their own. Not for use by two threads at once.
class PipeServer {
public:
    PipeServer(InstancePipe pipe, std::function<void()> on_activate);
    PipeServer(const PipeServer&) = delete;
    PipeServer& operator=(const PipeServer&) = delete;
    // Stops, then gives up the claim.
    ~PipeServer();

    // Stops answering (InstancePipe::stop_answering): once it returns, no launch
    // reaches `on_activate`.
    void stop();

private:
    struct Serving;
    enum class Step { Again, Stopped, Failed };
    // Runs `serve_once` on `thread` until it stops or fails (logged); false when no
    // thread could be started (logged).
    static bool start_thread(std::thread& thread, std::function<Step()> serve_once);
    std::unique_ptr<Serving> serving_;
};

}  // namespace easelry::platform
