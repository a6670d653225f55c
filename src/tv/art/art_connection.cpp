/*
 * Wraps a Boost.Beast WebSocket over an OpenSSL stream over TCP in a private io_context that runs
 * only inside each call. Every operation is started asynchronously, then driven to completion or
 * deadline by State::run_until. open performs the TCP connect, the TLS handshake, certificate
 * hashing, the choice of target and the WebSocket handshake in that order, each within its own
 * limit. A timed-out operation is aborted by closing the socket and draining its handler. A plain
 * read time-out instead leaves the async_read pending in State, so the next read resumes it.
 */
#include "tv/art/art_connection.h"

#include <algorithm>
#include <array>
#include <optional>
#include <random>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <fmt/format.h>

#include "tv/art/art_tls.h"

namespace easelry::tv {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

// Generous for JSON and for binary frames that carry a JSON header with an image.
constexpr std::size_t kMaxMessageBytes = 64u * 1024u * 1024u;

// Gives "None" for a close without status, as ArtFrame documents; otherwise the numeric code, plus
// the reason text when there is one.
std::string describe_close(const websocket::close_reason& reason) {
    if (reason.code == websocket::close_code::none) return "None";
    if (reason.reason.empty()) return fmt::format("code {}", static_cast<unsigned>(reason.code));
    return fmt::format("code {}, reason {}", static_cast<unsigned>(reason.code),
                       std::string(reason.reason.data(), reason.reason.size()));
}

}  // namespace

struct ArtConnection::State {
    asio::io_context ioc;
    TlsConnector tls;
    websocket::stream<asio::ssl::stream<tcp::socket>> ws;
    ArtTimeouts timeouts;
    // SHA-256 of the peer certificate, set once in open after the TLS handshake.
    std::string cert;

    // This read state outlives a single read call: `buffer` keeps partial data, and read_in_flight
    // marks an async_read whose handler has not run yet.
    beast::flat_buffer buffer;
    bool read_in_flight = false;
    bool read_done = false;
    beast::error_code read_ec;

    // Declaration order matters here: ioc and tls are declared before ws, so both exist when ws is
    // built on them.
    State(TlsConnector connector, const ArtTimeouts& t) : tls(std::move(connector)), ws(ioc, *tls), timeouts(t) {}

    ~State() {
        // Drop without a closing handshake; let pending operations finish aborted.
        beast::error_code ignored;
        // Closing the socket makes pending handlers complete with an error. Running the context
        // for up to a second lets them run before the members they reference are destroyed.
        beast::get_lowest_layer(ws).close(ignored);
        ioc.restart();
        ioc.run_for(std::chrono::seconds(1));
    }

    bool abandoned() const { return tv::abandoned(timeouts.abandon); }

    // Runs the private io_context until `done` is set or the limit passes (or the
    // program closes: abandoned()).
    bool run_until(const bool& done, std::chrono::milliseconds limit) {
        auto deadline = Clock::now() + limit;
        // The session-wide `until` can only shorten this limit, never extend it.
        if (timeouts.until) deadline = std::min(deadline, *timeouts.until);
        ioc.restart();
        while (!done) {
            const auto now = Clock::now();
            if (now >= deadline || abandoned()) return false;
            // Runs at most one handler per slice, so the deadline and abandonment are rechecked
            // often.
            ioc.run_one_for(wait_slice(timeouts.abandon, now, deadline));
            // The context stops when it runs out of work. If `done` is still false, it is
            // restarted and polled again until the deadline instead of ending the wait early.
            if (ioc.stopped() && !done) {
                if (Clock::now() >= deadline || abandoned()) return false;
                ioc.restart();
            }
        }
        return true;
    }

    // A timed operation that did not finish: abort it and wait until its handler ran.
    void abort(const bool& done) {
        beast::error_code ignored;
        beast::get_lowest_layer(ws).close(ignored);
        ioc.restart();
        // Runs handlers with no time limit until this operation's handler has set `done`; it stops
        // early only if the context has nothing left to run.
        while (!done && ioc.run_one() > 0) {}
    }

    // Runs one handshake step, started by `start(on_done)`, within the receive limit.
    // The TLS and WebSocket steps fail with the same words.
    template <class Start>
    std::optional<Error> handshake(std::string_view label, Start&& start) {
        bool done = false;
        beast::error_code ec;
        // The handler captures locals by reference; on a time-out, abort() makes sure it has run
        // before this frame returns.
        start([&](const beast::error_code& e) {
            ec = e;
            done = true;
        });
        if (!run_until(done, timeouts.receive)) {
            abort(done);
            return Error(fmt::format("{} WebSocket handshake: timed out", label));
        }
        if (ec) return Error(fmt::format("{} WebSocket handshake: {}", label, ec.message()));
        return std::nullopt;
    }
};

ArtConnection::ArtConnection(std::unique_ptr<State> state) : s_(std::move(state)) {}
ArtConnection::~ArtConnection() = default;

const std::string& ArtConnection::cert_sha256() const { return s_->cert; }
const ArtTimeouts& ArtConnection::timeouts() const { return s_->timeouts; }
void ArtConnection::set_until(std::optional<std::chrono::steady_clock::time_point> until) {
    s_->timeouts.until = until;
}

Result<std::unique_ptr<ArtConnection>> ArtConnection::open(const std::string& address, std::uint16_t port,
                                                           std::string_view label, const ArtTimeouts& timeouts,
                                                           const TargetChooser& choose_target) {
    const std::string tcp_label = fmt::format("TCP port {}", port);
    beast::error_code ec;
    // Only a literal IPv4 address is accepted; host names are never resolved.
    const auto ip = asio::ip::make_address_v4(address, ec);
    if (ec) return Error("enter a valid IPv4 address");

    auto tls = make_tls_connector();
    if (!tls) return tls.error();
    auto state = std::make_unique<State>(*tls, timeouts);
    State& s = *state;
    auto& socket = beast::get_lowest_layer(s.ws);

    bool done = false;
    socket.async_connect(tcp::endpoint(ip, port), [&](const beast::error_code& e) {
        ec = e;
        done = true;
    });
    // On a time-out the connect is aborted before `ec` and `done`, which the handler references,
    // go out of scope.
    if (!s.run_until(done, timeouts.connect)) {
        s.abort(done);
        return Error(connect_error_text(tcp_label, std::make_error_code(std::errc::timed_out)));
    }
    if (ec) return Error(connect_error_text(tcp_label, ec));

    // Socket options are a courtesy; the deadlines above and below bound every wait.
    socket.set_option(tcp::no_delay(true), ec);

    if (auto failed = s.handshake(label, [&](auto on_done) {
            s.ws.next_layer().async_handshake(asio::ssl::stream_base::client, on_done);
        }))
        return *failed;

    // The hash must exist before the WebSocket handshake, because choose_target builds the target
    // from it.
    s.cert = peer_certificate_sha256(s.ws.next_layer().native_handle());
    const std::string target = choose_target(s.cert);

    s.ws.read_message_max(kMaxMessageBytes);
    // With auto_fragment off, each write goes out as one frame.
    s.ws.auto_fragment(false);
    s.ws.set_option(websocket::stream_base::decorator(
        [](websocket::request_type& req) { req.erase(beast::http::field::user_agent); }));

    const std::string host = fmt::format("{}:{}", address, port);
    if (auto failed = s.handshake(label, [&](auto on_done) { s.ws.async_handshake(host, target, on_done); }))
        return *failed;

    return std::unique_ptr<ArtConnection>(new ArtConnection(std::move(state)));
}

Result<ArtFrame> ArtConnection::read(std::chrono::milliseconds limit) {
    State& s = *s_;
    // A read still pending from an earlier time-out is not restarted: its buffer and handler carry
    // on, so no bytes are lost between calls.
    if (!s.read_in_flight) {
        s.buffer.clear();
        s.read_done = false;
        s.read_in_flight = true;
        // The handler captures the State pointer rather than locals, because it may run during a
        // later read call.
        s.ws.async_read(s.buffer, [state = &s](const beast::error_code& e, std::size_t) {
            state->read_ec = e;
            state->read_done = true;
        });
    }
    if (!s.run_until(s.read_done, limit)) {
        // A plain time-out returns TimedOut with the read still in flight; only abandonment aborts
        // it and clears read_in_flight.
        if (!s.abandoned()) return Error(std::string(kTimedOutText), ErrorKind::TimedOut);
        s.abort(s.read_done);
        s.read_in_flight = false;
        return Error(std::string(kAbandonedText));
    }
    s.read_in_flight = false;

    // A Close from the television comes back as a frame, not an error, with its reason read from
    // the stream.
    if (s.read_ec == websocket::error::closed) {
        ArtFrame frame;
        frame.kind = ArtFrame::Kind::Close;
        frame.close_description = describe_close(s.ws.reason());
        return frame;
    }
    if (s.read_ec) return Error(fmt::format("reading Art WebSocket: {}", s.read_ec.message()));

    ArtFrame frame;
    frame.kind = s.ws.got_text() ? ArtFrame::Kind::Text : ArtFrame::Kind::Binary;
    frame.payload = beast::buffers_to_string(s.buffer.data());
    s.buffer.clear();
    return frame;
}

Status ArtConnection::write(bool binary, std::string_view bytes) {
    State& s = *s_;
    // The frame type is set on every write because the same stream carries both text and binary
    // messages.
    s.ws.binary(binary);
    bool done = false;
    beast::error_code ec;
    // `bytes` stays valid for the whole write, because this call returns only after the handler
    // has run or abort has drained it.
    s.ws.async_write(asio::buffer(bytes.data(), bytes.size()), [&](const beast::error_code& e, std::size_t) {
        ec = e;
        done = true;
    });
    if (!s.run_until(done, s.timeouts.send)) {
        s.abort(done);
        // Unlike a read, a timed-out write is aborted, which closes the socket.
        return Error(s.abandoned() ? std::string(kAbandonedText) : std::string("timed out"));
    }
    if (ec) return Error(ec.message());
    return success();
}

Status ArtConnection::write_text(std::string_view text) { return write(false, text); }
Status ArtConnection::write_binary(std::string_view bytes) { return write(true, bytes); }

void ArtConnection::close_quietly() {
    State& s = *s_;
    // A television may leave the Close unanswered, so the frame is written by hand and
    // the connection dropped without waiting for the reply. A client frame is masked;
    // with no payload the key masks nothing.
    std::array<unsigned char, 6> frame{0x88, 0x80, 0, 0, 0, 0};
    std::random_device random;
    // Bytes 2 to 5 form the mask key and are filled from random_device.
    for (std::size_t i = 2; i < frame.size(); ++i) frame[i] = static_cast<unsigned char>(random());
    bool done = false;
    // Written straight onto the TLS stream, bypassing the WebSocket layer's close handshake; the
    // write's result is ignored.
    asio::async_write(s.ws.next_layer(), asio::buffer(frame),
                      [&](const beast::error_code&, std::size_t) { done = true; });
    if (!s.run_until(done, s.timeouts.send)) s.abort(done);
    beast::error_code ignored;
    // The socket is closed whether or not the frame went out.
    beast::get_lowest_layer(s.ws).close(ignored);
}

}  // namespace easelry::tv
