#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "tv/device/ipv4.h"

// A blocking IPv4 UDP socket for discovery whose receive waits at most a given time.
namespace easelry::tv {

struct Datagram {
    std::string bytes;
    Ipv4Address sender;
    std::uint16_t sender_port = 0;
};

class UdpSocket {
public:
    // Opens and binds; `reuse_address` lets several listeners share the port.
    static Result<UdpSocket> open(const Ipv4Address& bind_address, std::uint16_t port, bool reuse_address = false);

    UdpSocket(UdpSocket&&) noexcept;
    UdpSocket& operator=(UdpSocket&&) noexcept;
    ~UdpSocket();

    Status set_multicast_ttl(int ttl);
    Status join_group(const Ipv4Address& group, const Ipv4Address& interface_address);
    Status send_to(std::string_view bytes, const Ipv4Address& address, std::uint16_t port);
    // Nothing when `timeout` passes first. At most `max_bytes` of a datagram are kept.
    Result<std::optional<Datagram>> receive(std::chrono::milliseconds timeout, std::size_t max_bytes);
    // Selects a route to the address without sending anything and returns the local
    // address the system would send from.
    Result<Ipv4Address> local_address_towards(const Ipv4Address& address, std::uint16_t port);

private:
    UdpSocket();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace easelry::tv
