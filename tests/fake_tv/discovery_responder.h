#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "common/result.h"

// The fake television's answers to discovery. It always answers mDNS and SSDP queries
// sent to its loopback address as unicast UDP, from the port the query arrived on. With
// `join_groups` it also does what a set does on a network: it joins 224.0.0.251 and
// 239.255.255.250 on the interface of its address and answers the queries sent there,
// from its own address and port: an mDNS query that asks for a unicast answer, and every
// M-SEARCH, to the sender, any other mDNS query to the group.
namespace easelry::fake_tv {

class FakeTv;

class DiscoveryResponder {
public:
    explicit DiscoveryResponder(FakeTv& tv);
    ~DiscoveryResponder();
    DiscoveryResponder(const DiscoveryResponder&) = delete;
    DiscoveryResponder& operator=(const DiscoveryResponder&) = delete;

    Status start(const std::string& address, std::uint16_t mdns_port, std::uint16_t ssdp_port, bool join_groups);
    void stop();
    std::uint16_t mdns_port() const;
    std::uint16_t ssdp_port() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace easelry::fake_tv
