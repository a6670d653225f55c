#include "update/tls_test_server.h"

#include <chrono>

#include <openssl/ssl.h>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>

#include <fmt/format.h>

namespace easelry::testing {

namespace asio = boost::asio;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using Stream = ssl::stream<tcp::socket>;

TlsTestServer::TlsTestServer(const fake_tv::TlsIdentity& identity, std::string answer, Options options)
    : context_(ssl::context::tls_server),
      acceptor_(io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)),
      answer_(std::move(answer)),
      options_(options) {
    context_.use_certificate_chain(asio::buffer(identity.certificate_pem));
    context_.use_private_key(asio::buffer(identity.private_key_pem), ssl::context::pem);
    // A nonzero max_version drops the security level to 0 and lowers the minimum to TLS 1.0, so
    // older protocols can be negotiated up to that cap.
    if (options_.max_version != 0) {
        SSL_CTX* native = context_.native_handle();
        SSL_CTX_set_security_level(native, 0);
        SSL_CTX_set_min_proto_version(native, TLS1_VERSION);
        SSL_CTX_set_max_proto_version(native, options_.max_version);
    }
    // Port 0 let the system choose. The real port is read before the thread starts, so port()
    // needs no lock.
    port_ = acceptor_.local_endpoint().port();
    // Queued before run_for starts, so the io_context has work and does not return at once.
    accept_next();
    // Bounded: the server ends on its own even when a test forgets it.
    thread_ = std::thread([this] { io_.run_for(std::chrono::seconds(120)); });
}

TlsTestServer::~TlsTestServer() {
    // stop ends run_for early, and join waits for the thread before any member is destroyed.
    io_.stop();
    thread_.join();
}

std::string TlsTestServer::request() const {
    std::lock_guard lock(mutex_);
    return request_;
}

std::string TlsTestServer::server_name() const {
    std::lock_guard lock(mutex_);
    return server_name_;
}

int TlsTestServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void TlsTestServer::accept_next() {
    // Every callback captures the shared_ptr, so each connection's stream lives until its last
    // handler has run.
    auto stream = std::make_shared<Stream>(io_, context_);
    acceptor_.async_accept(stream->lowest_layer(), [this, stream](const boost::system::error_code& ec) {
        // An accept error ends the chain, and no further connections are accepted after it.
        if (ec) return;
        // Re-armed at once, so another client can connect while this one is being served.
        accept_next();
        stream->async_handshake(ssl::stream_base::server, [this, stream](const boost::system::error_code& ec) {
            if (ec) return;
            {
                std::lock_guard lock(mutex_);
                const char* name = SSL_get_servername(stream->native_handle(), TLSEXT_NAMETYPE_host_name);
                // Left empty when the client sent no SNI name.
                server_name_ = name ? name : "";
            }
            auto buffer = std::make_shared<asio::streambuf>();
            asio::async_read_until(*stream, *buffer, "\r\n\r\n",
                                   [this, stream, buffer](const boost::system::error_code& ec, std::size_t n) {
                                       if (ec) return;
                                       {
                                           std::lock_guard lock(mutex_);
                                           auto begin = asio::buffers_begin(buffer->data());
                                           // n counts up to and including the blank line, so
                                           // request_ holds the request line and headers only.
                                           // Each new request replaces it.
                                           request_.assign(begin, begin + static_cast<std::ptrdiff_t>(n));
                                           ++requests_;
                                       }
                                       if (options_.stall) {
                                           // Held until the client gives up and closes.
                                           auto rest = std::make_shared<std::array<char, 64>>();
                                           // This read finishes only when the client closes or
                                           // fails, and until then it keeps the stream alive.
                                           stream->async_read_some(asio::buffer(*rest),
                                                                   [stream, rest](const boost::system::error_code&,
                                                                                  std::size_t) {});
                                           return;
                                       }
                                       asio::async_write(*stream, asio::buffer(answer_),
                                                         [stream](const boost::system::error_code&, std::size_t) {
                                                             // The TLS shutdown runs after the write whether or
                                                             // not the write succeeded, and its result is
                                                             // ignored.
                                                             stream->async_shutdown(
                                                                 [stream](const boost::system::error_code&) {});
                                                         });
                                   });
        });
    });
}

// Content-Length is the body's size in bytes; "Connection: close" matches the single answer per
// connection.
std::string http_answer(std::string_view status, std::string_view body) {
    return fmt::format(
        "HTTP/1.1 {}\r\nContent-Type: application/json\r\nContent-Length: {}\r\nConnection: close\r\n\r\n{}", status,
        body.size(), body);
}

}  // namespace easelry::testing
