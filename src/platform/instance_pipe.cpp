/*
 * Holds the code both platforms share: moving and closing the served pipe, the start-up loop that
 * claims the pipe or activates its owner, and the serving thread's loop. claim_single_instance
 * calls the platform's create_instance_pipe and activate_running_instance in turn. Each PipeServer
 * constructor hands start_thread a step that waits for and answers one client.
 */
#include "platform/instance_pipe.h"

#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "data/log.h"

namespace easelry::platform {

// The source is left at -1, so its destructor closes nothing.
InstancePipe::InstancePipe(InstancePipe&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)), extra_(std::exchange(other.extra_, -1)) {}

InstancePipe& InstancePipe::operator=(InstancePipe&& other) noexcept {
    // Without this check, close() would shut the very handles that are then taken back.
    if (this != &other) {
        close();
        handle_ = std::exchange(other.handle_, -1);
        extra_ = std::exchange(other.extra_, -1);
    }
    return *this;
}

InstancePipe::~InstancePipe() { close(); }

InstancePipeStart claim_single_instance(const std::string& name, std::chrono::milliseconds ending_wait) {
    const auto deadline = std::chrono::steady_clock::now() + ending_wait;
    for (;;) {
        InstancePipeStart start = create_instance_pipe(name);
        if (start.go_on) return start;
        const Activation activation = activate_running_instance(name);
        // The pipe's name is held by another user, so there is no instance of ours to activate:
        // start-up goes on without a pipe.
        if (activation == Activation::Foreign) {
            start.go_on = true;
            start.problem =
                fmt::format("The single-instance pipe {} belongs to another user; this instance runs without it", name);
            return start;
        }
        // Only an owner that is Ending is tried again, every 50 ms until the deadline; with the
        // default 15000 ms that is about 300 tries. Delivered, NotDelivered or a passed deadline
        // return go_on false.
        if (activation != Activation::Ending || std::chrono::steady_clock::now() >= deadline) return start;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

bool PipeServer::start_thread(std::thread& thread, std::function<Step()> serve_once) {
    try {
        thread = std::thread([serve_once = std::move(serve_once)] {
            // Stopped ends the thread without a log line, Failed leaves the loop for the error
            // line, and Again serves the next client.
            for (Step step = serve_once();; step = serve_once()) {
                if (step == Step::Stopped) return;
                if (step == Step::Failed) break;
            }
            log::error("The single-instance pipe stopped working; later launches start instances of their own");
        });
        return true;
    } catch (const std::system_error& e) {
        log::error(fmt::format("The single-instance pipe cannot be served: {}", e.what()));
        return false;
    }
}

}  // namespace easelry::platform
