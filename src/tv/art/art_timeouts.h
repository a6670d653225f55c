#pragma once

#include <chrono>
#include <cstdint>

// Every wait of the Art channel in one place, so tests can shorten them.
namespace easelry::tv {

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
};

}  // namespace easelry::tv
