// Times the Collections page's models on a library of 10,000 images in 20 collections:
// one search keystroke (filter and model update), a selection change, and applying a
// ThumbnailsLoaded of 1,000 television thumbnails, each beside the time of sorting the
// same 10,000 records once, and beside the window's budget of 50 ms for a keystroke
// and for Select all. The last lines are the ratios beside their goals.
#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench_common.h"
#include "main/handlers/handler_env.h"
#include "main/registrations.h"
#include "main/worker_events.h"

namespace fs = std::filesystem;
using namespace easelry;
using shell::WindowFacade;
using worker::WorkerEvent;

namespace {

double seconds_of(const std::function<void()>& work) {
    auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The median of `runs` timings, each after `setup` (not timed).
double median_seconds(int runs, const std::function<void()>& setup, const std::function<void()>& work) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        setup();
        times.push_back(seconds_of(work));
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

std::vector<library::LibraryImage> make_library(int count, int collections) {
    std::mt19937 random(7);
    std::vector<library::LibraryImage> images;
    for (int i = 0; i < count; ++i) {
        library::LibraryImage image;
        image.folder = fmt::format("collection-{:02}", i % collections);
        image.file_name = fmt::format("IMG_{:05}.jpg", random() % 100000);
        image.relative_path = image.folder + "/" + image.file_name;
        image.path = fs::path("/data/collections") / image.folder / image.file_name;
        image.width = 3840;
        image.height = 2160;
        image.display_count = random() % 4;
        image.last_displayed = image.display_count ? "2024-05-01T07:00:00.123+02:00" : "Never";
        if (i % 3 == 0) image.tv_content_id = fmt::format("MY_F{:05}", i);
        image.thumbnail = fs::path("/data/cache/thumbnails") / fmt::format("{:016x}.jpg", random());
        images.push_back(std::move(image));
    }
    return images;
}

std::vector<library::Collection> make_collections(int collections) {
    std::vector<library::Collection> list;
    for (int i = 0; i < collections; ++i) {
        library::Collection c;
        c.folder = fmt::format("collection-{:02}", i);
        c.name = fmt::format("Collection {}", i);
        list.push_back(std::move(c));
    }
    return list;
}

// One window with the shell's handlers, its models filled by a LibraryLoaded.
struct Page {
    WindowFacade window{nullptr};
    shell::HandlerEnv env;
    QObject handlers;

    explicit Page(const std::vector<library::LibraryImage>& images, int collections) {
        env.shared.window = &window;
        shell::register_window_callbacks(window, env, handlers);
        apply(WorkerEvent::LibraryLoaded{images, make_collections(collections)});
    }
    void apply(WorkerEvent event) { shell::apply_worker_event(window, env.shared, event); }
    void type(const QString& text) {
        window.setSearchText(text);
        window.refreshImageList();
    }
};

// The television's list of `count` artworks, and a report of the thumbnails of the
// first `loaded` of them, each a small file in `folder`.
struct TvThumbnails {
    std::vector<tv::TvArtwork> artworks;
    WorkerEvent::ThumbnailsLoaded report;

    TvThumbnails(int count, int loaded, const fs::path& folder) {
        for (int i = 0; i < count; ++i)
            artworks.push_back({fmt::format("MY_F{:05}", i), "MY-C0002", "", "none", 3840, 2160});
        for (int i = 0; i < loaded; ++i) {
            fs::path file = folder / fmt::format("MY_F{:05}.jpg", i);
            if (!fs::exists(file)) std::ofstream(file) << "jpeg";
            report.thumbnails.emplace_back(fmt::format("MY_F{:05}", i), file);
        }
        report.loaded = static_cast<std::uint64_t>(loaded);
        report.total = static_cast<std::uint64_t>(count);
    }
};

double thumbnails_seconds(int artworks, int loaded, const fs::path& folder,
                          const std::vector<library::LibraryImage>& images) {
    Page page(images, 20);
    TvThumbnails tv(artworks, loaded, folder);
    return median_seconds(
        5,
        [&] {
            page.apply(WorkerEvent::TvArtworkLoaded{tv.artworks, "", {}, ""});
        },
        [&] { page.apply(tv.report); });
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    constexpr int kImages = 10'000;
    constexpr int kCollections = 20;
    const auto images = make_library(kImages, kCollections);

    // Sorting the same records once, by their library key.
    const double sort = median_seconds(
        7, [] {},
        [&] {
            auto copy = images;
            std::sort(copy.begin(), copy.end(),
                      [](const auto& a, const auto& b) { return a.relative_path < b.relative_path; });
        });
    const double copy_only = median_seconds(
        7, [] {}, [&] { auto copy = images; });
    const double sort_alone = std::max(sort - copy_only, 1e-9);

    std::unique_ptr<Page> page;
    const double first_load = seconds_of([&] { page = std::make_unique<Page>(images, kCollections); });
    // A library reload while the page shows it: the event's records are made outside the timing.
    std::optional<WorkerEvent> reload;
    const double load = median_seconds(
        5,
        [&] {
            reload.emplace(WorkerEvent::LibraryLoaded{images, make_collections(kCollections)});
        },
        [&] { page->apply(std::move(*reload)); });

    // Typing "img_01" one character after the other, from an empty field.
    const QString word = QStringLiteral("img_01");
    std::vector<double> keys;
    for (int round = 0; round < 5; ++round) {
        page->type(QString());
        for (int n = 1; n <= word.size(); ++n) keys.push_back(seconds_of([&] { page->type(word.left(n)); }));
    }
    std::sort(keys.begin(), keys.end());
    const double key_median = keys[keys.size() / 2];
    const double key_worst = keys.back();
    // The heaviest keystroke: every image still listed.
    const double key_all = median_seconds(
        7, [&] { page->type(QStringLiteral("zz")); }, [&] { page->type(QStringLiteral(".jpg")); });
    // Selecting every listed image and clearing again.
    const double select_all = median_seconds(
        7, [&] { page->window.setAllImagesSelected(false); }, [&] { page->window.setAllImagesSelected(true); });

    const fs::path folder = fs::temp_directory_path() / "easelry-collections-bench";
    fs::create_directories(folder);
    const double thumbs_1k = thumbnails_seconds(1'000, 1'000, folder, images);
    const double thumbs_10k = thumbnails_seconds(10'000, 1'000, folder, images);
    fs::remove_all(folder);

    std::printf("library: %d images in %d collections\n", kImages, kCollections);
    std::printf("sort of the records once:            %8.3f ms (copy %.3f ms not counted)\n", sort_alone * 1e3,
                copy_only * 1e3);
    std::printf("first LibraryLoaded into the models: %8.3f ms\n", first_load * 1e3);
    std::printf("LibraryLoaded again, median:         %8.3f ms\n", load * 1e3);
    std::printf("search keystroke, median of %zu:      %8.3f ms (worst %.3f ms)\n", keys.size(), key_median * 1e3,
                key_worst * 1e3);
    std::printf("keystroke listing all 10,000:        %8.3f ms\n", key_all * 1e3);
    std::printf("select all 10,000:                   %8.3f ms\n", select_all * 1e3);
    std::printf("ThumbnailsLoaded 1,000 of 1,000:     %8.3f ms\n", thumbs_1k * 1e3);
    std::printf("ThumbnailsLoaded 1,000 of 10,000:    %8.3f ms\n", thumbs_10k * 1e3);
    std::printf("(%s)\n\n", bench::load_text().c_str());
    const double key_ratio = key_median / sort_alone;
    const double thumbs_ratio = thumbs_10k / thumbs_1k;
    // The window's budgets for one keystroke and for Select all; the models' share of it.
    const double key_budget = key_worst / 0.050, all_budget = key_all / 0.050, select_budget = select_all / 0.050;
    bench::print_goal({"keystroke / sort", key_ratio, "<= 3.0", key_ratio <= 3.0});
    bench::print_goal({"slowest keystroke / 50 ms", key_budget, "<= 1.0", key_budget <= 1.0});
    bench::print_goal({"all-listed keystroke / 50 ms", all_budget, "<= 1.0", all_budget <= 1.0});
    bench::print_goal({"select all / 50 ms", select_budget, "<= 1.0", select_budget <= 1.0});
    // Only the loaded rows are touched: the same time whatever the library's size.
    bench::print_goal({"ThumbnailsLoaded 10,000 / 1,000 rows", thumbs_ratio, "<= 1.5", thumbs_ratio <= 1.5});
    return 0;
}
