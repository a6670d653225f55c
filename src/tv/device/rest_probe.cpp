/*
 * Probes a television's REST port. It checks the address, connects, sends one HTTP GET, reads
 * until the peer closes, and then parses the body into RestDeviceInfo. DeadlineSocket owns a
 * private io_context and socket; each connect, write and read is started asynchronously and
 * bounded by run(), which closes the socket when the step overruns. take_timed_out then tells a
 * time-out apart from other errors. The read loop adds an overall deadline on top of the per-read
 * time-outs.
 */
#include "tv/device/rest_probe.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include <fmt/format.h>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <nlohmann/json.hpp>

#include "data/json_reader.h"
#include "tv/device/http_json.h"
#include "tv/device/ipv4.h"
#include "tv/device/socket_timeouts.h"

namespace easelry::tv {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

// One blocking TCP exchange where every step has its own deadline. Asio's blocking
// calls ignore socket time-outs, so each step runs asynchronously for at most its
// time-out and the socket is closed when the time-out passes.
class DeadlineSocket {
public:
    DeadlineSocket() : socket_(io_) {}

    boost::system::error_code connect(const tcp::endpoint& endpoint, std::chrono::milliseconds timeout) {
        // The handler always overwrites this, because run() returns only once the handler has run.
        boost::system::error_code result = asio::error::would_block;
        // Capturing the local by reference works because the handler has finished before connect
        // returns.
        socket_.async_connect(endpoint, [&](const boost::system::error_code& ec) { result = ec; });
        run(timeout);
        return result;
    }

    boost::system::error_code write_all(std::string_view bytes, std::chrono::milliseconds timeout,
                                        std::size_t& written) {
        boost::system::error_code result = asio::error::would_block;
        asio::async_write(socket_, asio::buffer(bytes.data(), bytes.size()),
                          [&](const boost::system::error_code& ec, std::size_t n) {
                              result = ec;
                              written = n;
                          });
        run(timeout);
        return result;
    }

    boost::system::error_code read_some(char* data, std::size_t size, std::chrono::milliseconds timeout,
                                        std::size_t& got) {
        boost::system::error_code result = asio::error::would_block;
        socket_.async_read_some(asio::buffer(data, size), [&](const boost::system::error_code& ec, std::size_t n) {
            result = ec;
            got = n;
        });
        run(timeout);
        return result;
    }

    void set_os_timeouts(std::chrono::milliseconds timeout) {
        set_socket_timeouts(static_cast<std::uintptr_t>(socket_.native_handle()), timeout);
    }

    ~DeadlineSocket() {
        boost::system::error_code ignored;
        socket_.close(ignored);
    }

    // Whether the last step ended by its time-out.
    bool take_timed_out() { return std::exchange(timed_out_, false); }

private:
    // Runs the pending step; when the time-out passes first, closing the socket makes
    // the step finish (with operation_aborted) and marks it timed out.
    void run(std::chrono::milliseconds timeout) {
        // After the previous step the io_context is stopped; without restart, run_for would return
        // at once and leave the step pending.
        io_.restart();
        io_.run_for(timeout);
        // The context stops by itself once the step's handler has run out of work, so "not
        // stopped" means the time-out passed first.
        if (!io_.stopped()) {
            boost::system::error_code ignored;
            socket_.close(ignored);
            io_.restart();
            // Runs the aborted handler to completion so the step's locals are set before the step
            // returns.
            io_.run();
            timed_out_ = true;
        }
    }

    asio::io_context io_;
    tcp::socket socket_;
    bool timed_out_ = false;
};

std::string cause_text(DeadlineSocket& socket, const boost::system::error_code& ec) {
    // Clears the flag as it reads it, so a later step does not inherit an old time-out.
    if (socket.take_timed_out()) return "timed out";
    return ec.message();
}

}  // namespace

Result<RestDeviceInfo> rest_probe(std::string_view address, std::chrono::milliseconds connect_timeout,
                                  std::chrono::milliseconds io_timeout, std::uint16_t port) {
    // A malformed address fails here, before any socket is opened.
    auto parsed = check_ipv4(address);
    if (!parsed) return parsed.error();

    DeadlineSocket socket;
    tcp::endpoint endpoint(asio::ip::address_v4(parsed->value()), port);
    if (auto ec = socket.connect(endpoint, connect_timeout))
        return Error(fmt::format("REST TCP port {}: {}", port, cause_text(socket, ec)));

    // Rounded up to whole milliseconds; a failure to set them is not an error.
    socket.set_os_timeouts(io_timeout);

    // "Connection: close" lets the peer mark the end of the answer by closing, which the read loop
    // takes as eof.
    std::string request =
        fmt::format("GET /api/v2/ HTTP/1.1\r\nHost: {}:{}\r\nConnection: close\r\nAccept: application/json\r\n\r\n",
                    parsed->text(), port);
    std::size_t written = 0;
    if (auto ec = socket.write_all(request, io_timeout, written))
        return Error(fmt::format("REST request: {}", cause_text(socket, ec)));
    if (written == 0) return Error("REST request: failed to write whole buffer");

    // The whole answer within the probe's time-out: a peer that trickles bytes must not
    // hold the caller for longer than a silent one.
    std::string answer;
    char buffer[8192];
    const auto deadline = std::chrono::steady_clock::now() + io_timeout;
    auto incomplete = [&] {
        return Error(fmt::format("REST response: the answer did not arrive whole within {} ms", io_timeout.count()),
                     ErrorKind::TimedOut);
    };
    while (true) {
        // Rounding up keeps a sub-millisecond remainder from becoming a zero wait: 0.4 ms left
        // gives 1 ms, and only a deadline reached or passed gives 0 or less.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return incomplete();
        std::size_t got = 0;
        auto ec = socket.read_some(buffer, sizeof buffer, std::min(left, io_timeout), got);
        // End of stream is the only normal way out of the loop; the answer is then complete.
        if (ec == asio::error::eof) break;
        if (ec) {
            const bool timed_out = socket.take_timed_out();
            // A read cut short by the overall deadline (for example 1500 ms io, bytes at 1000 ms,
            // then silence) reports an incomplete answer; a read that had its full io_timeout is a
            // plain time-out.
            if (timed_out && left < io_timeout) return incomplete();
            return Error(fmt::format("REST response: {}", timed_out ? "timed out" : ec.message()),
                         timed_out ? ErrorKind::TimedOut : ErrorKind::Other);
        }
        // The size is checked before appending, so the buffer never grows past
        // kMaxHttpAnswerBytes.
        if (answer.size() + got > kMaxHttpAnswerBytes)
            return Error(fmt::format("REST response: answer larger than {} bytes", kMaxHttpAnswerBytes));
        answer.append(buffer, got);
    }

    auto body = read_http_json(answer);
    if (!body) return body.error();

    nlohmann::json description;
    try {
        description = data::json::parse_record(*body, [](data::json::Reader& r) { return r.read_any(); });
    } catch (const data::json::ReadError& e) {
        // A parse failure is reported as InvalidData, which keeps it apart from network errors.
        return Error(fmt::format("REST returned invalid JSON: {}", e.what()), ErrorKind::InvalidData);
    }
    return parse_device_info(description);
}

}  // namespace easelry::tv
