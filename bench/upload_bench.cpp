// Uploads a 20 MB JPEG to the fake television on loopback and, in the same run, copies
// the same bytes over a plain loopback TCP socket; prints the ratio of the two times.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <nlohmann/json.hpp>

#include "data/platform/file_io.h"
#include "fake_tv/art_server.h"
#include "fake_tv/d2d_service.h"
#include "tv/art/art_session.h"
#include "tv/art/art_upload.h"

namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kImageBytes = 20 * 1000 * 1000;
constexpr int kRounds = 31;
const char* kAddress = "127.0.0.1";

std::string jpeg_bytes() {
    std::string bytes(kImageBytes, '\0');
    std::mt19937_64 random(42);
    for (std::size_t i = 0; i + 8 <= bytes.size(); i += 8) {
        const std::uint64_t v = random();
        std::memcpy(bytes.data() + i, &v, 8);
    }
    bytes[0] = '\xFF';
    bytes[1] = '\xD8';
    bytes[2] = '\xFF';
    return bytes;
}

// The fake television's Art endpoint with its D2D answers, and one session to it.
struct FakeTelevision {
    easelry::fake_tv::ArtServer server{easelry::fake_tv::ArtServer::Options{}};
    easelry::fake_tv::D2dArtHandlers d2d{server};
    easelry::tv::ArtSession session;

    FakeTelevision() {
        easelry::tv::ArtConnectOptions options;
        options.port = server.port();
        auto connected = easelry::tv::connect_art_channel(server.address(), "", options);
        if (!connected) {
            std::fprintf(stderr, "connect failed: %s\n", connected.error().text.c_str());
            std::exit(1);
        }
        session = std::move(*connected);
    }
};

double upload_seconds(FakeTelevision& tv, const std::filesystem::path& path) {
    const auto start = Clock::now();
    auto got = easelry::tv::upload_image(tv.session, path);
    const auto end = Clock::now();
    if (!got) {
        std::fprintf(stderr, "upload failed: %s\n", got.error().text.c_str());
        std::exit(1);
    }
    // The fake keeps what it received; drop it so its inventory stays small.
    tv.server.store().remove(got->content_id);
    return std::chrono::duration<double>(end - start).count();
}

// The same bytes over a plain loopback TCP socket, read into one buffer on the far side.
double socket_seconds(const std::string& bytes) {
    asio::io_context io;
    tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::make_address(kAddress), 0));
    const auto port = acceptor.local_endpoint().port();
    std::string received;
    std::thread server([&] {
        tcp::socket peer(io);
        acceptor.accept(peer);
        received.resize(bytes.size());
        asio::read(peer, asio::buffer(received));
    });
    const auto start = Clock::now();
    tcp::socket client(io);
    client.connect(tcp::endpoint(asio::ip::make_address(kAddress), port));
    client.set_option(tcp::no_delay(true));
    asio::write(client, asio::buffer(bytes));
    client.shutdown(tcp::socket::shutdown_send);
    server.join();
    const auto end = Clock::now();
    if (received != bytes) {
        std::fprintf(stderr, "socket copy lost bytes\n");
        std::exit(1);
    }
    return std::chrono::duration<double>(end - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main() {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("easelry-upload-bench-" + std::to_string(Clock::now().time_since_epoch().count()));
    std::filesystem::create_directories(dir);
    const auto path = dir / "prepared.jpg";
    const std::string bytes = jpeg_bytes();
    if (!easelry::data::write_file_durably(path, bytes)) {
        std::fprintf(stderr, "could not write %s\n", path.c_str());
        return 1;
    }
    // One warm-up round each, then alternate so both see the same machine load.
    FakeTelevision tv;
    upload_seconds(tv, path);
    socket_seconds(bytes);
    std::vector<double> uploads;
    std::vector<double> sockets;
    for (int i = 0; i < kRounds; ++i) {
        uploads.push_back(upload_seconds(tv, path));
        sockets.push_back(socket_seconds(bytes));
    }
    std::filesystem::remove_all(dir);
    const double upload = median(uploads);
    const double socket = median(sockets);
    std::printf("upload_image (20 MB JPEG, Art session + D2D, fake TV on loopback): %.2f ms (median of %d)\n",
                upload * 1000, kRounds);
    std::printf("plain loopback TCP copy of the same bytes:                        %.2f ms (median of %d)\n",
                socket * 1000, kRounds);
    std::printf("upload_vs_socket: %.3f\n", upload / socket);
    return 0;
}
