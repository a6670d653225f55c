#pragma once

#include <initializer_list>

#include "tv/discovery/discovery_options.h"

// Discovery options that reach only the given loopback addresses, with short
// windows so no test waits for long, yet with room for a loaded machine.
namespace easelry::tv::testing {

inline Ipv4Address ip(const char* text) { return *parse_ipv4(text); }

inline DiscoveryOptions loopback_discovery(std::initializer_list<const char*> tvs,
                                           std::initializer_list<const char*> scan = {}) {
    using namespace std::chrono_literals;
    DiscoveryOptions o;
    o.targets.bind_address = ip("127.0.0.1");
    o.targets.mdns_destinations.clear();
    o.targets.ssdp_destinations.clear();
    for (const char* tv : tvs) {
        o.targets.mdns_destinations.push_back({ip(tv), 5353});
        o.targets.ssdp_destinations.push_back({ip(tv), 1900});
    }
    o.targets.mdns_listener.reset();  // the shared port-5353 listener would hear the real network
    o.targets.scan_hosts.emplace();
    for (const char* host : scan) o.targets.scan_hosts->push_back(ip(host));
    o.targets.find_local_address = [](const std::optional<Ipv4Address>&) { return std::optional<Ipv4Address>(); };
    o.timeouts.mdns_listen = 1000ms;
    o.timeouts.mdns_bursts = {0ms, 150ms};
    o.timeouts.mdns_receive = 20ms;
    o.timeouts.ssdp_listen = 800ms;
    o.timeouts.ssdp_receive = 20ms;
    o.timeouts.scan_probe = {1000ms, 1000ms};
    o.timeouts.candidate_probe = {1000ms, 1000ms};
    return o;
}

// Every address a discovery with these options may send to.
inline bool only_loopback(const DiscoveryOptions& o) {
    bool ok = o.targets.bind_address.is_loopback() && !o.targets.mdns_listener && o.targets.scan_hosts;
    for (const auto& d : o.targets.mdns_destinations) ok = ok && d.address.is_loopback();
    for (const auto& d : o.targets.ssdp_destinations) ok = ok && d.address.is_loopback();
    if (o.targets.scan_hosts)
        for (const auto& h : *o.targets.scan_hosts) ok = ok && h.is_loopback();
    return ok;
}

}  // namespace easelry::tv::testing
