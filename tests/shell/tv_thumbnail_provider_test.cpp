/*
 * Tests for the TV thumbnail image provider: it decodes cached files asynchronously at a requested
 * width, refuses files outside its cache folder, reports files that fail to decode, and answers
 * every pending request when it is closed. The fixture builds the provider over a temporary cache
 * folder with a report callback, and load turns a source string into a finished response.
 */
#include <QImage>
#include <QQuickTextureFactory>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "library/image_codec.h"
#include "main/images/tv_thumbnail_provider.h"
#include "support/image_objects.h"
#include "support/temp_dir.h"

namespace easelry::shell {
namespace {

namespace fs = std::filesystem;

// Members are built in declaration order, so the provider comes last and is destroyed first,
// before the folder, lock and list its callback uses. reported is guarded by lock, and readers
// take the same lock.
struct ProviderFixture : ::testing::Test {
    testing::TempDir folder;
    fs::path cache = folder / "tv-thumbnails";
    std::mutex lock;
    QStringList reported;
    TvThumbnailProvider provider{cache, [this](const QString& line) {
                                     std::lock_guard guard(lock);
                                     reported << line;
                                 }};

    // The cache folder is created only after the provider was built with its path.
    ProviderFixture() { fs::create_directories(cache); }

    // The finished response for a source, or null when it did not finish in time.
    std::unique_ptr<QQuickImageResponse> load(const QString& source, QSize size = {}) {
        // The provider receives only the part after the scheme and provider name, so that prefix
        // is cut from the full source.
        const QString prefix = QStringLiteral("image://tv-thumbnail/");
        std::unique_ptr<QQuickImageResponse> response(provider.requestImageResponse(source.mid(prefix.size()), size));
        QSignalSpy finished(response.get(), &QQuickImageResponse::finished);
        // The test waits only if no finished signal was recorded yet, and gives up after 10
        // seconds with a null result.
        if (finished.isEmpty() && !finished.wait(10'000)) return nullptr;
        return response;
    }
    static QImage image_of(QQuickImageResponse& response) {
        // The factory is held in a unique_ptr so it is deleted after its image is copied out. A
        // null factory gives a null image.
        std::unique_ptr<QQuickTextureFactory> factory(response.textureFactory());
        return factory ? factory->image() : QImage();
    }
};

TEST_F(ProviderFixture, DecodesACachedFileAtTheTilesWidth) {
    // The image is a 64 by 36 three-channel block of one grey level, encoded as PNG into the
    // cache.
    library::Pixels pixels{64, 36, 3, std::vector<std::uint8_t>(64 * 36 * 3, 90)};
    auto png = library::encode_pixels(pixels, library::ImageFormat::Png);
    ASSERT_TRUE(png);
    testing::write_file(cache / "abc.png", *png);
    auto whole = load(tv_thumbnail_source("MY_F1", cache / "abc.png", 1));
    ASSERT_TRUE(whole);
    EXPECT_EQ(image_of(*whole).size(), QSize(64, 36));
    // A width of 32 with height 0 keeps the aspect ratio: 36 times 32 / 64 gives 18.
    auto smaller = load(tv_thumbnail_source("MY_F1", cache / "abc.png", 2), QSize(32, 0));
    ASSERT_TRUE(smaller);
    EXPECT_EQ(image_of(*smaller).size(), QSize(32, 18));
    EXPECT_TRUE(reported.isEmpty());
}

// Shut-down closes the provider while the engine may keep it: no decode runs after
// that, every answer asked for is given (the engine's reader deletes only those it
// has), and later requests are refused.
TEST_F(ProviderFixture, AClosedProviderLeavesNoDecodeRunningAndAnswersEveryRequest) {
    // Twenty-four requests are made, each for its own cached file, before any has a chance to
    // finish.
    library::Pixels pixels{64, 36, 3, std::vector<std::uint8_t>(64 * 36 * 3, 90)};
    auto png = library::encode_pixels(pixels, library::ImageFormat::Png);
    ASSERT_TRUE(png);
    const QString prefix = QStringLiteral("image://tv-thumbnail/");
    std::vector<std::unique_ptr<QQuickImageResponse>> asked;
    std::vector<std::unique_ptr<QSignalSpy>> answered;
    for (int i = 0; i < 24; ++i) {
        const fs::path file = cache / ("t" + std::to_string(i) + ".png");
        testing::write_file(file, *png);
        const QString source = tv_thumbnail_source("MY_F" + std::to_string(i), file, 1);
        asked.emplace_back(provider.requestImageResponse(source.mid(prefix.size()), {}));
        answered.push_back(std::make_unique<QSignalSpy>(asked.back().get(), &QQuickImageResponse::finished));
    }
    // Closing with a zero wait must still leave no image objects alive, yet each of the 24
    // responses must later emit finished.
    provider.close(std::chrono::milliseconds(0));
    EXPECT_EQ(easelry::testing::live_image_objects(), "");
    for (std::size_t i = 0; i < answered.size(); ++i)
        EXPECT_TRUE(!answered[i]->isEmpty() || answered[i]->wait(10'000)) << "request " << i << " was never answered";
    // A request after closing gets a response carrying the closing error and not an image.
    auto later = load(tv_thumbnail_source("MY_F0", cache / "t0.png", 2));
    ASSERT_TRUE(later);
    EXPECT_EQ(later->errorString(), "The window is closing");
    provider.close(std::chrono::milliseconds(0));  // shut-down may come twice
}

// A cached file that is not a picture gives a null image and one report line naming the content
// id.
TEST_F(ProviderFixture, AFileThatDoesNotDecodeIsReportedOnce) {
    testing::write_file(cache / "bad.jpg", "not a picture");
    auto response = load(tv_thumbnail_source("MY_F9", cache / "bad.jpg", 1));
    ASSERT_TRUE(response);
    EXPECT_TRUE(image_of(*response).isNull());
    std::lock_guard guard(lock);
    ASSERT_EQ(reported.size(), 1);
    EXPECT_TRUE(reported[0].startsWith("TV thumbnail cache could not be decoded for MY_F9: "))
        << reported[0].toStdString();
}

// A file beside the cache, one reached through "..", and one in a subfolder are all refused. So
// are malformed ids, and none of these refusals is reported.
TEST_F(ProviderFixture, OnlyFilesOfTheCacheAreRead) {
    testing::write_file(folder / "secret.png", "x");
    for (const fs::path& file : {folder / "secret.png", cache / ".." / "secret.png", cache / "sub" / "x.png"}) {
        auto response = load(tv_thumbnail_source("MY_F1", file, 1));
        ASSERT_TRUE(response);
        EXPECT_EQ(response->errorString(), "Not a cached TV thumbnail") << file;
    }
    for (const char* id : {"", "1/2", "1/!!/??", "1/YQ/YQ/YQ"}) {
        auto response = load(QStringLiteral("image://tv-thumbnail/") + id);
        ASSERT_TRUE(response);
        EXPECT_EQ(response->errorString(), "Not a cached TV thumbnail") << id;
    }
    EXPECT_TRUE(reported.isEmpty());
}

}  // namespace
}  // namespace easelry::shell
