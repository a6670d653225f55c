#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

// Every wait of the Art channel in one place, so tests can shorten them.
namespace easelry::tv {

// Set when the program is closing: every wait on the television then ends within
// kAbandonCheck, the transfer under way is dropped and the wait fails with
// kAbandonedText. Unset (or absent), waits run to their own limits.
using AbandonFlag = std::shared_ptr<const std::atomic<bool>>;
inline constexpr std::chrono::milliseconds kAbandonCheck{100};
inline constexpr std::string_view kAbandonedText = "abandoned: the program is closing";

inline bool abandoned(const AbandonFlag& flag) { return flag && flag->load(); }

// How long a wait that ends at `deadline` may block at once from `now`: what is left,
// and no more than kAbandonCheck while there is a flag to look at.
inline std::chrono::steady_clock::duration wait_slice(const AbandonFlag& flag,
                                                      std::chrono::steady_clock::time_point now,
                                                      std::chrono::steady_clock::time_point deadline) {
    const std::chrono::steady_clock::duration left = deadline - now;
    return flag ? std::min<std::chrono::steady_clock::duration>(left, kAbandonCheck) : left;
}

struct ArtTimeouts {
    std::chrono::milliseconds connect{5000};                 // TCP connect to the Art port
    std::chrono::milliseconds receive{35000};                // longest single read, also each handshake
    std::chrono::milliseconds send{10000};                   // one write
    std::chrono::milliseconds event_wait{35000};             // silence allowed while waiting for a channel event
    std::chrono::milliseconds connect_overall{60000};        // the whole wait for one channel event
    std::chrono::milliseconds request{35000};                // art_request's wait for its answer
    std::chrono::milliseconds display_check_interval{1000};  // pause before each current-artwork check
    std::chrono::milliseconds rest_connect{4000};            // REST probe of the device summary
    std::chrono::milliseconds rest_io{5000};
    AbandonFlag abandon;
    // No wait runs past this instant (a recovery's short budget); unset, each wait has
    // only its own limit above.
    std::optional<std::chrono::steady_clock::time_point> until;
};

}  // namespace easelry::tv
