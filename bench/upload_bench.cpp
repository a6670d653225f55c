// Uploads a 20 MB and a 100 MB JPEG to the fake television on loopback and, taken in
// turn in the same run, copies the same file over a plain loopback TCP socket as a
// skilled user would (read into one reused buffer, written to the socket; the far side
// keeps the bytes, as the fake television does); prints medians, spreads and the
// ratios beside their goal.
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

#include "bench_common.h"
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

const char* kAddress = "127.0.0.1";

std::string jpeg_bytes(std::size_t size) {
    std::string bytes(size, '\0');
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

// The same file over a plain loopback TCP socket, read into one buffer on the far side.
double socket_seconds(const std::filesystem::path& path, const std::string& bytes) {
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
    auto file = easelry::data::ReadOnlyFile::open(path);
    if (!file) bench::fail("could not open the image");
    std::vector<char> buffer(std::size_t{1} << 20);
    for (;;) {
        auto n = file->read(buffer.data(), buffer.size());
        if (!n) bench::fail("could not read the image");
        if (*n == 0) break;
        asio::write(client, asio::buffer(buffer.data(), *n));
    }
    client.shutdown(tcp::socket::shutdown_send);
    server.join();
    const auto end = Clock::now();
    if (received != bytes) {
        std::fprintf(stderr, "socket copy lost bytes\n");
        std::exit(1);
    }
    return std::chrono::duration<double>(end - start).count();
}

}  // namespace

int main() {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("easelry-upload-bench-" + std::to_string(Clock::now().time_since_epoch().count()));
    std::filesystem::create_directories(dir);
    FakeTelevision tv;
    std::vector<bench::Goal> goals;
    for (const auto& [megabytes, rounds] : {std::pair{20, 21}, std::pair{100, 9}}) {
        const auto path = dir / fmt::format("prepared-{}.jpg", megabytes);
        const std::string bytes = jpeg_bytes(static_cast<std::size_t>(megabytes) * 1000 * 1000);
        if (!easelry::data::write_file_durably(path, bytes)) bench::fail("could not write " + path.string());
        // One warm-up round each, then in turn, the order turning each round.
        upload_seconds(tv, path);
        socket_seconds(path, bytes);
        bench::Samples uploads, sockets;
        for (int i = 0; i < rounds; ++i) {
            if (i % 2) {
                uploads.add(upload_seconds(tv, path));
                sockets.add(socket_seconds(path, bytes));
            } else {
                sockets.add(socket_seconds(path, bytes));
                uploads.add(upload_seconds(tv, path));
            }
        }
        std::printf("%d MB (%s)\n", megabytes, bench::load_text().c_str());
        std::printf("  upload_image (Art session + D2D, fake TV on loopback): %s\n", uploads.text("ms", 1000).c_str());
        std::printf("  raw loopback TCP copy of the file:                      %s\n", sockets.text("ms", 1000).c_str());
        std::printf("  upload / raw copy %s\n", bench::ratio_text(uploads, sockets).c_str());
        const double ratio = uploads.median() / sockets.median();
        goals.push_back({fmt::format("upload {} MB / raw socket copy", megabytes), ratio, "<= 1.1", ratio <= 1.1});
        std::filesystem::remove(path);
    }
    std::filesystem::remove_all(dir);
    std::printf("\n");
    for (const auto& goal : goals) bench::print_goal(goal);
    return 0;
}
