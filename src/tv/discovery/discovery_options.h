#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <vector>

#include "tv/device/ipv4.h"
#include "tv/device/rest_probe.h"

// Where discovery looks and how long it waits. The defaults are the real network's;
// tests point every target at fake televisions on 127.0.0.0/8.
namespace easelry::tv {

// IPv4 addresses without duplicates, in numeric order.
using CandidateSet = std::set<Ipv4Address>;

struct UdpTarget {
    Ipv4Address address;
    std::uint16_t port = 0;
};

struct DiscoveryTargets {
    // Local address of the sending sockets (ephemeral ports).
    Ipv4Address bind_address{{0, 0, 0, 0}};
    // Where each mDNS burst goes; answers count only from `mdns_answer_port`.
    std::vector<UdpTarget> mdns_destinations{{Ipv4Address{{224, 0, 0, 251}}, 5353}};
    std::uint16_t mdns_answer_port = 5353;
    // The shared mDNS listener (bound with address reuse and joined to `mdns_group`
    // on the default interface); none: the ephemeral socket alone.
    std::optional<UdpTarget> mdns_listener = UdpTarget{Ipv4Address{{0, 0, 0, 0}}, 5353};
    Ipv4Address mdns_group{{224, 0, 0, 251}};
    std::vector<UdpTarget> ssdp_destinations{{Ipv4Address{{239, 255, 255, 250}}, 1900}};
    std::uint16_t rest_port = kRestPort;
    // Any address routed through the default gateway: a UDP connect towards it (which
    // sends nothing) tells the local address when there is no saved address.
    Ipv4Address route_probe_address{{8, 8, 8, 8}};
    // The local address finder; empty: the system's route to the saved address or
    // to route_probe_address, port 9.
    std::function<std::optional<Ipv4Address>(const std::optional<Ipv4Address>& saved)> find_local_address;
    // Hosts to scan instead of the /24 networks of the saved and the local address.
    std::optional<std::vector<Ipv4Address>> scan_hosts;
    std::size_t scan_workers = 32;
};

struct DiscoveryTimeouts {
    using ms = std::chrono::milliseconds;
    std::chrono::milliseconds mdns_listen = ms(9000);
    std::vector<std::chrono::milliseconds> mdns_bursts{ms(0), ms(1000), ms(3000), ms(5000), ms(7000)};
    std::chrono::milliseconds mdns_receive = ms(100);
    std::chrono::milliseconds ssdp_listen = ms(5000);
    std::chrono::milliseconds ssdp_receive = ms(250);
    RestProbeTimeouts scan_probe = kSubnetScanProbeTimeouts;
    RestProbeTimeouts candidate_probe = kCandidateProbeTimeouts;
    // The clock the listening windows are measured with.
    std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
};

struct DiscoveryOptions {
    DiscoveryTargets targets;
    DiscoveryTimeouts timeouts;
};

inline constexpr std::size_t kDiscoveryReceiveBuffer = 8192;

}  // namespace easelry::tv
