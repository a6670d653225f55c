/*
 * Opens a TCP socket, with optional TLS, to the paired television's D2D endpoint and moves bytes
 * over it under time limits. Every operation starts an asio asynchronous call, and run_timed
 * drives the private io_context until the handler runs, the limit passes or the abandon flag goes
 * up; late work is cancelled. connect sends the socket to the paired address whatever host the
 * television names. A caller connects, may call start_tls, then writes and reads, and ends with
 * finish or close; limit_reads_to caps all later reads by one shared deadline.
 */
#include "tv/art/d2d_socket.h"

#include <algorithm>
#include <chrono>
#include <optional>

#include <fmt/format.h>
#include <openssl/ssl.h>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>

#include "data/log.h"

namespace easelry::tv {

namespace asio = boost::asio;
namespace ssl = boost::asio::ssl;
using asio::ip::tcp;
using boost::system::error_code;

namespace {

// System errors carry their OS number; other categories, such as asio's own or SSL errors, give
// only the message.
std::string system_text(const error_code& ec) {
    if (ec.category() == boost::system::system_category()) {
        return fmt::format("{} (os error {})", ec.message(), ec.value());
    }
    return ec.message();
}

std::string connect_error_text(std::string_view label, const error_code& ec) {
    // Refusal and timeout get short fixed texts; anything else falls back to system_text.
    if (ec == asio::error::connection_refused) return fmt::format("{}: connection refused", label);
    if (ec == asio::error::timed_out) return fmt::format("{}: timed out", label);
    return fmt::format("{}: {}", label, system_text(ec));
}

// "{ip}:{port}" as an IPv4 address with a port or an IPv6 address in brackets.
std::optional<std::string> parse_socket_address(std::string_view text, tcp::endpoint& out) {
    std::string_view host;
    std::string_view port;
    if (!text.empty() && text.front() == '[') {
        auto close = text.find("]:");
        if (close == std::string_view::npos) return "invalid socket address syntax";
        host = text.substr(1, close - 1);
        port = text.substr(close + 2);
    } else {
        auto colon = text.rfind(':');
        if (colon == std::string_view::npos) return "invalid socket address syntax";
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
    }
    // At most five digits keeps the value under 100000 in the loop, so it cannot overflow before
    // the 65535 check.
    if (port.empty() || port.size() > 5) return "invalid socket address syntax";
    unsigned value = 0;
    for (char c : port) {
        if (c < '0' || c > '9') return "invalid socket address syntax";
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value > 65535) return "invalid socket address syntax";
    error_code ec;
    asio::ip::address address;
    // text cannot be empty here, because the split above needed a colon.
    if (text.front() == '[') {
        auto v6 = asio::ip::make_address_v6(std::string(host), ec);
        if (ec) return "invalid socket address syntax";
        address = v6;
    } else {
        auto v4 = asio::ip::make_address_v4(std::string(host), ec);
        if (ec) return "invalid socket address syntax";
        address = v4;
    }
    // Success returns none; any returned text is the reason, and `out` is then left untouched.
    out = tcp::endpoint(address, static_cast<unsigned short>(value));
    return std::nullopt;
}

std::string tls_error_text(const error_code& ec) {
    if (ec.category() == boost::system::system_category()) return system_text(ec);
    return ec.message();
}

// A peer closing plainly, or dropping TLS without a close notice, both count as the stream ending
// early.
bool is_early_end(const error_code& ec) { return ec == asio::error::eof || ec == ssl::error::stream_truncated; }

}  // namespace

struct D2dSocket::Impl {
    asio::io_context io;
    tcp::socket socket{io};
    std::optional<ssl::context> tls_context;
    std::optional<ssl::stream<tcp::socket&>> tls;
    D2dTimeouts timeouts;
    std::string kind;
    // Set by limit_reads_to: when the reads must end, and the time they were given.
    std::optional<std::chrono::steady_clock::time_point> reads_end;
    std::chrono::milliseconds reads_whole{0};

    // An operation cut short because the program is closing.
    bool abandoned(const error_code& ec) const {
        // An abort counts as abandonment only while the abandon flag is up; an abort caused by
        // run_timed's own cancel is reported as timed_out.
        return ec == asio::error::operation_aborted && tv::abandoned(timeouts.abandon);
    }

    // Runs one started operation until it completes or `timeout` passes; a late
    // operation is cancelled and reported as timed out.
    template <class Start>
    error_code run_timed(std::chrono::milliseconds timeout, std::size_t* transferred, Start&& start) {
        // These locals are written by the handler on this thread, because only this loop and the
        // cleanup below run the io_context.
        bool done = false;
        error_code result;
        start([&](const error_code& ec, std::size_t n) {
            done = true;
            result = ec;
            if (transferred) *transferred = n;
        });
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        // restart clears the stopped state an earlier run left, so run_one_for can dispatch again.
        io.restart();
        while (!done && !tv::abandoned(timeouts.abandon)) {
            const auto now = std::chrono::steady_clock::now();
            if (now >= deadline) break;
            // Each pass waits at most the slice wait_slice gives, then rechecks the deadline and
            // the abandon flag; a context that ran nothing and reports stopped ends the loop.
            if (io.run_one_for(wait_slice(timeouts.abandon, now, deadline)) == 0 && io.stopped()) break;
        }
        if (!done) {
            error_code ignored;
            // Cancelling makes the pending handler run with operation_aborted. Running the context
            // until it is empty lets that handler finish while the locals and buffers it captured
            // still exist.
            socket.cancel(ignored);
            io.restart();
            io.run();
            // The answer depends on the flag, not on the handler's code, so a late operation never
            // reports its own result.
            return tv::abandoned(timeouts.abandon) ? asio::error::operation_aborted : asio::error::timed_out;
        }
        return result;
    }
};

D2dSocket::D2dSocket(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

D2dSocket::~D2dSocket() { close(); }

Result<std::unique_ptr<D2dSocket>> D2dSocket::connect(const D2dTarget& target, std::string_view paired_address,
                                                      std::string_view kind, const D2dTimeouts& timeouts) {
    tcp::endpoint named;
    // The television's ip and port are checked by formatting and parsing them again. An IPv6 ip
    // arrives without brackets, so "fe80::1" with port 8000 becomes "fe80::1:8000" and is
    // rejected.
    if (auto problem = parse_socket_address(fmt::format("{}:{}", target.ip, target.port), named)) {
        return Error(fmt::format("invalid {} address: {}", kind, *problem));
    }
    // The socket goes only to the television we are paired with, whatever it names.
    error_code ec;
    // paired_address must be an IP literal; a host name is an error, with no lookup.
    auto own = asio::ip::make_address(std::string(paired_address), ec);
    if (ec)
        return Error(fmt::format("invalid {} address: the TV address {} is not an IP address", kind, paired_address));
    tcp::endpoint endpoint = named;
    if (named.address() != own) {
        log::info(fmt::format("{} socket: the TV named the host {}; connecting to the paired TV at {} instead", kind,
                              named.address().to_string(), own.to_string()));
        endpoint = tcp::endpoint(own, named.port());
    }

    auto impl = std::make_unique<Impl>();
    impl->timeouts = timeouts;
    impl->kind = std::string(kind);
    const std::string label = fmt::format("{} TCP", kind);
    impl->socket.open(endpoint.protocol(), ec);
    if (ec) return Error(connect_error_text(label, ec));
    // The connect handler carries no byte count, so it is adapted to run_timed's (error, size)
    // form with zero.
    ec = impl->run_timed(timeouts.connect, nullptr, [&](auto handler) {
        impl->socket.async_connect(endpoint, [handler](const error_code& e) mutable { handler(e, 0); });
    });
    if (impl->abandoned(ec)) return Error(std::string(kAbandonedText));
    if (ec) return Error(connect_error_text(label, ec));
    error_code ignored;
    // Nagle's delay is turned off so that small writes go out at once; a failure to set it is
    // ignored.
    impl->socket.set_option(tcp::no_delay(true), ignored);
    return std::unique_ptr<D2dSocket>(new D2dSocket(std::move(impl)));
}

Status D2dSocket::start_tls() {
    Impl& m = *impl_;
    try {
        // Building the context throws on failure, so the error is caught and turned into a Status.
        m.tls_context.emplace(ssl::context::tls_client);
    } catch (const boost::system::system_error& e) {
        return Error(fmt::format("TLS setup: {}", tls_error_text(e.code())));
    }
    SSL_CTX* ctx = m.tls_context->native_handle();
    // Handshakes below TLS 1.2 are refused.
    if (SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION) != 1) {
        return Error(fmt::format("TLS setup: {}", "could not require TLS 1.2"));
    }
    // The television presents a self-signed certificate; nothing is validated, and no
    // server name is sent.
    m.tls_context->set_verify_mode(ssl::verify_none);
    // The stream wraps the socket by reference, so the socket stays the transport underneath and
    // close() resets the stream before closing the socket.
    m.tls.emplace(m.socket, *m.tls_context);
    // The whole handshake gets one io limit.
    error_code ec = m.run_timed(m.timeouts.io, nullptr, [&](auto handler) {
        m.tls->async_handshake(ssl::stream_base::client, [handler](const error_code& e) mutable { handler(e, 0); });
    });
    if (ec) {
        m.tls.reset();
        if (m.abandoned(ec)) return Error(std::string(kAbandonedText));
        return Error(fmt::format("{} TLS: {}", m.kind, tls_error_text(ec)));
    }
    return success();
}

Status D2dSocket::write_all(std::string_view bytes) {
    Impl& m = *impl_;
    std::size_t done = 0;
    // Partial writes loop over the rest. Each chunk gets its own io limit, so a slow but steady
    // peer may take longer than io overall.
    while (done < bytes.size()) {
        std::size_t n = 0;
        asio::const_buffer chunk(bytes.data() + done, bytes.size() - done);
        error_code ec = m.run_timed(m.timeouts.io, &n, [&](auto handler) {
            if (m.tls) m.tls->async_write_some(chunk, handler);
            else m.socket.async_write_some(chunk, handler);
        });
        // An interrupted write is retried from the same offset.
        if (ec == asio::error::interrupted) continue;
        if (m.abandoned(ec)) return Error(std::string(kAbandonedText));
        if (ec) return Error(m.tls ? tls_error_text(ec) : system_text(ec));
        // A zero-byte write without an error would loop forever, so it ends with an error.
        if (n == 0) return Error("failed to write whole buffer");
        done += n;
    }
    return success();
}

void D2dSocket::limit_reads_to(std::chrono::milliseconds whole) {
    // The limit is counted from this call; each later read_exact ends by it when it comes before
    // that read's own deadline.
    impl_->reads_end = std::chrono::steady_clock::now() + whole;
    impl_->reads_whole = whole;
}

Status D2dSocket::read_exact(char* out, std::size_t size) {
    Impl& m = *impl_;
    using namespace std::chrono;
    // The rate is at least 1, so the division never fails. The allowance is split into whole
    // seconds and remainder so that size * 1000 cannot overflow: 5000000 bytes at 100000 a second
    // give 50 * 1000 + 0 = 50000 ms, added to io.
    const auto rate = std::max<std::size_t>(m.timeouts.floor_bytes_per_second, 1);
    const auto at_rate = static_cast<milliseconds::rep>(size / rate * 1000 + size % rate * 1000 / rate);
    const milliseconds allowed = m.timeouts.io + milliseconds(at_rate);
    auto deadline = steady_clock::now() + allowed;
    // Which deadline is the earlier one also picks which error text too_slow gives.
    const bool whole_ends_first = m.reads_end && *m.reads_end < deadline;
    if (whole_ends_first) deadline = *m.reads_end;
    std::size_t done = 0;
    auto too_slow = [&] {
        if (whole_ends_first) {
            return Error(fmt::format("the TV's transfer did not end within {} ms", m.reads_whole.count()),
                         ErrorKind::TimedOut);
        }
        return Error(fmt::format("only {} of {} bytes arrived within {} ms: the TV sends slower than {} bytes a second",
                                 done, size, allowed.count(), rate),
                     ErrorKind::TimedOut);
    };
    while (done < size) {
        // Rounding up counts a fraction of a millisecond as time left rather than as an immediate
        // timeout.
        const auto left = ceil<milliseconds>(deadline - steady_clock::now());
        if (left.count() <= 0) return too_slow();
        std::size_t n = 0;
        asio::mutable_buffer chunk(out + done, size - done);
        // Each read waits at most io. A read that stalls for a full io period falls through to the
        // plain error below, while one cut short by the overall deadline reports too_slow.
        error_code ec = m.run_timed(std::min(left, m.timeouts.io), &n, [&](auto handler) {
            if (m.tls) m.tls->async_read_some(chunk, handler);
            else m.socket.async_read_some(chunk, handler);
        });
        // Bytes are added before the error checks, so too_slow and later passes see what arrived.
        done += n;
        if (ec == asio::error::interrupted) continue;
        if (m.abandoned(ec)) return Error(std::string(kAbandonedText));
        if (ec == asio::error::timed_out && left < m.timeouts.io) return too_slow();
        // The peer ended the stream before `size` bytes arrived.
        if (is_early_end(ec)) return Error("failed to fill whole buffer");
        if (ec) return Error(m.tls ? tls_error_text(ec) : system_text(ec));
        if (n == 0) return Error("failed to fill whole buffer");
    }
    return success();
}

void D2dSocket::finish() {
    Impl& m = *impl_;
    error_code ec;
    // This is a raw TCP half-close even under TLS, so no TLS close notice is sent; the television
    // sees the end of the sent data.
    m.socket.shutdown(tcp::socket::shutdown_send, ec);
    // A TLS server may have sent records after the handshake (session tickets); closing
    // with them unread would reset the connection and could cut off the image's end.
    if (!ec && m.tls) {
        // The drain lasts at most linger.
        const auto deadline = std::chrono::steady_clock::now() + m.timeouts.linger;
        char sink[4096];
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            std::size_t n = 0;
            // Raw bytes: whatever TLS records are still coming are not needed any more.
            ec = m.run_timed(left, &n, [&](auto handler) { m.socket.async_read_some(asio::buffer(sink), handler); });
            if (ec) break;
        }
    }
    close();
}

void D2dSocket::close() {
    // finish calls close and the destructor calls it again; the second call finds no stream and a
    // closed socket and does nothing.
    if (!impl_) return;
    error_code ignored;
    impl_->tls.reset();
    if (impl_->socket.is_open()) {
        impl_->socket.shutdown(tcp::socket::shutdown_both, ignored);
        impl_->socket.close(ignored);
    }
}

}  // namespace easelry::tv
