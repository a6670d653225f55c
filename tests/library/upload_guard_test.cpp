// The upload guard over pictures of every kind: a set's own scaled, re-encoded
// thumbnail of the prepared picture passes it, another app's different picture fails.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "library/image_codec.h"
#include "library/image_prep.h"
#include "library/signatures.h"
#include "picture_kinds.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace easelry::library;
using easelry::testing::TempDir;
using easelry::testing::write_file;

// The picture as a set's scaler places it: `shift` pixels further right and down.
Pixels shifted(const Pixels& pixels, std::uint32_t shift) {
    Pixels out = pixels;
    for (std::uint32_t y = 0; y < pixels.height; ++y)
        for (std::uint32_t x = 0; x < pixels.width; ++x) {
            const std::uint32_t from_x = x < shift ? 0 : x - shift, from_y = y < shift ? 0 : y - shift;
            std::copy_n(&pixels.data[(std::size_t{from_y} * pixels.width + from_x) * 3], 3,
                        &out.data[(std::size_t{y} * pixels.width + x) * 3]);
        }
    return out;
}

// A set's thumbnail that also moved the tones a little: 3 levels lighter, 4 % less contrast.
std::string tone_moved(const fs::path& thumbnail, int quality) {
    auto pixels = decode_pixels(thumbnail, 3);
    if (!pixels) throw std::runtime_error(pixels.error().text);
    for (auto& level : pixels->data)
        level = static_cast<std::uint8_t>(std::clamp(std::lround(128 + (level - 128) * 0.96 + 3), 0l, 255l));
    return *encode_pixels(*pixels, ImageFormat::Jpeg, quality);
}

// A set's thumbnail from a picture pipeline of its own: a gamma of 0.97 and the grain of
// dithering down to 8 bits (up to 2 levels either way), which breaks the ties of
// neighbouring cells in soft pictures.
std::string dithered(const fs::path& thumbnail, int quality) {
    auto pixels = decode_pixels(thumbnail, 3);
    if (!pixels) throw std::runtime_error(pixels.error().text);
    std::uint32_t seed = 12345;
    for (auto& level : pixels->data) {
        seed = seed * 1664525u + 1013904223u;
        const double grain = static_cast<double>(seed >> 29) * (4.0 / 7.0) - 2.0;
        const double curved = 255.0 * std::pow(level / 255.0, 0.97);
        level = static_cast<std::uint8_t>(std::clamp(std::lround(curved + grain), 0l, 255l));
    }
    return *encode_pixels(*pixels, ImageFormat::Jpeg, quality);
}

// A picture of the guard's table, made at any size.
struct Picture {
    const char* kind;
    const char* name;
    std::function<Pixels(std::uint32_t, std::uint32_t)> make;
    bool plain;  // nearly one colour over the whole picture
};

std::vector<Picture> guard_pictures() {
    using namespace fixtures;
    using Size = std::uint32_t;
    return {
        {"photo", "photo 5", [](Size w, Size h) { return photo_pixels(5, w, h); }, false},
        {"photo", "photo 99", [](Size w, Size h) { return photo_pixels(99, w, h); }, false},
        {"photo", "scene 1", [](Size w, Size h) { return scene_pixels(1, w, h); }, false},
        {"photo", "scene 2", [](Size w, Size h) { return scene_pixels(2, w, h); }, false},
        {"fine texture", "blurred noise 1", [](Size w, Size h) { return blurred_noise_pixels(1, w, h); }, true},
        {"fine texture", "blurred noise 2", [](Size w, Size h) { return blurred_noise_pixels(2, w, h); }, true},
        {"fine texture", "foliage 1", [](Size w, Size h) { return foliage_pixels(1, w, h); }, false},
        {"fine texture", "foliage 2", [](Size w, Size h) { return foliage_pixels(2, w, h); }, false},
        {"soft gradient", "sky, 4 levels", [](Size w, Size h) { return soft_gradient_pixels(4, 170, 0, true, w, h); },
         false},
        {"soft gradient", "wall, 7 levels", [](Size w, Size h) { return soft_gradient_pixels(7, 120, 1, false, w, h); },
         true},
        {"soft gradient", "sky, 10 levels", [](Size w, Size h) { return soft_gradient_pixels(10, 150, 2, true, w, h); },
         false},
        {"soft gradient", "wall, 13 levels",
         [](Size w, Size h) { return soft_gradient_pixels(13, 90, 0, false, w, h); }, false},
        {"soft gradient", "sky, 13 levels", [](Size w, Size h) { return soft_gradient_pixels(13, 180, 1, true, w, h); },
         false},
        {"flat area", "grey wall", [](Size w, Size h) { return flat_pixels(128, 128, 128, w, h); }, true},
        {"flat area", "blue wall", [](Size w, Size h) { return flat_pixels(30, 50, 110, w, h); }, false},
    };
}

ImageSignature signature_of(const fs::path& file, const std::string& bytes) {
    write_file(file, bytes);
    auto signature = image_signature(file);
    if (!signature) throw std::runtime_error(signature.error().text);
    return *signature;
}

std::string thumbnail_of(const fs::path& prepared, ImageSize size, int quality) {
    const std::string bytes = easelry::testing::read_file(prepared);
    auto thumbnail = render_thumbnail_jpeg(ImageSource(prepared, bytes), size, quality);
    if (!thumbnail) throw std::runtime_error(thumbnail.error().text);
    return *thumbnail;
}

// What one kind measured: own thumbnails passed / all, the worst colour distance, the
// worst share of clear hash bits flipped; the same for different pictures.
struct Figures {
    int passed = 0, all = 0;
    float colour = 0;
    float flipped = 0;
    float least_colour = 1e9f;
    int full_test_passed = 0;  // signature_match, the duplicate search's test
    int worst_hash_bits = 0;

    void count(const GuardDistance& d, bool pass, const ImageSignature& a, const ImageSignature& b) {
        full_test_passed += signature_match(a, b) ? 1 : 0;
        worst_hash_bits = std::max(worst_hash_bits, std::popcount(a.dhash ^ b.dhash));
        all += 1;
        passed += pass ? 1 : 0;
        colour = std::max(colour, d.colour);
        least_colour = std::min(least_colour, d.colour);
        if (d.clear_bits > 0) flipped = std::max(flipped, float(d.flipped_bits) / float(d.clear_bits));
    }
};

class UploadGuard : public ::testing::TestWithParam<std::string> {};

// The guard's own table, a kind of picture a row: every picture of the kind as the
// program prepares it (3840 x 2160, quality 92), and the thumbnails a set makes of it
// (480 x 270, 960 x 540 and 320 x 180 at quality 70 to 95, some with their tones moved,
// dithered or placed half a pixel further). Its own thumbnails pass; a set's thumbnail
// of any other picture, of this kind or another, fails. Plain pictures of nearly one
// colour (a flat wall, a 7-level wall, fine noise over mid grey) are alike to the
// guard: pairs of them are left out of the different pictures. Pictures of the other
// kinds are made at 960 x 540 and prepared from there, as the program prepares a
// smaller photo, which keeps each row's cost to its own kind.
TEST_P(UploadGuard, TheSetsOwnThumbnailPassesAndAnotherPictureFails) {
    const std::string kind = GetParam();
    TempDir dir;
    const fs::path prepared = dir / "prepared.jpg", thumbnail = dir / "thumbnail.jpg";
    struct Made {
        const Picture* picture;
        ImageSignature prepared;
        std::vector<ImageSignature> thumbnails;  // the last: 320 x 180 at quality 95
    };
    const std::vector<Picture> table = guard_pictures();
    std::vector<Made> made;
    for (const Picture& picture : table) {
        if (picture.kind != kind) {
            const Pixels small = picture.make(960, 540);
            write_file(dir / "small.jpg", *encode_pixels(small, ImageFormat::Jpeg, kPreparedQuality));
            fs::create_directories(dir / "cache");
            auto ready = prepare_image(dir / "small.jpg", dir / "cache");
            ASSERT_TRUE(ready) << ready.error().text;
            auto signature = image_signature(*ready);
            ASSERT_TRUE(signature) << signature.error().text;
            Made m{&picture, *signature, {}};
            m.thumbnails.push_back(signature_of(thumbnail, thumbnail_of(*ready, {320, 180}, 95)));
            made.push_back(std::move(m));
            continue;
        }
        const Pixels pixels = picture.make(kPreparedWidth, kPreparedHeight);
        // A set whose scaler places the picture half a thumbnail pixel further.
        const fs::path moved = dir / "moved.jpg";
        write_file(moved, *encode_pixels(shifted(pixels, 4), ImageFormat::Jpeg, kPreparedQuality));
        Made m{&picture, signature_of(prepared, *encode_pixels(pixels, ImageFormat::Jpeg, kPreparedQuality)), {}};
        for (int quality : {70, 95})
            m.thumbnails.push_back(signature_of(thumbnail, thumbnail_of(moved, {480, 270}, quality)));
        for (ImageSize size : {ImageSize{480, 270}, ImageSize{960, 540}, ImageSize{320, 180}})
            for (int quality : {70, 80, 90, 95}) {
                m.thumbnails.push_back(signature_of(thumbnail, thumbnail_of(prepared, size, quality)));
                if (size.width != 480) continue;
                const fs::path plain = dir / "plain.jpg";
                fs::copy_file(thumbnail, plain, fs::copy_options::overwrite_existing);
                m.thumbnails.push_back(signature_of(thumbnail, tone_moved(plain, quality)));
                m.thumbnails.push_back(signature_of(thumbnail, dithered(plain, quality)));
            }
        made.push_back(std::move(m));
    }

    Figures own, different;
    for (const Made& mine : made) {
        if (mine.picture->kind != kind) continue;
        SCOPED_TRACE(mine.picture->name);
        for (const ImageSignature& shown : mine.thumbnails) {
            const auto distance = guard_distance(mine.prepared, shown);
            ASSERT_TRUE(distance);
            const bool passed = is_thumbnail_of(mine.prepared, shown);
            EXPECT_TRUE(passed) << "colour " << distance->colour << ", " << distance->flipped_bits << " of "
                                << distance->clear_bits << " clear bits flipped";
            own.count(*distance, passed, mine.prepared, shown);
        }
        for (const Made& other : made) {
            if (&other == &mine || (mine.picture->plain && other.picture->plain)) continue;
            const auto distance = guard_distance(mine.prepared, other.thumbnails.back());
            ASSERT_TRUE(distance);
            const bool passed = is_thumbnail_of(mine.prepared, other.thumbnails.back());
            EXPECT_FALSE(passed) << "against " << other.picture->name << ": colour " << distance->colour << ", "
                                 << distance->flipped_bits << " of " << distance->clear_bits << " clear bits flipped";
            different.count(*distance, passed, mine.prepared, other.thumbnails.back());
        }
    }
    std::printf(
        "kind | own passed | worst colour | worst clear bits flipped | worst hash bits | full test passed | "
        "different passed | least colour\n%s | %d of %d | %.2f | %.0f%% | %d | %d of %d | %d of %d | %.2f\n",
        kind.c_str(), own.passed, own.all, own.colour, 100 * own.flipped, own.worst_hash_bits, own.full_test_passed,
        own.all, different.passed, different.all, different.least_colour);
}

INSTANTIATE_TEST_SUITE_P(EveryKindOfPicture, UploadGuard,
                         ::testing::Values("photo", "fine texture", "soft gradient", "flat area"),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string name;
                             for (char c : info.param)
                                 if (c != ' ') name += c;
                             return name;
                         });

}  // namespace
