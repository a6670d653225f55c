/*
 * Asks an HTTPS server for its latest release and reports newer versions from a background thread.
 * fetch_latest_release builds a TLS client context, then tries each endpoint in turn until one
 * connects. It sets SNI and host-name verification, handshakes, sends one GET with "Connection:
 * close", reads until the peer closes, and parses the HTTP JSON body into a Release. Each network
 * step runs through Exchange, which drives its own io_context for the smaller of the step's
 * time-out and what is left of the whole check. run_update_checks repeats the check between
 * sleeps, and start_update_checks runs it on a detached thread that owns its copies of the server
 * and callback.
 */
#include "update/update_check.h"

#include <thread>
#include <utility>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>

#include <fmt/format.h>

#include "common/utf8.h"
#include "data/log.h"
#include "tv/device/http_json.h"

#ifdef _WIN32
#include "platform/trusted_roots.h"
#else
#include <pthread.h>
#endif

#ifndef EASELRY_UPDATE_HOST
// An empty host makes start_update_checks skip all checks.
#define EASELRY_UPDATE_HOST ""
#endif

namespace easelry::update {

namespace asio = boost::asio;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

namespace {

// Texts from the server go into the log only as a short prefix.
constexpr std::size_t kMaxQuotedBytes = 200;

std::string short_prefix(std::string_view text) { return easelry::short_prefix(text, kMaxQuotedBytes); }

std::string openssl_error() {
    // Only the oldest queued error is reported; the rest are cleared so they do not leak into a
    // later message.
    unsigned long code = ERR_get_error();
    if (code == 0) return "unknown TLS error";
    char buffer[256] = {};
    ERR_error_string_n(code, buffer, sizeof buffer);
    ERR_clear_error();
    return buffer;
}

Status trust_certificates(SSL_CTX* context, const std::vector<std::string>& certificates) {
    X509_STORE* store = SSL_CTX_get_cert_store(context);
    std::size_t added = 0;
    for (const std::string& der : certificates) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(der.data());
        // d2i_X509 advances its pointer, so each certificate starts from a fresh one.
        X509* cert = d2i_X509(nullptr, &bytes, static_cast<long>(der.size()));
        if (cert == nullptr) continue;  // a root OpenSSL cannot read is one it cannot use
        if (X509_STORE_add_cert(store, cert) == 1) ++added;
        X509_free(cert);
    }
    // Errors queued by unreadable or rejected certificates are cleared so openssl_error does not
    // report them later.
    ERR_clear_error();
    // With no root in the store, no server certificate could be verified.
    if (added == 0) return Error("no trusted root certificate could be loaded");
    return success();
}

Result<std::shared_ptr<ssl::context>> make_context(const UpdateServer& server) {
    try {
        auto context = std::make_shared<ssl::context>(ssl::context::tls_client);
        SSL_CTX* native = context->native_handle();
        if (SSL_CTX_set_min_proto_version(native, TLS1_2_VERSION) != 1) return Error(openssl_error());
        // SSL_VERIFY_PEER makes the handshake fail when the server's certificate chain does not
        // verify.
        SSL_CTX_set_verify(native, SSL_VERIFY_PEER, nullptr);
        if (server.trusted_roots) {
            if (Status st = trust_certificates(native, *server.trusted_roots); !st) return st.error();
        } else {
#ifdef _WIN32
            // OpenSSL has no root store on Windows: the system's roots are handed to it.
            auto roots = platform::system_root_certificates();
            if (!roots) return roots.error();
            if (Status st = trust_certificates(native, *roots); !st) return st.error();
#else
            // Uses OpenSSL's default certificate locations.
            if (SSL_CTX_set_default_verify_paths(native) != 1) return Error(openssl_error());
#endif
        }
        return context;
    } catch (const std::exception& e) { return Error(e.what()); }
}

// One TLS exchange whose every step has a time-out, and all of them together one more.
class Exchange {
public:
    // io_ is declared before stream_, so it exists when stream_ is built on it.
    Exchange(ssl::context& context, std::chrono::steady_clock::time_point deadline)
        : stream_(io_, context), deadline_(deadline) {}

    ~Exchange() {
        boost::system::error_code ignored;
        // Closing here ends any connection when the exchange leaves scope, whichever step returned
        // early.
        stream_.lowest_layer().close(ignored);
    }

    ssl::stream<tcp::socket>& stream() { return stream_; }

    // Runs the step that `start` begins for at most `timeout`; the step's handler sets
    // `result`. A step cut short reports timed_out.
    template <class Start>
    boost::system::error_code step(std::chrono::milliseconds timeout, Start&& start) {
        // would_block stands for "the handler has not run yet".
        boost::system::error_code result = asio::error::would_block;
        start(result);
        // left can be negative once the deadline has passed; it is clamped to 0 below.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - std::chrono::steady_clock::now());
        io_.restart();
        // Example: a 10 s step with 3 s of the whole check left runs for 3 s.
        io_.run_for(std::max(std::chrono::milliseconds(0), std::min(timeout, left)));
        // A context that has not stopped still has the handler pending. Closing the socket aborts
        // it, and running to completion lets it write into locals before they go away. The step
        // reports timed_out whatever the handler wrote.
        if (!io_.stopped()) {
            boost::system::error_code ignored;
            stream_.lowest_layer().close(ignored);
            io_.restart();
            io_.run();
            return make_error_code(asio::error::timed_out);
        }
        return result;
    }

private:
    asio::io_context io_;
    ssl::stream<tcp::socket> stream_;
    std::chrono::steady_clock::time_point deadline_;
};

std::string cause(const boost::system::error_code& ec) {
    if (ec == asio::error::timed_out) return "timed out";
    return ec.message();
}

}  // namespace

UpdateServer default_update_server() {
    UpdateServer server;
    server.host = EASELRY_UPDATE_HOST;
    return server;
}

std::string update_request(std::string_view host) {
    return fmt::format(
        "GET {} HTTP/1.1\r\nHost: {}\r\nConnection: close\r\nAccept: application/json\r\nUser-Agent: Easelry\r\n\r\n",
        kVersionPath, host);
}

Result<Release> fetch_latest_release(const UpdateServer& server) {
    auto context = make_context(server);
    if (!context) return context.error();
    Exchange exchange(**context, std::chrono::steady_clock::now() + server.whole_check);
    auto& stream = exchange.stream();

    std::vector<tcp::endpoint> endpoints;
    {
        boost::system::error_code ec;
        // An address that does not parse leaves endpoints empty and fails just below.
        if (!server.connect_address.empty()) {
            auto address = asio::ip::make_address(server.connect_address, ec);
            if (!ec) endpoints.emplace_back(address, server.port);
        } else {
            asio::io_context resolver_io;
            tcp::resolver resolver(resolver_io);
            for (const auto& entry : resolver.resolve(server.host, std::to_string(server.port), ec))
                endpoints.push_back(entry.endpoint());
        }
        if (endpoints.empty()) return Error("connect: could not resolve to any addresses");
    }
    boost::system::error_code connected = asio::error::host_not_found;
    for (const tcp::endpoint& endpoint : endpoints) {
        boost::system::error_code ignored;
        // Each attempt starts on a closed socket, because an earlier attempt may have failed or
        // been closed by a time-out.
        stream.lowest_layer().close(ignored);
        connected = exchange.step(server.connect_timeout, [&](boost::system::error_code& result) {
            stream.lowest_layer().async_connect(endpoint, [&](const boost::system::error_code& ec) { result = ec; });
        });
        // Stops at the first success; otherwise connected holds the last attempt's error.
        if (!connected) break;
    }
    if (connected) return Error(fmt::format("connect: {}", cause(connected)));

    SSL* ssl_handle = stream.native_handle();
    // SNI tells the server which certificate to present.
    if (SSL_set_tlsext_host_name(ssl_handle, server.host.c_str()) != 1) return Error(openssl_error());
    X509_VERIFY_PARAM* param = SSL_get0_param(ssl_handle);
    // A wildcard must stand for a whole label: "*.example.org" can match, "f*.example.org" cannot.
    X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    // The certificate must name server.host, checked during the handshake.
    if (X509_VERIFY_PARAM_set1_host(param, server.host.c_str(), server.host.size()) != 1) return Error(openssl_error());

    if (auto ec = exchange.step(server.io_timeout, [&](boost::system::error_code& result) {
            stream.async_handshake(ssl::stream_base::client, [&](const boost::system::error_code& e) { result = e; });
        }))
        return Error(fmt::format("tls: {}", cause(ec)));

    const std::string request = update_request(server.host);
    std::size_t written = 0;
    if (auto ec = exchange.step(server.io_timeout, [&](boost::system::error_code& result) {
            asio::async_write(stream, asio::buffer(request), [&](const boost::system::error_code& e, std::size_t n) {
                result = e;
                written = n;
            });
        }))
        return Error(fmt::format("request: {}", cause(ec)));
    // A write that reported success but sent fewer bytes still fails the check.
    if (written != request.size()) return Error("request: failed to write whole buffer");

    std::string answer;
    char buffer[4096];
    for (;;) {
        std::size_t got = 0;
        auto ec = exchange.step(server.io_timeout, [&](boost::system::error_code& result) {
            stream.async_read_some(asio::buffer(buffer), [&](const boost::system::error_code& e, std::size_t n) {
                result = e;
                got = n;
            });
        });
        // Checked before appending, so the answer never exceeds the limit: with 65 000 bytes held,
        // a read of 600 bytes fails.
        if (answer.size() + got > kMaxUpdateAnswerBytes)
            return Error(fmt::format("response: answer larger than {} bytes", kMaxUpdateAnswerBytes));
        answer.append(buffer, got);
        // "Connection: close": the end of the answer is the end of the connection.
        if (ec == asio::error::eof || ec == ssl::error::stream_truncated) break;
        if (ec) return Error(fmt::format("response: {}", cause(ec)));
    }

    // An HTTP reader error is quoted only as a short prefix, since its text comes from the server.
    auto body = tv::read_http_json(answer);
    if (!body) return Error(short_prefix(body.error().text));
    auto release = read_release(*body);
    if (!release) return Error(fmt::format("invalid version file: {}", short_prefix(release.error().text)));

    (void)exchange.step(std::chrono::milliseconds(1000), [&](boost::system::error_code& result) {
        stream.async_shutdown([&](const boost::system::error_code& e) { result = e; });
    });
    return release;
}

namespace {

class RealSleeper final : public UpdateSleeper {
public:
    bool sleep(std::chrono::seconds duration) override {
        std::this_thread::sleep_for(duration);
        return true;
    }
};

}  // namespace

std::unique_ptr<UpdateSleeper> real_update_sleeper() { return std::make_unique<RealSleeper>(); }

void run_update_checks(const UpdateServer& server, UpdateSleeper& sleeper,
                       const std::function<void(const Release&)>& on_newer) {
    // A false answer from the sleeper ends the loop before any check.
    if (!sleeper.sleep(kFirstCheckDelay)) return;
    for (;;) {
        auto release = fetch_latest_release(server);
        if (!release) {
            log::info(fmt::format("Update check skipped: {}", release.error().text));
        } else if (is_newer(release->version, kRunningVersion)) {
            log::info(fmt::format("Version {} is available", short_prefix(release->version)));
            // A newer release is logged on every check that finds it, not only the first.
            if (on_newer) on_newer(*release);
        }
        if (!sleeper.sleep(kCheckPause)) return;
    }
}

bool start_update_checks(UpdateServer server, std::function<void(const Release&)> on_newer) {
    if (server.host.empty()) {
        log::info("Update check skipped: this build names no update server");
        return false;
    }
    try {
        // The lambda owns moved copies, so the detached thread does not depend on the caller's
        // arguments.
        std::thread([server = std::move(server), on_newer = std::move(on_newer)] {
#ifndef _WIN32
            // Linux limits thread names to 15 characters; "update-check" fits.
            pthread_setname_np(pthread_self(), "update-check");
#endif
            auto sleeper = real_update_sleeper();
            run_update_checks(server, *sleeper, on_newer);
        }).detach();
        // std::thread throws std::system_error when it cannot start, which the catch turns into
        // false.
        return true;
    } catch (const std::system_error&) { return false; }
}

}  // namespace easelry::update
