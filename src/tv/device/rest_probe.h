#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>

#include "common/result.h"
#include "tv/device/rest_device_info.h"

// The device REST probe: one "GET /api/v2/" over plain TCP, reduced to RestDeviceInfo.
namespace easelry::tv {

inline constexpr std::uint16_t kRestPort = 8001;

// The time-outs each caller of rest_probe uses.
struct RestProbeTimeouts {
    std::chrono::milliseconds connect;
    std::chrono::milliseconds io;  // each read and each write
};
inline constexpr RestProbeTimeouts kCandidateProbeTimeouts{std::chrono::milliseconds(1500),
                                                           std::chrono::milliseconds(1500)};
inline constexpr RestProbeTimeouts kSubnetScanProbeTimeouts{std::chrono::milliseconds(650),
                                                            std::chrono::milliseconds(650)};
inline constexpr RestProbeTimeouts kDeviceSummaryProbeTimeouts{std::chrono::milliseconds(4000),
                                                               std::chrono::milliseconds(5000)};

// Checks the address strictly before any socket is made, reads the whole answer
// (at most kMaxHttpAnswerBytes) and parses it. `port` is the television's REST port;
// only tests point it elsewhere.
Result<RestDeviceInfo> rest_probe(std::string_view address, std::chrono::milliseconds connect_timeout,
                                  std::chrono::milliseconds io_timeout, std::uint16_t port = kRestPort);

// The whole answer of "GET /api/v2/" (header included) reduced to RestDeviceInfo.
Result<RestDeviceInfo> device_info_from_answer(std::string_view answer);

inline Result<RestDeviceInfo> rest_probe(std::string_view address, RestProbeTimeouts timeouts,
                                         std::uint16_t port = kRestPort) {
    return rest_probe(address, timeouts.connect, timeouts.io, port);
}

}  // namespace easelry::tv
