#pragma once

#include <chrono>
#include <cstdint>

namespace easelry::tv {

// Sets the operating system's receive and send time-outs of a socket (a file
// descriptor, or a SOCKET on Windows), as a second guard besides the caller's deadlines.
void set_socket_timeouts(std::uintptr_t native_socket, std::chrono::milliseconds timeout);

}  // namespace easelry::tv
