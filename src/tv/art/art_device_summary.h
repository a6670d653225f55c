#pragma once

#include <string>
#include <vector>

#include "tv/art/art_session.h"
#include "tv/device/rest_device_info.h"

// What the window shows about a connected television: the REST description merged
// with the Art channel's own device information, the Art API version and Art Mode.
namespace easelry::tv {

struct DeviceSummary {
    RestDeviceInfo info;
    std::string api_version;            // or "Unknown"
    std::string artmode_state;          // as the television reports it, or "Unknown"
    std::vector<std::string> warnings;  // one per step that failed, in step order
    // Whether the Art channel answered any of its requests (a refusal counts).
    bool art_answered = false;
    std::string first_art_error;  // the error of the first Art request that failed
};

// Never fails as a whole; also stores the API version in `session.api_version`. After
// the first Art request that times out the remaining ones are skipped (with warnings).
DeviceSummary read_device_info(ArtSession& session);

}  // namespace easelry::tv
