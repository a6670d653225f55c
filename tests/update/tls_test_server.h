#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>

#include "fake_tv/tls_cert.h"

// A loopback HTTPS server for the update check: every connection gets the same answer
// (or none, when it stalls). It records the last request and the name the client asked
// for with SNI.
namespace easelry::testing {

class TlsTestServer {
public:
    struct Options {
        bool stall = false;   // read the request, then send nothing
        int max_version = 0;  // e.g. TLS1_1_VERSION to offer only older protocols
    };

    TlsTestServer(const fake_tv::TlsIdentity& identity, std::string answer, Options options);
    TlsTestServer(const fake_tv::TlsIdentity& identity, std::string answer)
        : TlsTestServer(identity, std::move(answer), Options{}) {}
    ~TlsTestServer();

    std::uint16_t port() const { return port_; }
    std::string request() const;
    std::string server_name() const;
    int requests() const;

private:
    void accept_next();

    boost::asio::ssl::context context_;
    boost::asio::io_context io_;
    boost::asio::ip::tcp::acceptor acceptor_;
    std::string answer_;
    Options options_;
    std::uint16_t port_ = 0;
    mutable std::mutex mutex_;
    std::string request_;
    std::string server_name_;
    int requests_ = 0;
    std::thread thread_;
};

// "HTTP/1.1 {status}" with a JSON body.
std::string http_answer(std::string_view status, std::string_view body);

}  // namespace easelry::testing
