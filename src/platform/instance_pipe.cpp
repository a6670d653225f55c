#include "platform/instance_pipe.h"

#include <fmt/format.h>

#include "data/log.h"

namespace easelry::shell::native {

InstancePipe::InstancePipe(InstancePipe&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)), extra_(std::exchange(other.extra_, -1)) {}

InstancePipe& InstancePipe::operator=(InstancePipe&& other) noexcept {
    if (this != &other) {
        close();
        handle_ = std::exchange(other.handle_, -1);
        extra_ = std::exchange(other.extra_, -1);
    }
    return *this;
}

InstancePipe::~InstancePipe() { close(); }

InstancePipeStart claim_single_instance(const std::string& name) {
    InstancePipeStart start = create_instance_pipe(name);
    if (start.go_on) return start;
    if (activate_running_instance(name) != Activation::Foreign) return start;
    start.go_on = true;
    start.problem =
        fmt::format("The single-instance pipe {} belongs to another user; this instance runs without it", name);
    return start;
}

void pipe_server_loop(InstancePipe pipe, const std::function<void()>& on_activate) {
    while (serve_one_client(pipe, on_activate)) {}
    log::error("The single-instance pipe stopped working; later launches start instances of their own");
}

}  // namespace easelry::shell::native
