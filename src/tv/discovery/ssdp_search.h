#pragma once

#include <string>
#include <string_view>

#include "common/result.h"
#include "tv/discovery/discovery_options.h"

// The SSDP search: M-SEARCH for three targets; answers that mention Samsung
// become candidates.
namespace easelry::tv {

// The M-SEARCH datagram for one search target.
std::string ssdp_request(std::string_view search_target);

Result<CandidateSet> ssdp_search(const DiscoveryOptions& options);

}  // namespace easelry::tv
