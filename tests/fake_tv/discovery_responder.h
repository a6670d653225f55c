#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "common/result.h"

// The fake television's answers to discovery: mDNS and SSDP queries sent to its
// loopback address as unicast UDP. Answers go back to the sender from the port the
// query arrived on, as a television's would.
namespace easelry::fake_tv {

class FakeTv;

class DiscoveryResponder {
public:
    explicit DiscoveryResponder(FakeTv& tv);
    ~DiscoveryResponder();
    DiscoveryResponder(const DiscoveryResponder&) = delete;
    DiscoveryResponder& operator=(const DiscoveryResponder&) = delete;

    Status start(const std::string& address, std::uint16_t mdns_port, std::uint16_t ssdp_port);
    void stop();
    std::uint16_t mdns_port() const;
    std::uint16_t ssdp_port() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace easelry::fake_tv
