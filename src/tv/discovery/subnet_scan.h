#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "tv/discovery/discovery_options.h"

// The bounded scan of the local /24 networks for REST descriptions that name Samsung.
namespace easelry::tv {

using Network24 = std::array<std::uint8_t, 3>;

// The /24 networks of the saved and the local address, each only when private.
std::set<Network24> scan_networks(const std::optional<Ipv4Address>& saved, const std::optional<Ipv4Address>& local);

// Hosts 1 to 254 of every network, networks in order.
std::vector<Ipv4Address> scan_hosts(const std::set<Network24>& networks);

// The local address the system would use towards the saved address (or the route
// probe address); nothing when it cannot be found.
std::optional<Ipv4Address> system_local_address(const std::optional<Ipv4Address>& saved,
                                                const DiscoveryTargets& targets);

// Never fails: probe errors only mean "not a candidate".
CandidateSet subnet_rest_scan(const std::optional<Ipv4Address>& saved, const DiscoveryOptions& options);

}  // namespace easelry::tv
