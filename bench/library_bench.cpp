// Times the library's image work against the same work done by the `vips`
// command-line tool and `b3sum`, on inputs generated in a temporary folder.
// The last three lines are the ratios (ours / reference), one per figure.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "data/state.h"
#include "library/fingerprints.h"
#include "library/image_codec.h"
#include "library/image_prep.h"
#include "library/library_scan.h"

namespace fs = std::filesystem;
using namespace easelry::library;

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

void run(const std::string& command) {
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
}

void write_bytes(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A photograph-like picture: smooth colour fields with fine noise, so that JPEG
// data has a realistic size.
Pixels photo(std::uint32_t width, std::uint32_t height, unsigned seed) {
    Pixels p;
    p.width = width;
    p.height = height;
    p.channels = 3;
    p.data.resize(static_cast<std::size_t>(width) * height * 3);
    std::uint32_t noise = seed * 2654435761u + 1;
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            noise = noise * 1664525u + 1013904223u;
            int n = static_cast<int>((noise >> 24) & 15) - 8;
            std::uint8_t* px = p.data.data() + (static_cast<std::size_t>(y) * width + x) * 3;
            px[0] = static_cast<std::uint8_t>(std::clamp(int(x * 255 / width) + n, 0, 255));
            px[1] = static_cast<std::uint8_t>(std::clamp(int(y * 255 / height) + n, 0, 255));
            px[2] = static_cast<std::uint8_t>(std::clamp(int((x / 97 + y / 61 + seed * 40) % 256) + n, 0, 255));
        }
    return p;
}

std::string jpeg_of(const Pixels& pixels, int quality) {
    auto bytes = encode_pixels(pixels, ImageFormat::Jpeg, quality);
    if (!bytes) {
        std::fprintf(stderr, "encoding failed: %s\n", bytes.error().text.c_str());
        std::exit(1);
    }
    return *bytes;
}

std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

// 1. prepare_image on a 6000 x 4000 JPEG against vips resize + crop + JPEG save.
double figure_prepare(const fs::path& root) {
    const fs::path source = root / "source-6000x4000.jpg";
    write_bytes(source, jpeg_of(photo(6000, 4000, 1), 90));
    int round = 0;
    fs::path prepared;
    double ours = median_seconds(
        5, [&] { prepared = root / fmt::format("prepared-{}", round++); },
        [&] {
            auto result = prepare_image(source, prepared);
            if (!result) {
                std::fprintf(stderr, "prepare_image: %s\n", result.error().text.c_str());
                std::exit(1);
            }
        });
    const fs::path mid = root / "mid.v";
    const fs::path out = root / "cli-prepared.jpg";
    double cli = median_seconds(
        5, [] {},
        [&] {
            run(fmt::format("vips resize {} {} 0.64 --kernel lanczos3", quoted(source), quoted(mid)));
            run(fmt::format("vips crop {} '{}[Q=92,subsample-mode=on,strip]' 0 200 3840 2160", quoted(mid),
                            out.string()));
        });
    std::printf("prepare_image 6000x4000 -> 3840x2160: %.3f s; vips resize + crop + save Q92 4:2:0: %.3f s\n", ours,
                cli);
    return ours / cli;
}

// 2. First scan of 500 generated 4000 x 3000 JPEGs against vips thumbnail per file plus b3sum.
double figure_first_scan(const fs::path& root) {
    const fs::path collections = root / "collections";
    std::vector<std::string> bases;
    for (unsigned i = 0; i < 8; ++i) bases.push_back(jpeg_of(photo(4000, 3000, 10 + i), 85));
    std::vector<fs::path> large;
    for (int i = 0; i < 500; ++i) {
        fs::path p = collections / "Large" / fmt::format("photo-{:03}.jpg", i);
        write_bytes(p, bases[i % bases.size()]);
        large.push_back(p);
    }
    bases.clear();
    ScanStats stats;
    double ours = seconds_of([&] {
        easelry::data::PersistentState state;
        auto images = scan_collection_folder(collections, {"Large"}, state, root / "thumbs-large", {0, &stats});
        if (!images || images->size() != 500) {
            std::fprintf(stderr, "first scan failed\n");
            std::exit(1);
        }
    });
    const fs::path cli_thumbs = root / "cli-thumbs";
    fs::create_directories(cli_thumbs);
    double cli = seconds_of([&] {
        for (std::size_t i = 0; i < large.size(); ++i)
            run(fmt::format("vips thumbnail {} {} 128 --height 72", quoted(large[i]),
                            quoted(cli_thumbs / fmt::format("{}.jpg", i))));
        run(fmt::format("b3sum {}/*.jpg > /dev/null", quoted(collections / "Large")));
    });
    std::printf(
        "first scan of 500 x 4000x3000 JPEG (hash + thumbnail): %.3f s (%zu hashed, %zu thumbnails); "
        "vips thumbnail per file + b3sum: %.3f s\n",
        ours, stats.files_hashed, stats.thumbnails_made, cli);
    return ours / cli;
}

// 3. Rescan of 10,000 unchanged images against a walk that reads each entry's metadata once.
double figure_rescan(const fs::path& root, std::size_t& opened) {
    const fs::path collections = root / "collections";
    const std::string tiny = jpeg_of(photo(32, 18, 3), 80);
    for (int d = 0; d < 100; ++d)
        for (int f = 0; f < 100; ++f)
            write_bytes(collections / "Many" / fmt::format("d{:02}", d) / fmt::format("i{:02}.jpg", f), tiny);
    easelry::data::PersistentState state;
    auto made = scan_collection_folder(collections, {"Many"}, state, root / "thumbs-many");
    if (!made || made->size() != 10000) {
        std::fprintf(stderr, "scan of 10,000 images failed\n");
        std::exit(1);
    }
    ScanStats stats;
    double ours = median_seconds(
        11, [] {},
        [&] {
            auto images = scan_collection_folder(collections, {"Many"}, state, root / "thumbs-many", {0, &stats});
            if (!images || images->size() != 10000) std::exit(1);
        });
    std::size_t walked = 0;
    double plain = median_seconds(
        11, [&] { walked = 0; },
        [&] {
            std::error_code ec;
            for (fs::recursive_directory_iterator it(collections / "Many", ec), end; it != end; it.increment(ec)) {
                auto metadata = easelry::data::read_file_metadata(it->path());
                if (metadata && !metadata->is_directory) ++walked;
            }
        });
    opened = stats.headers_read + stats.files_hashed + stats.thumbnails_made;
    std::printf(
        "rescan of 10,000 unchanged images: %.3f s (image files opened: %zu); plain metadata walk of %zu files: "
        "%.3f s\n",
        ours, opened, walked, plain);
    return ours / plain;
}

}  // namespace

int main(int argc, char** argv) {
    // Figures to run ("prepare", "scan", "rescan"); all by default.
    std::vector<std::string> chosen(argv + 1, argv + argc);
    auto wanted = [&](const char* name) {
        return chosen.empty() || std::find(chosen.begin(), chosen.end(), name) != chosen.end();
    };
    std::random_device rd;
    const fs::path root = fs::temp_directory_path() / fmt::format("easelry-library-bench-{}", rd());
    fs::create_directories(root);
    std::printf("inputs in %s, %u hardware threads\n", root.c_str(), std::thread::hardware_concurrency());

    std::vector<std::pair<std::string, double>> ratios;
    std::size_t opened = 0;
    if (wanted("prepare")) ratios.emplace_back("prepare_image", figure_prepare(root));
    if (wanted("scan")) ratios.emplace_back("first_scan", figure_first_scan(root));
    if (wanted("rescan")) ratios.emplace_back("rescan", figure_rescan(root, opened));

    std::error_code ec;
    fs::remove_all(root, ec);
    for (const auto& [name, ratio] : ratios) std::printf("%s: %.2f\n", name.c_str(), ratio);
    return opened == 0 ? 0 : 1;
}
