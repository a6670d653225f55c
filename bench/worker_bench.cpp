// A batch upload of generated 6000 x 4000 JPEGs to the fake television on loopback,
// through the upload job, against the same images uploaded strictly one after another
// (prepare, then upload, then the next) and against every core preparing one image at
// the rate of a single preparation. The two batches run in turn; prints images per
// second with medians and spreads, each stage's time, and the ratios beside their goal.
#include <sys/resource.h>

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

#include "bench_common.h"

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

// Each batch uploads this many copies; the finished count from the events and the fake
// television's upload list must both reach it, and every per-image figure divides by it.
constexpr int kImages = 24;
// Each round runs both batches, and the order alternates through (side + r) % 2: with three rounds
// the in-turn batch goes first in rounds 0 and 2 and the upload job goes first in round 1.
constexpr int kRounds = 3;
constexpr std::uint32_t kWidth = 6000;
constexpr std::uint32_t kHeight = 4000;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The processor time this process has used, every thread together.
double cpu_seconds() {
    // User and system time are added together, so the figure covers every thread of the process,
    // including the fake television's.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto of = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return of(usage.ru_utime) + of(usage.ru_stime);
}

// Stage times summed over every round of one side; preparation is added from each preparing
// thread, so it can exceed the wall time of the batch.
struct Times {
    Clock::duration preparation{};
    Clock::duration transfer{};
    Clock::duration waiting{};
};

// Adds the call's elapsed time to `into` and hands back whatever the call returned, so a wrapped
// method keeps its own result type.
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
    // Holds references only, so the wrapped television and the Times must outlive this object;
    // calls not listed as timed below pass straight through.
    TimedTelevision(worker::JobTelevision& inner, Times& times) : inner_(inner), times_(times) {}

    Result<std::vector<tv::DiscoveredTv>> discover(const std::string& saved) override { return inner_.discover(saved); }
    // Connecting and opening or checking sessions count as waiting, not as transfer.
    Result<worker::PairedTelevision> connect(const std::string& address) override {
        return timed(times_.waiting, [&] { return inner_.connect(address); });
    }
    std::uint16_t art_port() const override { return inner_.art_port(); }
    std::string address() const override { return inner_.address(); }
    Status change_matte(const std::string& content_id, const std::string& matte_id) override {
        return inner_.change_matte(content_id, matte_id);
    }
    Result<std::string> set_art_mode(bool on) override { return inner_.set_art_mode(on); }
    Result<std::string> get_art_mode() override { return inner_.get_art_mode(); }
    Result<std::string> get_art_mode_settings() override { return inner_.get_art_mode_settings(); }
    Result<std::string> set_art_mode_setting(const std::string& name, const std::string& value) override {
        return inner_.set_art_mode_setting(name, value);
    }

    Status ensure_session(const std::string& address) override {
        return timed(times_.waiting, [&] { return inner_.ensure_session(address); });
    }
    Status open_fresh_session(const std::string& address) override {
        return timed(times_.waiting, [&] { return inner_.open_fresh_session(address); });
    }
    void close_session() override { inner_.close_session(); }
    std::string identity() const override { return inner_.identity(); }
    // Only the image upload itself counts as transfer time.
    Result<tv::UploadedImage> upload_image(const fs::path& jpeg, const tv::UploadHooks& hooks) override {
        return timed(times_.transfer, [&] { return inner_.upload_image(jpeg, hooks); });
    }
    // Selecting the uploaded image and waiting for its confirmation also counts as waiting.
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
    Status get_thumbnails(const std::vector<std::string>& ids, std::size_t in_flight,
                          const tv::ThumbnailSink& each) override {
        return inner_.get_thumbnails(ids, in_flight, each);
    }

private:
    worker::JobTelevision& inner_;
    Times& times_;
};

// Counts the finished uploads and keeps the failure, if any.
struct CountingEvents {
    // Copied from the event's own count rather than incremented, so the last UploadFinished event
    // decides the value.
    std::uint64_t done = 0;
    // Empty means no JobFailed event arrived; a later failure replaces an earlier one.
    std::string failure;
    // The handler captures `this`, so the object must stay where it was built; a copy would still
    // write into the original.
    const worker::WorkerContext context{nullptr, [this](worker::WorkerEvent event, const std::shared_ptr<void>&) {
                                            if (auto* finished = event.get_if<worker::WorkerEvent::UploadFinished>())
                                                done = finished->done;
                                            if (auto* failed = event.get_if<worker::WorkerEvent::JobFailed>())
                                                failure = fmt::format("{}: {}", failed->job, failed->message);
                                        }};
};

// A red ramp across, a green ramp down, a blue block pattern and 0 to 15 of grain from a fixed
// seed, so every run encodes the same picture; sums wrap in the 8-bit cast, e.g. x = 5999 gives
// 5999 * 255 / 6000 = 254, plus grain 15 = 269, stored as 13.
library::Pixels photo_like(std::uint32_t width, std::uint32_t height) {
    library::Pixels pixels{.width = width, .height = height, .channels = 3, .data = {}, .memory = {}};
    pixels.data.resize(static_cast<std::size_t>(width) * height * 3);
    std::mt19937 noise(7);
    for (std::uint32_t y = 0; y < height; ++y) {
        // The row offset is computed in size_t before indexing into the 72 million byte buffer.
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

// Writes kImages identical files, photo-01.jpg to photo-24.jpg, and ends the process on the first
// write that fails.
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

// One batch on a fresh data folder and a fresh fake television; the seconds it took.
// `in_turn` uploads image after image through upload_batch, as batches ran before
// images were prepared ahead.
double one_batch(const std::string& jpeg, const fs::path& base, bool in_turn, Times& times) {
    // Every batch gets its own data folder and fake television, so neither side sees files,
    // inventory or uploads left by another.
    data::DataPaths paths = data::DataPaths::under(base);
    const std::vector<fs::path> images = copies(jpeg, paths.collections_dir / "Bench");
    fake_tv::ArtServer server{fake_tv::ArtServer::Options{}};
    // The D2D handlers record each upload the server receives; that list is checked against the
    // image count after the batch.
    fake_tv::D2dArtHandlers d2d{server};
    worker::WorkerState worker;
    worker.paths = paths;
    worker.settings = data::default_settings();
    worker.state = data::default_state();
    worker.ownership = data::default_ownership();
    worker.options.art.port = server.port();
    // The device summary's REST probe goes to a closed port on the same address.
    worker.options.art.rest_port = 1;
    // The job environment sees only the timing wrapper, so every television call from either path
    // passes through TimedTelevision.
    worker::SessionTelevision session_tv(worker);
    TimedTelevision television(session_tv, times);
    CountingEvents events;
    data::Settings& settings = worker.settings;
    data::PersistentState& state = worker.state;
    data::Ownership& ownership = worker.ownership;
    auto clock = worker::system_worker_clock();
    // Nothing here sets the flag, so the jobs always run to their end.
    std::atomic<bool> cancel{false};
    // The prepare hook may run on several threads at once; the lock covers only the addition to
    // the shared sum, after prepare_image has returned, so the preparations themselves overlap.
    std::mutex preparation_mutex;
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
                           std::lock_guard lock(preparation_mutex);
                           times.preparation += Clock::now() - start;
                           return prepared;
                       }};
    // The clock starts after the copies are written and the server is up, so setup is not part of
    // the measured seconds.
    const auto start = Clock::now();
    if (in_turn) {
        for (std::size_t k = 0; k < images.size(); ++k) {
            // Each image is its own batch call; only the last one, k = 23 of 24, asks for the
            // image to be shown.
            auto sent = worker::upload_batch(env, images[k], k + 1 == images.size(), server.address());
            if (!sent) bench::fail("in-turn upload failed: " + sent.error().text);
        }
    } else {
        // The upload job reports through events rather than a return value, so success is read
        // from the counting context below.
        worker::run_upload_images(env, {.address = server.address(), .images = images, .show_last = true});
        if (!events.failure.empty() || events.done != kImages) {
            bench::fail(fmt::format("batch failed after {}: {}", events.done, events.failure));
        }
    }
    const double elapsed = seconds(Clock::now() - start);
    // Whichever path ran, the fake television must have received exactly one upload per image.
    if (d2d.uploads().size() != images.size()) bench::fail("the television did not get every image");
    // The session is closed before the folder is removed, so the teardown of the session is not
    // measured and no open connection outlives the server.
    session_tv.close_session();
    fs::remove_all(base);
    return elapsed;
}

}  // namespace

int main() {
    const fs::path base = bench::fresh_temp_dir("worker-bench");
    // Encoded once at quality 90; every batch and the single runs use copies of these same bytes.
    auto jpeg = library::encode_pixels(photo_like(kWidth, kHeight), library::ImageFormat::Jpeg, 90);
    if (!jpeg) bench::fail("encoding failed: " + jpeg.error().text);
    // hardware_concurrency may report 0, so the count is at least 1 for the divisions below.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    std::printf("a %u x %u JPEG of %.1f MB, %d copies per batch, %u hardware threads, %s\n", kWidth, kHeight,
                jpeg->size() / 1e6, kImages, cores, bench::load_text().c_str());

    // The rate of one preparation alone.
    bench::Samples single;
    double single_cpu = 0;
    {
        const fs::path source = base / "single" / "photo.jpg";
        fs::create_directories(source.parent_path());
        if (!data::write_file_durably(source, *jpeg)) bench::fail("could not write the source");
        // Five runs, each into its own prepared-r folder, so no run finds the output of an earlier
        // one.
        for (int r = 0; r < 5; ++r) {
            const double cpu_before = cpu_seconds();
            single.add(bench::seconds_of([&] {
                if (!library::prepare_image(source, base / "single" / fmt::format("prepared-{}", r)))
                    bench::fail("prepare_image failed");
            }));
            single_cpu += cpu_seconds() - cpu_before;
        }
    }

    bench::Samples in_turn, batch;
    Times in_turn_times, batch_times;
    double batch_cpu = 0;
    for (int r = 0; r < kRounds; ++r) {
        for (int side = 0; side < 2; ++side) {
            // The side order flips each round: r = 0 runs in-turn then batch, r = 1 batch then
            // in-turn, r = 2 in-turn then batch.
            const bool turn = (side + r) % 2 == 0;
            const double cpu_before = cpu_seconds();
            // Folders are named by side and round, e.g. "batch-1", under the one temporary base.
            const double s = one_batch(*jpeg, base / fmt::format("{}-{}", turn ? "in-turn" : "batch", r), turn,
                                       turn ? in_turn_times : batch_times);
            (turn ? in_turn : batch).add(s / kImages);
            // Processor time is kept for the upload job only, and it spans the whole one_batch
            // call, file copies and teardown included.
            if (!turn) batch_cpu += cpu_seconds() - cpu_before;
        }
    }
    fs::remove_all(base);

    // Images per second from the median seconds per image, e.g. 0.5 s gives 2 images/s.
    auto rate = [](const bench::Samples& per_image) { return 1.0 / per_image.median(); };
    // Cores busy divides all processor time by the median run time times the run count, e.g. 10 s
    // of processor time over 5 runs with a median of 0.8 s gives 2.5 cores.
    std::printf("\none prepare_image: %s (%.2f images/s), %.2f s of processor time each (%.1f cores busy)\n",
                single.text("s").c_str(), rate(single), single_cpu / single.values.size(),
                single_cpu / (single.median() * single.values.size()));
    std::printf("one after another: %s per image: %.2f images/s\n", in_turn.text("s").c_str(), rate(in_turn));
    std::printf("batch (run_upload_images): %s per image: %.2f images/s\n", batch.text("s").c_str(), rate(batch));
    auto stages = [](const char* name, const Times& t, double all) {
        std::printf(
            "  %s, all rounds: preparation %.2f s (summed over threads), transfer %.2f s, waiting %.2f s, "
            "wall %.2f s\n",
            name, seconds(t.preparation), seconds(t.transfer), seconds(t.waiting), all);
    };
    // Wall seconds over all rounds, rebuilt from the per-image values, so they cover only the
    // timed part of each batch.
    double in_turn_all = 0, batch_all = 0;
    for (double v : in_turn.values) in_turn_all += v * kImages;
    for (double v : batch.values) batch_all += v * kImages;
    stages("one after another", in_turn_times, in_turn_all);
    stages("batch", batch_times, batch_all);
    // Processor time per image divides by kRounds * kImages = 72; the cores figure sets processor
    // time against the summed wall time of the batch side.
    std::printf("  batch: %.2f s of processor time per image, %.1f of %u cores busy\n", batch_cpu / (kRounds * kImages),
                batch_cpu / batch_all, cores);
    // The load is printed again after the runs, so it can be set beside the one printed at the
    // start.
    std::printf("(%s)\n\n", bench::load_text().c_str());

    // The ratio of per-image medians equals the ratio of rates, e.g. 1.2 s one after another
    // against 0.6 s batched gives 2.0, which meets the goal of 1.8.
    const double speedup = in_turn.median() / batch.median();
    // Set against every core preparing at the single rate, e.g. 8 cores at 0.5 images/s is 4
    // images/s, and a batch rate of 2.6 gives 0.65, above the goal of 0.6.
    const double of_cores = rate(batch) / (cores * rate(single));
    bench::print_goal({"batch images/s / one after another", speedup, ">= 1.8", speedup >= 1.8});
    std::printf("cores x single-prepare rate = %.2f images/s\n", cores * rate(single));
    bench::print_goal({"batch images/s / (cores x single prepare)", of_cores, ">= 0.6", of_cores >= 0.6});
    // A goal that falls short is only printed; it does not change the exit code.
    return 0;
}
