/*
 * POSIX form of set_socket_timeouts: it splits the milliseconds into a timeval and sets both
 * receive and send time-outs, ignoring failures.
 */
#include "tv/device/socket_timeouts.h"

#include <sys/socket.h>
#include <sys/time.h>

namespace easelry::tv {

void set_socket_timeouts(std::uintptr_t native_socket, std::chrono::milliseconds timeout) {
    const int fd = static_cast<int>(native_socket);
    timeval tv{};
    // For example, 1500 ms gives 1 second and 500000 microseconds.
    tv.tv_sec = static_cast<time_t>(timeout.count() / 1000);
    tv.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
    (void)::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    (void)::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

}  // namespace easelry::tv
