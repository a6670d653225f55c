#pragma once

#include <string_view>
#include <vector>

#include "common/result.h"
#include "tv/device/discovered_tv.h"
#include "tv/discovery/discovery_options.h"

// Television discovery: mDNS, SSDP and the subnet scan at once, merged into one
// candidate list with the saved address first; then one REST probe per candidate.
namespace easelry::tv {

// What the user is told when no search found anything and there is no saved address.
inline constexpr std::string_view kNoTvsAnsweredText = "No Samsung TVs answered mDNS. Enter the IP manually";

// Never fails; each search's failure is logged and it contributes nothing.
std::vector<Ipv4Address> discover_tvs(std::string_view saved_address, const DiscoveryOptions& options = {});

// One DiscoveredTv per candidate, in candidate order; the probes run in parallel.
std::vector<DiscoveredTv> probe_candidates(const std::vector<Ipv4Address>& candidates, std::string_view saved_address,
                                           const DiscoveryOptions& options = {});

DiscoveredTv probe_candidate(const Ipv4Address& address, bool is_saved, const DiscoveryOptions& options = {});

// The merged set in numeric order, the saved address exchanged with the first.
std::vector<Ipv4Address> order_candidates(const CandidateSet& candidates, const std::optional<Ipv4Address>& saved);

// discover_tvs, then probe_candidates; fails with kNoTvsAnsweredText when there is
// no candidate at all.
Result<std::vector<DiscoveredTv>> discover_and_probe(std::string_view saved_address,
                                                     const DiscoveryOptions& options = {});

}  // namespace easelry::tv
