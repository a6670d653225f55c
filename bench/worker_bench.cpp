// A batch upload of 50 generated 6000 x 4000 JPEGs to the fake television on loopback:
// once end to end through the worker (its thread, dispatcher, session upkeep and
// events), then once more through the upload job with each stage timed (preparation,
// the transfer of send_image / D2D socket / image_added, waits for the session and the
// verified display, bookkeeping). Prints images per second and the share of each stage.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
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
#include "fake_tv/art_server.h"
#include "fake_tv/d2d_service.h"
#include "library/image_codec.h"
#include "library/image_prep.h"
#include "tv/art/art_session.h"
#include "worker/job_env.h"
#include "worker/session_television.h"
#include "worker/upload_job.h"
#include "worker/worker.h"
#include "worker/worker_clock.h"
#include "worker/worker_event.h"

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

template <class F>
auto timed(Clock::duration& into, F&& call) {
    auto start = Clock::now();
    auto result = call();
    into += Clock::now() - start;
    return result;
}

// Times every television call by stage around the jobs' television.
class TimedTelevision final : public worker::JobTelevision {
public:
    TimedTelevision(worker::JobTelevision& inner, Times& times) : inner_(inner), times_(times) {}

    Status ensure_session(const std::string& address) override {
        return timed(times_.waiting, [&] { return inner_.ensure_session(address); });
    }
    Status open_fresh_session(const std::string& address) override {
        return timed(times_.waiting, [&] { return inner_.open_fresh_session(address); });
    }
    void close_session() override { inner_.close_session(); }
    Result<worker::UploadedArtwork> upload_image(const fs::path& jpeg) override {
        return timed(times_.transfer, [&] { return inner_.upload_image(jpeg); });
    }
    Status select_image_verified(const std::string& content_id) override {
        return timed(times_.waiting, [&] { return inner_.select_image_verified(content_id); });
    }
    Status delete_image_list(const std::string& content_id) override { return inner_.delete_image_list(content_id); }
    Result<std::vector<tv::TvArtwork>> load_tv_inventory() override { return inner_.load_tv_inventory(); }
    Result<std::string> get_current_artwork() override { return inner_.get_current_artwork(); }
    Result<std::vector<worker::ThumbnailBytes>> get_thumbnail_list(const std::vector<std::string>& ids) override {
        return inner_.get_thumbnail_list(ids);
    }
    Result<worker::ThumbnailBytes> get_thumbnail(const std::string& id) override { return inner_.get_thumbnail(id); }

private:
    worker::JobTelevision& inner_;
    Times& times_;
};

// Counts the finished uploads and keeps the failure, if any.
struct CountingEvents {
    std::uint64_t done = 0;
    std::string failure;
    const worker::WorkerContext context{nullptr, [this](worker::WorkerEvent event, const std::shared_ptr<void>&) {
                                            if (auto* finished = event.get_if<worker::WorkerEvent::UploadFinished>())
                                                done = finished->done;
                                            if (auto* failed = event.get_if<worker::WorkerEvent::JobFailed>())
                                                failure = fmt::format("{}: {}", failed->job, failed->message);
                                        }};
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

std::vector<fs::path> copies(const std::string& jpeg, const fs::path& folder) {
    fs::create_directories(folder);
    std::vector<fs::path> images;
    for (int i = 1; i <= kImages; ++i) {
        images.push_back(folder / fmt::format("photo-{:02}.jpg", i));
        if (auto written = data::write_file_durably(images.back(), jpeg); !written) {
            std::fprintf(stderr, "%s\n", written.error().text.c_str());
            std::exit(1);
        }
    }
    return images;
}

// The whole road through a spawned worker; returns the seconds from the command to UploadFinished.
double through_the_worker(const std::string& jpeg, const fs::path& base) {
    auto paths = data::resolve_data_paths_under(base);
    if (!paths) {
        std::fprintf(stderr, "%s\n", paths.error().text.c_str());
        std::exit(1);
    }
    const std::vector<fs::path> images = copies(jpeg, paths->collections_dir / "Bench");
    fake_tv::ArtServer server{fake_tv::ArtServer::Options{}};
    fake_tv::D2dArtHandlers d2d{server};

    std::mutex mutex;
    std::condition_variable changed;
    std::optional<std::string> outcome;
    worker::WorkerContext context;
    context.shell_handles = std::make_shared<int>(0);
    context.sink = [&](worker::WorkerEvent event, const std::shared_ptr<void>&) {
        std::lock_guard lock(mutex);
        if (auto* finished = event.get_if<worker::WorkerEvent::UploadFinished>()) {
            outcome = fmt::format("{} of {}", finished->done, finished->total);
        } else if (auto* failed = event.get_if<worker::WorkerEvent::JobFailed>()) {
            outcome = fmt::format("failed: {}: {}", failed->job, failed->message);
        }
        changed.notify_all();
    };
    worker::WorkerOptions options;
    options.art.port = server.port();
    options.art.rest_port = 1;  // no device REST service on the fake: refused at once
    auto handle = worker::spawn_worker(*paths, std::move(context), options);
    if (!handle) {
        std::fprintf(stderr, "%s\n", handle.error().text.c_str());
        std::exit(1);
    }
    auto start = Clock::now();
    (void)worker::send_worker_command(*handle,
                                      worker::WorkerCommand::UploadImages{server.address(), images, true, false});
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return outcome.has_value(); });
    const double elapsed = seconds(Clock::now() - start);
    if (*outcome != fmt::format("{} of {}", kImages, kImages)) {
        std::fprintf(stderr, "worker batch %s\n", outcome->c_str());
        std::exit(1);
    }
    std::printf("through the worker: %d images in %.2f s: %.2f images/s\n", kImages, elapsed, kImages / elapsed);
    return elapsed;
}

}  // namespace

int main() {
    const fs::path base =
        fs::temp_directory_path() / fmt::format("easelry-worker-bench-{}", Clock::now().time_since_epoch().count());
    fs::remove_all(base);

    auto generation_start = Clock::now();
    auto jpeg = library::encode_pixels(photo_like(kWidth, kHeight), library::ImageFormat::Jpeg, 90);
    if (!jpeg) {
        std::fprintf(stderr, "encoding failed: %s\n", jpeg.error().text.c_str());
        return 1;
    }
    std::printf("generated a %u x %u JPEG of %.1f MB in %.1f s; %d copies per run\n", kWidth, kHeight,
                jpeg->size() / 1e6, seconds(Clock::now() - generation_start), kImages);

    through_the_worker(*jpeg, base / "worker");

    data::DataPaths paths = data::DataPaths::under(base / "staged");
    const std::vector<fs::path> images = copies(*jpeg, paths.collections_dir / "Bench");
    fake_tv::ArtServer server{fake_tv::ArtServer::Options{}};
    fake_tv::D2dArtHandlers d2d{server};
    tv::ArtConnectOptions options;
    options.port = server.port();
    std::optional<tv::ArtSession> slot;
    auto connect = [&](const std::string& address) -> Status {
        if (slot && slot->address == address) return success();
        auto session = tv::connect_art_channel(address, "", options);
        if (!session) return session.error();
        slot = std::move(*session);
        return success();
    };
    worker::SessionTelevision session_tv(slot, worker::SessionUpkeep{connect, connect});
    Times times;
    TimedTelevision television(session_tv, times);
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
                       .events = events.context,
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
    worker::upload_images(env, {.address = server.address(), .images = images, .show_first = true});
    const auto total = Clock::now() - start;
    if (!events.failure.empty() || events.done != kImages) {
        std::fprintf(stderr, "batch failed after %llu: %s\n", static_cast<unsigned long long>(events.done),
                     events.failure.c_str());
        return 1;
    }
    std::uint64_t received = 0;
    for (const auto& upload : d2d.uploads()) received += upload.image_size;
    const double all = seconds(total);
    const double other = all - seconds(times.preparation) - seconds(times.transfer) - seconds(times.waiting);
    std::printf("through the upload job, staged: %d images (%.1f MB prepared) in %.2f s: %.2f images/s\n", kImages,
                received / 1e6, all, kImages / all);
    std::printf("  preparation  %6.2f s  %5.1f %%\n", seconds(times.preparation),
                100 * seconds(times.preparation) / all);
    std::printf("  transfer     %6.2f s  %5.1f %%  (send_image, D2D socket, image_added)\n", seconds(times.transfer),
                100 * seconds(times.transfer) / all);
    std::printf("  waiting      %6.2f s  %5.1f %%  (session checks, verified display)\n", seconds(times.waiting),
                100 * seconds(times.waiting) / all);
    std::printf("  bookkeeping  %6.2f s  %5.1f %%  (hashing, fingerprints, record saves)\n", other, 100 * other / all);
    slot.reset();
    fs::remove_all(base);
    return 0;
}
