/*
 * Answers mDNS and SSDP datagrams on one background thread that runs the io_context. start binds
 * one socket per protocol on the television's address, reading back the bound port so a requested
 * port of 0 becomes the port the system chose. With join_groups it also binds a second socket per
 * protocol to that port on every address and joins the multicast group. It then installs each
 * protocol's Answerer, which hands the datagram to the FakeTv and turns its answer into Replies,
 * and arms the receives. stop closes the sockets on the io thread, joins it and zeroes the ports.
 */
#include "fake_tv/discovery_responder.h"

#include <array>
#include <cerrno>
#include <functional>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/multicast.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/post.hpp>

#include "fake_tv/fake_tv.h"

namespace easelry::fake_tv {

namespace asio = boost::asio;
using udp = asio::ip::udp;

namespace {

const auto kMdnsGroup = asio::ip::make_address_v4("224.0.0.251");
const auto kSsdpGroup = asio::ip::make_address_v4("239.255.255.250");

// The DNS response bit: on the group a set hears the others' answers too.
bool is_dns_response(std::string_view datagram) {
    // Byte 2 is the high byte of the DNS flags, and 0x80 there is the QR bit; a datagram needs at
    // least three bytes to be judged, so shorter ones are passed on as queries.
    return datagram.size() > 2 && (static_cast<unsigned char>(datagram[2]) & 0x80) != 0;
}

}  // namespace

// Members are built in declaration order, so io exists before mdns and ssdp hand it to their
// sockets; tv is only referenced, so the FakeTv must outlive the responder.
struct DiscoveryResponder::Impl {
    explicit Impl(FakeTv& t) : tv(t), mdns(io), ssdp(io) {}

    struct Reply {
        std::string bytes;
        bool to_group = false;  // else to the sender
    };
    using Answerer = std::function<std::vector<Reply>(std::string_view, const std::string& peer, bool from_group)>;

    // sender and buffer are written by a pending async_receive_from, so a Listener must stay where
    // it is while a receive is armed; it lives inside a Service inside Impl for that reason.
    struct Listener {
        explicit Listener(asio::io_context& io) : socket(io) {}
        udp::socket socket;
        udp::endpoint sender;
        std::array<char, 9000> buffer{};
    };

    // One protocol: the socket on the television's address, from which every answer
    // leaves, and with join_groups the one on the port of every address, in the group.
    struct Service {
        explicit Service(asio::io_context& io) : own(io), group(io) {}
        Listener own;
        Listener group;
        udp::endpoint group_endpoint;
        // The bound port of own, which the group socket also binds and group answers go to; zero
        // until open succeeds and again after stop.
        std::uint16_t port = 0;
        Answerer answer;
    };

    FakeTv& tv;
    asio::io_context io;
    Service mdns;
    Service ssdp;
    std::thread thread;

    // reuse_address lets the group socket bind the same port later on the any-address. On failure
    // the error names the protocol, address and port, and s.port stays 0.
    static Status open(Service& s, const asio::ip::address_v4& ip, std::uint16_t port, std::string_view what) {
        boost::system::error_code ec;
        udp::endpoint endpoint(ip, port);
        s.own.socket.open(udp::v4(), ec);
        if (!ec) s.own.socket.set_option(udp::socket::reuse_address(true), ec);
        if (!ec) s.own.socket.bind(endpoint, ec);
        if (ec) return Error(fmt::format("fake {} {}:{}: {}", what, ip.to_string(), port, ec.message()));
        s.port = s.own.socket.local_endpoint().port();
        return success();
    }

    // Needs open first, since it binds the group socket to s.port. Joining with ip as the
    // interface makes only that interface's traffic for the group reach the socket.
    static Status join(Service& s, const asio::ip::address_v4& ip, const asio::ip::address_v4& group,
                       std::string_view what) {
        boost::system::error_code ec;
        s.group.socket.open(udp::v4(), ec);
        if (!ec) s.group.socket.set_option(udp::socket::reuse_address(true), ec);
        if (!ec) s.group.socket.bind(udp::endpoint(asio::ip::address_v4::any(), s.port), ec);
#ifdef IP_MULTICAST_ALL
        // Only the group joined here, and only as it arrives on this interface: never
        // what other programs joined on the machine's other interfaces.
        int off = 0;
        if (!ec && setsockopt(s.group.socket.native_handle(), IPPROTO_IP, IP_MULTICAST_ALL, &off, sizeof off) != 0)
            ec.assign(errno, boost::system::system_category());
#endif
        if (!ec) s.group.socket.set_option(asio::ip::multicast::join_group(group, ip), ec);
        // Answers to the group leave through the television's interface alone.
        if (!ec) s.own.socket.set_option(asio::ip::multicast::outbound_interface(ip), ec);
        if (ec)
            return Error(
                fmt::format("fake {} joining {} on {}: {}", what, group.to_string(), ip.to_string(), ec.message()));
        // Replies with to_group come only from datagrams on the group socket, so this endpoint is
        // always set before one can be sent.
        s.group_endpoint = udp::endpoint(group, s.port);
        return success();
    }

    // Each completion answers and then re-arms, so a listener has one receive pending until its
    // socket closes. operation_aborted ends the chain, and other errors skip the answer but still
    // re-arm.
    void receive(Service& s, Listener& l) {
        l.socket.async_receive_from(asio::buffer(l.buffer), l.sender,
                                    [this, &s, &l](const boost::system::error_code& ec, std::size_t n) {
                                        if (ec == asio::error::operation_aborted) return;
                                        if (!ec) {
                                            std::string peer =
                                                fmt::format("{}:{}", l.sender.address().to_string(), l.sender.port());
                                            for (const auto& reply :
                                                 s.answer(std::string_view(l.buffer.data(), n), peer, &l == &s.group)) {
                                                boost::system::error_code ignored;
                                                // Every reply leaves from own, so its source is the
                                                // television's address and port even when the query
                                                // came in on the group socket; send errors are
                                                // dropped.
                                                s.own.socket.send_to(asio::buffer(reply.bytes),
                                                                     reply.to_group ? s.group_endpoint : l.sender, 0,
                                                                     ignored);
                                            }
                                        }
                                        receive(s, l);
                                    });
    }

    void listen(Service& s) {
        receive(s, s.own);
        // The group socket is open only when join ran, so without join_groups just the own socket
        // listens.
        if (s.group.socket.is_open()) receive(s, s.group);
    }
};

DiscoveryResponder::DiscoveryResponder(FakeTv& tv) : impl_(std::make_unique<Impl>(tv)) {}

// stop joins the io thread here, before Impl and its sockets are destroyed under running handlers.
DiscoveryResponder::~DiscoveryResponder() { stop(); }

// Steps run in order and the first failure returns before the thread starts, so no handler ever
// runs for a half-set-up responder.
Status DiscoveryResponder::start(const std::string& address, std::uint16_t mdns_port, std::uint16_t ssdp_port,
                                 bool join_groups) {
    boost::system::error_code ec;
    auto ip = asio::ip::make_address_v4(address, ec);
    if (ec) return Error(fmt::format("fake discovery address {}: {}", address, ec.message()));
    if (auto s = Impl::open(impl_->mdns, ip, mdns_port, "mDNS"); !s) return s;
    if (auto s = Impl::open(impl_->ssdp, ip, ssdp_port, "SSDP"); !s) return s;
    if (join_groups) {
        if (auto s = Impl::join(impl_->mdns, ip, kMdnsGroup, "mDNS"); !s) return s;
        if (auto s = Impl::join(impl_->ssdp, ip, kSsdpGroup, "SSDP"); !s) return s;
    }
    FakeTv& tv = impl_->tv;
    impl_->mdns.answer = [&tv](std::string_view query, const std::string& peer, bool from_group) {
        std::vector<Impl::Reply> out;
        // On the group, an answer with the unicast bit goes back to the sender and any other
        // answer goes to the group. A query on the own socket always gets its answer sent to the
        // sender.
        if (from_group && is_dns_response(query)) return out;
        if (auto a = tv.mdns_answer(query, peer)) out.push_back({std::move(a->bytes), from_group && !a->unicast});
        return out;
    };
    // SSDP ignores from_group: every answer, M-SEARCH from the group included, goes back to the
    // sender.
    impl_->ssdp.answer = [&tv](std::string_view request, const std::string& peer, bool) {
        std::vector<Impl::Reply> out;
        for (auto& answer : tv.ssdp_answers(request, peer)) out.push_back({std::move(answer)});
        return out;
    };
    impl_->listen(impl_->mdns);
    impl_->listen(impl_->ssdp);
    // The thread starts last, so both answerers and all receives are in place before any handler
    // can run.
    impl_->thread = std::thread([this] { impl_->io.run(); });
    return success();
}

// An unstarted or already stopped responder has no joinable thread, so a second call does nothing.
// Closing on the io thread keeps all socket use on that thread, and io.stop ends run so the join
// returns.
void DiscoveryResponder::stop() {
    if (!impl_->thread.joinable()) return;
    asio::post(impl_->io, [this] {
        boost::system::error_code ignored;
        for (Impl::Service* s : {&impl_->mdns, &impl_->ssdp}) {
            s->own.socket.close(ignored);
            s->group.socket.close(ignored);
        }
        impl_->io.stop();
    });
    impl_->thread.join();
    // Zeroed so the port accessors report 0 once stopped.
    impl_->mdns.port = impl_->ssdp.port = 0;
}

std::uint16_t DiscoveryResponder::mdns_port() const { return impl_->mdns.port; }
std::uint16_t DiscoveryResponder::ssdp_port() const { return impl_->ssdp.port; }

}  // namespace easelry::fake_tv
