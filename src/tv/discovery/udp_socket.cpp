/*
 * Wraps a Boost.Asio UDP socket and its own io_context behind a private Impl, so callers see only
 * blocking calls that return Result or Status. Sockets come only from open, which opens,
 * optionally sets address reuse, and binds. Every OS failure becomes an Os-kind Error carrying the
 * error code's value. receive gets its time limit by starting an asynchronous receive and running
 * the private io_context for at most the timeout, then cancelling what is still pending.
 */
#include "tv/discovery/udp_socket.h"

#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/multicast.hpp>
#include <boost/asio/ip/udp.hpp>

namespace easelry::tv {

namespace asio = boost::asio;
using udp = asio::ip::udp;

namespace {
Error socket_error(const boost::system::error_code& ec) { return Error(ec.message(), ErrorKind::Os, ec.value()); }
asio::ip::address_v4 to_asio(const Ipv4Address& a) { return asio::ip::address_v4(a.value()); }
}  // namespace

// The socket is declared after io, so it is destroyed first while its context still exists.
struct UdpSocket::Impl {
    asio::io_context io;
    udp::socket socket{io};
};

UdpSocket::UdpSocket() : impl_(std::make_unique<Impl>()) {}
UdpSocket::UdpSocket(UdpSocket&&) noexcept = default;
UdpSocket& UdpSocket::operator=(UdpSocket&&) noexcept = default;
// A moved-from object has a null impl_, so its destructor does nothing.
UdpSocket::~UdpSocket() {
    if (impl_) {
        boost::system::error_code ignored;
        impl_->socket.close(ignored);
    }
}

Result<UdpSocket> UdpSocket::open(const Ipv4Address& bind_address, std::uint16_t port, bool reuse_address) {
    UdpSocket s;
    boost::system::error_code ec;
    s.impl_->socket.open(udp::v4(), ec);
    // Address reuse is set before bind, where it takes effect.
    if (!ec && reuse_address) s.impl_->socket.set_option(udp::socket::reuse_address(true), ec);
    if (!ec) s.impl_->socket.bind(udp::endpoint(to_asio(bind_address), port), ec);
    // A failure in open, set_option or bind ends up here; the half-made socket is closed by s's
    // destructor.
    if (ec) return socket_error(ec);
    return s;
}

Status UdpSocket::set_multicast_ttl(int ttl) {
    boost::system::error_code ec;
    impl_->socket.set_option(asio::ip::multicast::hops(ttl), ec);
    if (ec) return socket_error(ec);
    return success();
}

Status UdpSocket::join_group(const Ipv4Address& group, const Ipv4Address& interface_address) {
    boost::system::error_code ec;
    impl_->socket.set_option(asio::ip::multicast::join_group(to_asio(group), to_asio(interface_address)), ec);
    if (ec) return socket_error(ec);
    return success();
}

Status UdpSocket::send_to(std::string_view bytes, const Ipv4Address& address, std::uint16_t port) {
    boost::system::error_code ec;
    impl_->socket.send_to(asio::buffer(bytes.data(), bytes.size()), udp::endpoint(to_asio(address), port), 0, ec);
    if (ec) return socket_error(ec);
    return success();
}

Result<std::optional<Datagram>> UdpSocket::receive(std::chrono::milliseconds timeout, std::size_t max_bytes) {
    std::vector<char> buffer(max_bytes);
    udp::endpoint sender;
    // would_block stands for "the handler has not run yet".
    boost::system::error_code result = asio::error::would_block;
    std::size_t got = 0;
    impl_->socket.async_receive_from(asio::buffer(buffer), sender,
                                     [&](const boost::system::error_code& ec, std::size_t n) {
                                         result = ec;
                                         got = n;
                                     });
    // restart is needed because the previous run left the context stopped.
    impl_->io.restart();
    impl_->io.run_for(timeout);
    // A stopped context ran out of work, meaning the handler already ran within the timeout.
    if (!impl_->io.stopped()) {
        // The wait is over: cancel the receive and let its handler run.
        boost::system::error_code ignored;
        impl_->socket.cancel(ignored);
        impl_->io.restart();
        // Running to completion lets the cancelled handler write result and got before buffer and
        // sender go out of scope.
        impl_->io.run();
        // If a datagram arrived before the cancel, result is success and it is kept below.
        if (result == asio::error::operation_aborted) return std::optional<Datagram>{};
    }
    if (result == asio::error::would_block || result == asio::error::try_again) return std::optional<Datagram>{};
    if (result) return socket_error(result);
    Datagram d;
    // got is at most max_bytes; the rest of a longer datagram is lost.
    d.bytes.assign(buffer.data(), got);
    d.sender = Ipv4Address::from_value(sender.address().to_v4().to_uint());
    d.sender_port = sender.port();
    return std::optional<Datagram>(std::move(d));
}

Result<Ipv4Address> UdpSocket::local_address_towards(const Ipv4Address& address, std::uint16_t port) {
    boost::system::error_code ec;
    // Connecting a UDP socket only fixes the peer and the route; no packet is sent.
    impl_->socket.connect(udp::endpoint(to_asio(address), port), ec);
    if (ec) return socket_error(ec);
    auto local = impl_->socket.local_endpoint(ec);
    if (ec) return socket_error(ec);
    if (!local.address().is_v4()) return Error("local address is not IPv4");
    return Ipv4Address::from_value(local.address().to_v4().to_uint());
}

}  // namespace easelry::tv
