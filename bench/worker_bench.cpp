// A batch upload of 50 generated 6000 x 4000 JPEGs through the upload job, with the
// real preparation and a television that takes every prepared JPEG over a loopback
// TCP socket. Prints images per second and where the time went.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "data/data_paths.h"
#include "data/ownership.h"
#include "data/platform/file_io.h"
#include "data/settings.h"
#include "data/state.h"
#include "library/image_codec.h"
#include "library/image_prep.h"
#include "worker/job_env.h"
#include "worker/upload_job.h"
#include "worker/worker_clock.h"

#ifndef _WIN32
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;
using namespace easelry;
using Clock = std::chrono::steady_clock;

constexpr int kImages = 50;
constexpr std::uint32_t kWidth = 6000;
constexpr std::uint32_t kHeight = 4000;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

struct Times {
    Clock::duration preparation{};
    Clock::duration transfer{};
    Clock::duration waiting{};
};

#ifndef _WIN32
bool send_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
        if (sent <= 0) return false;
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

bool recv_all(int fd, char* data, std::size_t size) {
    while (size > 0) {
        ssize_t got = ::recv(fd, data, size, 0);
        if (got <= 0) return false;
        data += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

// The television's side: one connection per upload on 127.0.0.1, an 8-byte length,
// the image, then a one-byte "image added" once everything has arrived.
class LoopbackSink {
public:
    LoopbackSink() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 4);
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~LoopbackSink() {
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        thread_.join();
    }
    std::uint16_t port() const { return port_; }
    std::uint64_t received() const { return received_; }

private:
    void serve() {
        std::vector<char> buffer(1 << 20);
        for (;;) {
            int peer = ::accept(listener_, nullptr, nullptr);
            if (peer < 0) return;
            std::uint64_t size = 0;
            if (recv_all(peer, reinterpret_cast<char*>(&size), sizeof size)) {
                while (size > 0) {
                    std::size_t chunk = std::min<std::uint64_t>(size, buffer.size());
                    if (!recv_all(peer, buffer.data(), chunk)) break;
                    size -= chunk;
                    received_ += chunk;
                }
                char added = 1;
                send_all(peer, &added, 1);
            }
            ::close(peer);
        }
    }

    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<std::uint64_t> received_{0};
    std::thread thread_;
};

class LoopbackTelevision final : public worker::JobTelevision {
public:
    LoopbackTelevision(std::uint16_t port, Times& times) : port_(port), times_(times) {}

    Status ensure_session(const std::string&) override { return success(); }
    Status open_fresh_session(const std::string&) override { return success(); }
    void close_session() override {}

    Result<worker::UploadedArtwork> upload_image(const fs::path& jpeg) override {
        auto start = Clock::now();
        auto bytes = data::read_whole_file(jpeg);
        if (!bytes) return bytes.error();
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port_);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd);
            return Error("connect failed");
        }
        std::uint64_t size = bytes->size();
        bool sent = send_all(fd, reinterpret_cast<const char*>(&size), sizeof size) &&
                    send_all(fd, bytes->data(), bytes->size());
        auto sent_at = Clock::now();
        char added = 0;
        bool acknowledged = sent && recv_all(fd, &added, 1);
        ::close(fd);
        auto end = Clock::now();
        times_.transfer += sent_at - start;
        times_.waiting += end - sent_at;
        if (!acknowledged) return Error("transfer failed");
        return worker::UploadedArtwork{fmt::format("MY_F{:04}", ++count_), "loopback socket"};
    }
    Status select_image_verified(const std::string&) override { return success(); }
    Status delete_image_list(const std::string&) override { return success(); }
    Result<std::vector<tv::TvArtwork>> load_tv_inventory() override { return std::vector<tv::TvArtwork>{}; }
    Result<std::string> get_current_artwork() override { return std::string(); }
    Result<std::vector<worker::ThumbnailBytes>> get_thumbnail_list(const std::vector<std::string>&) override {
        return std::vector<worker::ThumbnailBytes>{};
    }
    Result<worker::ThumbnailBytes> get_thumbnail(const std::string&) override { return Error("not used"); }

private:
    std::uint16_t port_;
    Times& times_;
    int count_ = 0;
};
#endif

class CountingEvents final : public worker::JobEvents {
public:
    std::uint64_t done = 0;
    std::string failure;
    void job_started(std::string_view, std::string_view) override {}
    void job_failed(std::string_view job, std::string_view message, bool) override {
        failure = fmt::format("{}: {}", job, message);
    }
    void job_finished(std::string) override {}
    void import_progress(std::string, std::uint64_t, std::uint64_t) override {}
    void upload_progress(std::string, std::uint64_t, std::uint64_t) override {}
    void upload_finished(std::optional<std::string>, std::uint64_t d, std::uint64_t) override { done = d; }
    void tv_artwork_loaded(std::vector<tv::TvArtwork>, std::string, std::vector<std::string>) override {}
    void thumbnails_loaded(worker::ThumbnailReport) override {}
};

library::Pixels photo_like(std::uint32_t width, std::uint32_t height) {
    library::Pixels pixels{.width = width, .height = height, .channels = 3};
    pixels.data.resize(static_cast<std::size_t>(width) * height * 3);
    std::mt19937 noise(7);
    for (std::uint32_t y = 0; y < height; ++y) {
        std::uint8_t* row = pixels.data.data() + static_cast<std::size_t>(y) * width * 3;
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint8_t grain = static_cast<std::uint8_t>(noise() & 15);
            row[x * 3] = static_cast<std::uint8_t>((x * 255) / width + grain);
            row[x * 3 + 1] = static_cast<std::uint8_t>((y * 255) / height + grain);
            row[x * 3 + 2] = static_cast<std::uint8_t>(((x / 37 + y / 23) * 29) + grain);
        }
    }
    return pixels;
}

}  // namespace

int main() {
#ifdef _WIN32
    std::puts("worker_bench: the loopback television is built for POSIX sockets only");
    return 0;
#else
    const fs::path base = fs::temp_directory_path() / fmt::format("easelry-worker-bench-{}", ::getpid());
    fs::remove_all(base);
    data::DataPaths paths = data::DataPaths::under(base);
    const fs::path folder = paths.collections_dir / "Bench";
    fs::create_directories(folder);

    auto generation_start = Clock::now();
    auto jpeg = library::encode_pixels(photo_like(kWidth, kHeight), library::ImageFormat::Jpeg, 90);
    if (!jpeg) {
        std::fprintf(stderr, "encoding failed: %s\n", jpeg.error().text.c_str());
        return 1;
    }
    std::vector<fs::path> images;
    for (int i = 1; i <= kImages; ++i) {
        images.push_back(folder / fmt::format("photo-{:02}.jpg", i));
        if (auto written = data::write_file_durably(images.back(), *jpeg); !written) return 1;
    }
    std::printf("generated %d JPEGs of %u x %u (%.1f MB each) in %.1f s\n", kImages, kWidth, kHeight,
                jpeg->size() / 1e6, seconds(Clock::now() - generation_start));

    Times times;
    LoopbackSink sink;
    LoopbackTelevision television(sink.port(), times);
    CountingEvents events;
    data::Settings settings = data::default_settings();
    data::PersistentState state = data::default_state();
    data::Ownership ownership = data::default_ownership();
    auto clock = worker::system_worker_clock();
    std::atomic<bool> cancel{false};
    worker::JobEnv env{.paths = paths,
                       .settings = settings,
                       .state = state,
                       .ownership = ownership,
                       .television = television,
                       .events = events,
                       .clock = *clock,
                       .cancel = &cancel,
                       .reload_library = {},
                       .prepare = [&](const fs::path& image, const fs::path& prepared_dir) {
                           auto start = Clock::now();
                           auto prepared = library::prepare_image(image, prepared_dir);
                           times.preparation += Clock::now() - start;
                           return prepared;
                       }};

    auto start = Clock::now();
    worker::upload_images(env, {.address = "127.0.0.1", .images = images, .show_first = true});
    const auto total = Clock::now() - start;
    if (!events.failure.empty() || events.done != kImages) {
        std::fprintf(stderr, "batch failed after %llu: %s\n", static_cast<unsigned long long>(events.done),
                     events.failure.c_str());
        return 1;
    }
    const double all = seconds(total);
    const double other = all - seconds(times.preparation) - seconds(times.transfer) - seconds(times.waiting);
    std::printf("uploaded %d images (%.1f MB prepared) in %.2f s: %.2f images/s\n", kImages, sink.received() / 1e6,
                all, kImages / all);
    std::printf("  preparation  %6.2f s  %5.1f %%\n", seconds(times.preparation), 100 * seconds(times.preparation) / all);
    std::printf("  transfer     %6.2f s  %5.1f %%\n", seconds(times.transfer), 100 * seconds(times.transfer) / all);
    std::printf("  waiting      %6.2f s  %5.1f %%\n", seconds(times.waiting), 100 * seconds(times.waiting) / all);
    std::printf("  bookkeeping  %6.2f s  %5.1f %%  (hashing, fingerprints, record saves)\n", other, 100 * other / all);
    fs::remove_all(base);
    return 0;
#endif
}
