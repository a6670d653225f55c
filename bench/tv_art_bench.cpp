// The TV Art page's work on the UI thread with 500 television artworks whose
// thumbnails are cached: the duplicate plan of "Delete duplicates" and the
// TvArtworkLoaded event applied to the window's models, each printed next to decoding
// the same 500 thumbnails once with the library's decoder (what the UI thread must not
// exceed: plan <= 1.2x, rows <= 0.1x). The thumbnails event that follows the list is
// printed too.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <QCoreApplication>

#include <fmt/format.h>

#include "bench_common.h"
#include "data/data_paths.h"
#include "data/ownership.h"
#include "library/image_codec.h"
#include "library/image_prep.h"
#include "main/handlers/cleanup_handlers.h"
#include "main/window/dialog_state.h"
#include "main/window/window_facade.h"
#include "main/worker_events.h"
#include "worker/command_channel.h"
#include "worker/worker_event.h"

namespace {

namespace fs = std::filesystem;
using namespace easelry;
using bench::fail;
using bench::Samples;

constexpr int kArtworks = 500;
constexpr std::uint32_t kWidth = 480;  // a television thumbnail of a 16:9 artwork
constexpr std::uint32_t kHeight = 270;
constexpr int kRuns = 5;

// A picture of its own for each artwork, every tenth one a copy of the one before.
library::Pixels thumbnail(int index) {
    const int seed = index % 10 == 9 ? index - 1 : index;
    library::Pixels p{kWidth, kHeight, 3, std::vector<std::uint8_t>(std::size_t(kWidth) * kHeight * 3), {}};
    for (std::uint32_t y = 0; y < kHeight; ++y)
        for (std::uint32_t x = 0; x < kWidth; ++x) {
            std::uint8_t* px = p.data.data() + (std::size_t(y) * kWidth + x) * 3;
            px[0] = static_cast<std::uint8_t>(x * 255 / kWidth + (seed & 255));
            px[1] = static_cast<std::uint8_t>(y * 255 / kHeight + (seed >> 8) * 128);
            px[2] = static_cast<std::uint8_t>((x / 24 + y / 18) * 13 + (seed % 7) * 36);
        }
    return p;
}

std::string content_id(int index) { return fmt::format("MY_F{:04}", index + 1); }

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const fs::path base = fs::temp_directory_path() /
                          fmt::format("easelry-tv-art-bench-{}", bench::Clock::now().time_since_epoch().count());
    auto paths = data::resolve_data_paths_under(base);
    if (!paths) fail(paths.error().text);

    // The plan deletes only the program's own uploads to the television the rows came from.
    worker::WorkerEvent::TvArtworkLoaded listed;
    listed.tv_id = "bench-tv";
    worker::WorkerEvent::ThumbnailsLoaded thumbnails;
    data::Ownership ownership = data::default_ownership();
    std::vector<fs::path> files;
    for (int i = 0; i < kArtworks; ++i) {
        auto jpeg = library::encode_pixels(thumbnail(i), library::ImageFormat::Jpeg, 85);
        if (!jpeg) fail(jpeg.error().text);
        auto file =
            library::store_cached_thumbnail(paths->tv_thumbnails_dir,
                                            library::tv_thumbnail_key(listed.tv_id, content_id(i)), "jpg", *jpeg);
        if (!file) fail(file.error().text);
        files.push_back(*file);
        listed.artworks.push_back({content_id(i), "MY-C0002", fmt::format("2026:01:{:02} 09:30:00", 1 + i % 28),
                                   i % 3 ? "shadowbox_polar" : "none", 3840, 2160});
        if (i % 2 == 0) {
            listed.owned.push_back(content_id(i));
            ownership.televisions[listed.tv_id][content_id(i)].content_id = content_id(i);
        }
        thumbnails.thumbnails.emplace_back(content_id(i), *file);
    }
    if (auto saved = data::save_ownership(*paths, ownership); !saved) fail(saved.error().text);
    listed.current = content_id(kArtworks - 1);
    thumbnails.loaded = thumbnails.total = kArtworks;

    shell::WindowFacade window(nullptr);
    shell::HandlerEnv env;
    auto [sender, receiver] = worker::make_channel<worker::WorkerCommand>();
    env.worker = worker::WorkerHandle{std::move(sender), std::make_shared<std::atomic<bool>>(false), nullptr};
    env.paths = *paths;
    env.shared.window = &window;
    env.background = std::make_shared<shell::BackgroundWork>(std::make_shared<shell::EventGate>(&window));

    // Each run takes the four in turn, so a change of the machine's load falls on all.
    Samples decoding, rows, shown, plan;
    for (int run = 0; run < kRuns; ++run) {
        decoding.add(bench::seconds_of([&] {
            for (const auto& file : files)
                if (!library::decode_pixels(file, 4)) fail("a thumbnail did not decode");
        }));
        rows.add(bench::seconds_of([&] { shell::apply_worker_event(window, env.shared, listed); }));
        shown.add(bench::seconds_of([&] { shell::apply_worker_event(window, env.shared, thumbnails); }));
        window.dialog()->setOpen(false);
        // The plan runs on the shell's pool: timed to its answer shown in the dialog.
        plan.add(bench::seconds_of([&] {
            shell::handle_delete_duplicates(window, env);
            if (!env.background->wait_for(std::chrono::minutes(10))) fail("the duplicate plan did not end");
            QCoreApplication::sendPostedEvents();
        }));
    }
    if (window.tvArtworks()->count() != kArtworks) fail("the rows did not arrive");
    if (window.dialog()->title() != QLatin1String("Delete duplicate TV artwork?"))
        fail("the duplicate plan found nothing: " + window.dialog()->title().toStdString());

    std::printf("TV Art page, %d artworks with cached %u x %u JPEG thumbnails (%s)\n", kArtworks, kWidth, kHeight,
                bench::load_text().c_str());
    std::printf("  decoding the thumbnails once (library decoder, RGBA): %s\n", decoding.text("ms", 1e3).c_str());
    std::printf("  TvArtworkLoaded applied to the models:               %s\n", rows.text("ms", 1e3).c_str());
    std::printf("  ThumbnailsLoaded applied to the models:              %s\n", shown.text("ms", 1e3).c_str());
    std::printf("  duplicate plan (Delete duplicates, to its dialog):   %s\n", plan.text("ms", 1e3).c_str());
    std::printf("    %s\n", window.dialog()->message().section(QLatin1Char('\n'), 0, 0).toStdString().c_str());
    std::printf("  rows / decoding %s; plan / decoding %s\n", bench::ratio_text(rows, decoding).c_str(),
                bench::ratio_text(plan, decoding).c_str());
    const double rows_ratio = rows.median() / decoding.median();
    const double plan_ratio = plan.median() / decoding.median();
    bench::print_goal({"TvArtworkLoaded rows / thumbnail decoding", rows_ratio, "<= 0.1", rows_ratio <= 0.1});
    bench::print_goal({"duplicate plan / thumbnail decoding", plan_ratio, "<= 1.2", plan_ratio <= 1.2});

    std::error_code ec;
    fs::remove_all(base, ec);
    return 0;
}
