/*
 * Serves the fake television's HTTP endpoint on one background thread that runs an asio
 * io_context. The acceptor hands each connection to a read of the request header. The header's
 * first line becomes a RestRequest for FakeTv::rest_answer, and that answer is written before the
 * socket is closed. Every handler, and stop's cleanup, runs on that one thread, so the held set
 * needs no lock; a stalled answer parks its connection in held until stop closes it.
 */
#include "fake_tv/rest_server.h"

#include <set>
#include <thread>

#include <fmt/format.h>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>

#include "fake_tv/fake_tv.h"

namespace easelry::fake_tv {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {
// A request header larger than this is not from our client; the connection is dropped.
constexpr std::size_t kMaxRequestBytes = 16 * 1024;
}  // namespace

struct RestServer::Impl {
    explicit Impl(FakeTv& t) : tv(t), acceptor(io) {}

    struct Connection {
        // The streambuf's maximum size caps the header; when it fills before the blank line,
        // async_read_until fails and the connection is dropped.
        explicit Connection(asio::io_context& io) : socket(io), buffer(kMaxRequestBytes) {}
        tcp::socket socket;
        asio::streambuf buffer;
        std::string answer;
    };

    FakeTv& tv;
    asio::io_context io;
    tcp::acceptor acceptor;
    std::thread thread;
    std::set<std::shared_ptr<Connection>> held;  // stalled connections, closed on stop
    std::uint16_t bound_port = 0;

    void accept_next() {
        auto connection = std::make_shared<Connection>(io);
        // The handler's copy of the shared_ptr keeps the connection alive until a later handler,
        // or held, takes it over; when none does, the socket closes as it is destroyed.
        acceptor.async_accept(connection->socket, [this, connection](const boost::system::error_code& ec) {
            if (ec == asio::error::operation_aborted || !acceptor.is_open()) return;  // stopped
            if (!ec) read_request(connection);
            // Re-armed after any error other than abort, so one failed accept does not end
            // serving.
            accept_next();
        });
    }

    void read_request(const std::shared_ptr<Connection>& c) {
        asio::async_read_until(c->socket, c->buffer, "\r\n\r\n",
                               [this, c](const boost::system::error_code& ec, std::size_t) {
                                   if (ec) return;
                                   answer(c);
                               });
    }

    void answer(const std::shared_ptr<Connection>& c) {
        std::string head(asio::buffers_begin(c->buffer.data()), asio::buffers_end(c->buffer.data()));
        RestRequest request;
        auto line_end = head.find("\r\n");
        std::string first = head.substr(0, line_end);
        auto sp1 = first.find(' ');
        // From "GET /api/v2/ HTTP/1.1" this gives method "GET" and target "/api/v2/". With no
        // second space the target runs to the end of the line, and with no space at all it stays
        // empty.
        auto sp2 = first.find(' ', sp1 == std::string::npos ? sp1 : sp1 + 1);
        request.method = first.substr(0, sp1);
        if (sp1 != std::string::npos) request.target = first.substr(sp1 + 1, sp2 - sp1 - 1);
        boost::system::error_code ec;
        auto remote = c->socket.remote_endpoint(ec);
        request.peer = ec ? std::string("?") : fmt::format("{}:{}", remote.address().to_string(), remote.port());

        RestAnswer out = tv.rest_answer(request);
        if (out.stall) {
            held.insert(c);
            return;
        }
        // Kept in the connection so the buffer outlives the asynchronous write.
        c->answer = std::move(out.bytes);
        // The socket is shut down and closed whether or not the write succeeded: one answer per
        // connection.
        asio::async_write(c->socket, asio::buffer(c->answer), [c](const boost::system::error_code&, std::size_t) {
            boost::system::error_code ignored;
            c->socket.shutdown(tcp::socket::shutdown_both, ignored);
            c->socket.close(ignored);
        });
    }
};

RestServer::RestServer(FakeTv& tv) : impl_(std::make_unique<Impl>(tv)) {}

RestServer::~RestServer() { stop(); }

Status RestServer::start(const std::string& address, std::uint16_t port) {
    boost::system::error_code ec;
    auto ip = asio::ip::make_address_v4(address, ec);
    if (ec) return Error(fmt::format("fake REST address {}: {}", address, ec.message()));
    tcp::endpoint endpoint(ip, port);
    impl_->acceptor.open(endpoint.protocol(), ec);
    if (!ec) impl_->acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec) impl_->acceptor.bind(endpoint, ec);
    if (!ec) impl_->acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) return Error(fmt::format("fake REST {}:{}: {}", address, port, ec.message()));
    // Read back from the socket, so port 0 reports the port the system picked.
    impl_->bound_port = impl_->acceptor.local_endpoint().port();
    impl_->accept_next();
    impl_->thread = std::thread([this] { impl_->io.run(); });
    return success();
}

void RestServer::stop() {
    if (!impl_->thread.joinable()) return;
    // Posted so that the acceptor and held are closed on the io thread; io.stop then ends run, and
    // the join waits for that. After the join the thread is no longer joinable, so a second stop
    // returns at once.
    asio::post(impl_->io, [this] {
        boost::system::error_code ignored;
        impl_->acceptor.close(ignored);
        for (auto& c : impl_->held) c->socket.close(ignored);
        impl_->held.clear();
        impl_->io.stop();
    });
    impl_->thread.join();
    impl_->bound_port = 0;
}

std::uint16_t RestServer::port() const { return impl_->bound_port; }

}  // namespace easelry::fake_tv
