// Resampling pipelines built and dropped on every core at once, the way a first scan
// renders thumbnails. The image library's shared code memory must hold up: a race in
// it shows as a crash or a heap abort of this program, not as a failed check.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "library/image_fixtures.h"

namespace easelry::library {
namespace {

using namespace std::chrono_literals;

// Long enough for the race to show in most runs where the pipelines are not kept apart.
constexpr auto kChurn = 10s;

TEST(ImagePipelines, BuiltAndDroppedOnEveryCoreAtOnce) {
    easelry::testing::TempDir dir;
    // Tiny sources, so that building and dropping the pipelines is most of the work.
    const std::vector<std::filesystem::path> sources = {
        fixtures::write_image(dir / "a.jpg", fixtures::gradient(40, 30), ImageFormat::Jpeg),
        fixtures::write_image(dir / "b.png", fixtures::gradient(30, 44, 4, 1), ImageFormat::Png),
        fixtures::write_image(dir / "c.webp", fixtures::gradient(52, 21, 3, 2), ImageFormat::Webp),
    };
    const unsigned threads = std::max(2u, std::thread::hardware_concurrency());
    const auto until = std::chrono::steady_clock::now() + kChurn;
    std::atomic<unsigned long> rounds{0};
    std::atomic<unsigned long> failures{0};
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            for (unsigned i = t; std::chrono::steady_clock::now() < until; ++i) {
                const auto& source = sources[i % sources.size()];
                StagedError failure;
                const bool ok = render_thumbnail_jpeg(source, {7, 5}, 80).ok() &&
                                render_signature_pictures(source).ok() &&
                                render_fill_jpeg(source, {16, 9}, 80, failure).ok();
                (ok ? rounds : failures).fetch_add(1);
            }
            end_image_work_on_this_thread();
        });
    }
    for (auto& thread : pool) thread.join();
    EXPECT_EQ(failures.load(), 0u);
    EXPECT_GT(rounds.load(), 0u);
}

}  // namespace
}  // namespace easelry::library
