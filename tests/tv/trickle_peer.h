#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>

// A hostile peer on loopback: it accepts one connection and sends its bytes one at a
// time with a pause between them, until all are sent, the client goes away or the
// test ends. Every per-read time-out sees a byte arrive; only an overall deadline
// ends the reading.
namespace easelry::testing {

class TricklePeer {
public:
    TricklePeer(const std::string& address, std::string bytes, std::chrono::milliseconds pause)
        : acceptor_(io_, {boost::asio::ip::make_address_v4(address), 0}),
          bytes_(std::move(bytes)),
          pause_(pause),
          thread_([this] { serve(); }) {}

    ~TricklePeer() {
        stopping_ = true;
        // A connection of our own ends an accept that still waits.
        boost::system::error_code ignored;
        boost::asio::ip::tcp::socket wake(io_);
        wake.connect(acceptor_.local_endpoint(), ignored);
        thread_.join();
    }

    std::uint16_t port() const { return port_; }
    // Bytes written before the client went away (or all of them).
    std::size_t sent() const { return sent_; }

private:
    void serve() {
        boost::asio::ip::tcp::socket socket(io_);
        boost::system::error_code ec;
        acceptor_.accept(socket, ec);
        if (ec) return;
        for (char byte : bytes_) {
            if (stopping_) return;
            boost::asio::write(socket, boost::asio::buffer(&byte, 1), ec);
            if (ec) return;
            ++sent_;
            std::this_thread::sleep_for(pause_);
        }
    }

    boost::asio::io_context io_;
    boost::asio::ip::tcp::acceptor acceptor_;
    std::uint16_t port_ = acceptor_.local_endpoint().port();
    std::string bytes_;
    std::chrono::milliseconds pause_;
    std::atomic<bool> stopping_{false};
    std::atomic<std::size_t> sent_{0};
    std::thread thread_;
};

}  // namespace easelry::testing
