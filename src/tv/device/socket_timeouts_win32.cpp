/*
 * Windows form of set_socket_timeouts: Winsock takes each time-out as a DWORD of milliseconds; the
 * receive and send options are set and their failures ignored.
 */
#include "tv/device/socket_timeouts.h"

#include <winsock2.h>

namespace easelry::tv {

void set_socket_timeouts(std::uintptr_t native_socket, std::chrono::milliseconds timeout) {
    const auto socket = static_cast<SOCKET>(native_socket);
    auto ms = static_cast<DWORD>(timeout.count());
    (void)::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms);
    (void)::setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms);
}

}  // namespace easelry::tv
