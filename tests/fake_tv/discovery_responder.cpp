#include "fake_tv/discovery_responder.h"

#include <array>
#include <functional>
#include <thread>

#include <fmt/format.h>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>

#include "fake_tv/fake_tv.h"

namespace easelry::fake_tv {

namespace asio = boost::asio;
using udp = asio::ip::udp;

struct DiscoveryResponder::Impl {
    explicit Impl(FakeTv& t) : tv(t), mdns(io), ssdp(io) {}

    // One UDP socket and the handler that turns a datagram into answers.
    struct Listener {
        explicit Listener(asio::io_context& io) : socket(io) {}
        udp::socket socket;
        udp::endpoint sender;
        std::array<char, 9000> buffer{};
        std::uint16_t port = 0;
    };

    FakeTv& tv;
    asio::io_context io;
    Listener mdns;
    Listener ssdp;
    std::thread thread;

    static Status open(Listener& l, const asio::ip::address_v4& ip, std::uint16_t port, std::string_view what) {
        boost::system::error_code ec;
        udp::endpoint endpoint(ip, port);
        l.socket.open(udp::v4(), ec);
        if (!ec) l.socket.set_option(udp::socket::reuse_address(true), ec);
        if (!ec) l.socket.bind(endpoint, ec);
        if (ec) return Error(fmt::format("fake {} {}:{}: {}", what, ip.to_string(), port, ec.message()));
        l.port = l.socket.local_endpoint().port();
        return success();
    }

    using Answerer = std::function<std::vector<std::string>(std::string_view, const std::string&)>;

    void receive(Listener& l, Answerer answer) {
        l.socket.async_receive_from(asio::buffer(l.buffer), l.sender,
                                    [this, &l, answer](const boost::system::error_code& ec, std::size_t n) {
                                        if (ec == asio::error::operation_aborted) return;
                                        if (!ec) {
                                            std::string peer =
                                                fmt::format("{}:{}", l.sender.address().to_string(), l.sender.port());
                                            for (const auto& datagram :
                                                 answer(std::string_view(l.buffer.data(), n), peer)) {
                                                boost::system::error_code ignored;
                                                l.socket.send_to(asio::buffer(datagram), l.sender, 0, ignored);
                                            }
                                        }
                                        receive(l, answer);
                                    });
    }
};

DiscoveryResponder::DiscoveryResponder(FakeTv& tv) : impl_(std::make_unique<Impl>(tv)) {}

DiscoveryResponder::~DiscoveryResponder() { stop(); }

Status DiscoveryResponder::start(const std::string& address, std::uint16_t mdns_port, std::uint16_t ssdp_port) {
    boost::system::error_code ec;
    auto ip = asio::ip::make_address_v4(address, ec);
    if (ec) return Error(fmt::format("fake discovery address {}: {}", address, ec.message()));
    if (auto s = Impl::open(impl_->mdns, ip, mdns_port, "mDNS"); !s) return s;
    if (auto s = Impl::open(impl_->ssdp, ip, ssdp_port, "SSDP"); !s) return s;
    FakeTv& tv = impl_->tv;
    impl_->receive(impl_->mdns, [&tv](std::string_view query, const std::string& peer) {
        std::vector<std::string> out;
        if (auto a = tv.mdns_answer(query, peer)) out.push_back(std::move(*a));
        return out;
    });
    impl_->receive(impl_->ssdp,
                   [&tv](std::string_view request, const std::string& peer) { return tv.ssdp_answers(request, peer); });
    impl_->thread = std::thread([this] { impl_->io.run(); });
    return success();
}

void DiscoveryResponder::stop() {
    if (!impl_->thread.joinable()) return;
    asio::post(impl_->io, [this] {
        boost::system::error_code ignored;
        impl_->mdns.socket.close(ignored);
        impl_->ssdp.socket.close(ignored);
        impl_->io.stop();
    });
    impl_->thread.join();
    impl_->mdns.port = impl_->ssdp.port = 0;
}

std::uint16_t DiscoveryResponder::mdns_port() const { return impl_->mdns.port; }
std::uint16_t DiscoveryResponder::ssdp_port() const { return impl_->ssdp.port; }

}  // namespace easelry::fake_tv
