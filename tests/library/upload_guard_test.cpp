// The upload guard over pictures of every kind: a set's own scaled, re-encoded
// thumbnail of the prepared picture passes it, another app's different picture fails.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <filesystem>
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

// The guard's own table: every kind of picture as the program prepares it (3840 x 2160,
// quality 92), and the thumbnails a set makes of it (480 x 270, 960 x 540 and 320 x 180
// at quality 70 to 95, some with their tones moved, dithered or placed half a pixel
// further). Each kind's own thumbnails pass;
// a thumbnail of a picture of another kind, or of another picture of the same kind,
// fails. Plain pictures of nearly one colour (a flat wall, a 7-level wall, fine noise
// over mid grey) are alike to the guard: pairs of them are left out of the different
// pictures.
TEST(UploadGuard, TheSetsOwnThumbnailPassesForEveryKindOfPictureAndAnotherPictureFails) {
    constexpr std::uint32_t kW = kPreparedWidth, kH = kPreparedHeight;
    struct Picture {
        const char* kind;
        const char* name;
        Pixels pixels;
        bool plain;  // nearly one colour over the whole picture
    };
    std::vector<Picture> table;
    table.push_back({"photo", "photo 5", fixtures::photo_pixels(5, kW, kH), false});
    table.push_back({"photo", "photo 99", fixtures::photo_pixels(99, kW, kH), false});
    table.push_back({"photo", "scene 1", fixtures::scene_pixels(1, kW, kH), false});
    table.push_back({"photo", "scene 2", fixtures::scene_pixels(2, kW, kH), false});
    table.push_back({"fine texture", "blurred noise 1", fixtures::blurred_noise_pixels(1, kW, kH), true});
    table.push_back({"fine texture", "blurred noise 2", fixtures::blurred_noise_pixels(2, kW, kH), true});
    table.push_back({"fine texture", "foliage 1", fixtures::foliage_pixels(1, kW, kH), false});
    table.push_back({"fine texture", "foliage 2", fixtures::foliage_pixels(2, kW, kH), false});
    table.push_back({"soft gradient", "sky, 4 levels", fixtures::soft_gradient_pixels(4, 170, 0, true, kW, kH), false});
    table.push_back(
        {"soft gradient", "wall, 7 levels", fixtures::soft_gradient_pixels(7, 120, 1, false, kW, kH), true});
    table.push_back(
        {"soft gradient", "sky, 10 levels", fixtures::soft_gradient_pixels(10, 150, 2, true, kW, kH), false});
    table.push_back(
        {"soft gradient", "wall, 13 levels", fixtures::soft_gradient_pixels(13, 90, 0, false, kW, kH), false});
    table.push_back(
        {"soft gradient", "sky, 13 levels", fixtures::soft_gradient_pixels(13, 180, 1, true, kW, kH), false});
    table.push_back({"flat area", "grey wall", fixtures::flat_pixels(128, 128, 128, kW, kH), true});
    table.push_back({"flat area", "blue wall", fixtures::flat_pixels(30, 50, 110, kW, kH), false});

    struct Made {
        ImageSignature prepared;
        std::vector<ImageSignature> thumbnails;
    };
    TempDir dir;
    std::vector<Made> made;
    for (Picture& picture : table) {
        const fs::path prepared = dir / "prepared.jpg";
        write_file(prepared, *encode_pixels(picture.pixels, ImageFormat::Jpeg, kPreparedQuality));
        Made m{*image_signature(prepared), {}};
        // A set whose scaler places the picture half a thumbnail pixel further.
        const fs::path moved = dir / "moved.jpg";
        write_file(moved, *encode_pixels(shifted(picture.pixels, 4), ImageFormat::Jpeg, kPreparedQuality));
        for (int quality : {70, 95}) {
            const std::string moved_bytes = easelry::testing::read_file(moved);
            auto thumbnail = render_thumbnail_jpeg(ImageSource(moved, moved_bytes), {480, 270}, quality);
            ASSERT_TRUE(thumbnail) << thumbnail.error().text;
            write_file(dir / "thumbnail.jpg", *thumbnail);
            m.thumbnails.push_back(*image_signature(dir / "thumbnail.jpg"));
        }
        const std::string bytes = easelry::testing::read_file(prepared);
        for (ImageSize size : {ImageSize{480, 270}, ImageSize{960, 540}, ImageSize{320, 180}})
            for (int quality : {70, 80, 90, 95}) {
                auto thumbnail = render_thumbnail_jpeg(ImageSource(prepared, bytes), size, quality);
                ASSERT_TRUE(thumbnail) << thumbnail.error().text;
                write_file(dir / "thumbnail.jpg", *thumbnail);
                m.thumbnails.push_back(*image_signature(dir / "thumbnail.jpg"));
                if (size.width != 480) continue;
                const fs::path plain = dir / "plain.jpg";
                fs::copy_file(dir / "thumbnail.jpg", plain, fs::copy_options::overwrite_existing);
                write_file(dir / "thumbnail.jpg", tone_moved(plain, quality));
                m.thumbnails.push_back(*image_signature(dir / "thumbnail.jpg"));
                write_file(dir / "thumbnail.jpg", dithered(plain, quality));
                m.thumbnails.push_back(*image_signature(dir / "thumbnail.jpg"));
            }
        picture.pixels = Pixels{};
        made.push_back(std::move(m));
    }

    // What each kind measured: own thumbnails passed / all, the worst colour distance and
    // the worst share of clear hash bits flipped; the same for different pictures.
    struct Figures {
        int passed = 0, all = 0;
        float colour = 0;
        float flipped = 0;
        float least_colour = 1e9f;
        int full_test_passed = 0;  // signature_match, the duplicate search's test
        int worst_hash_bits = 0;
    };
    std::vector<std::pair<std::string, Figures>> own, different;
    auto figures_of = [](std::vector<std::pair<std::string, Figures>>& list, const std::string& kind) -> Figures& {
        for (auto& [k, f] : list)
            if (k == kind) return f;
        return list.emplace_back(kind, Figures{}).second;
    };
    auto count = [](Figures& f, const GuardDistance& d, bool passed, const ImageSignature& a, const ImageSignature& b) {
        f.full_test_passed += signature_match(a, b) ? 1 : 0;
        f.worst_hash_bits = std::max(f.worst_hash_bits, std::popcount(a.dhash ^ b.dhash));
        f.all += 1;
        f.passed += passed ? 1 : 0;
        f.colour = std::max(f.colour, d.colour);
        f.least_colour = std::min(f.least_colour, d.colour);
        if (d.clear_bits > 0) f.flipped = std::max(f.flipped, float(d.flipped_bits) / float(d.clear_bits));
    };
    for (std::size_t i = 0; i < table.size(); ++i) {
        SCOPED_TRACE(table[i].name);
        for (const ImageSignature& thumbnail : made[i].thumbnails) {
            const auto distance = guard_distance(made[i].prepared, thumbnail);
            ASSERT_TRUE(distance);
            const bool passed = is_thumbnail_of(made[i].prepared, thumbnail);
            EXPECT_TRUE(passed) << "colour " << distance->colour << ", " << distance->flipped_bits << " of "
                                << distance->clear_bits << " clear bits flipped";
            count(figures_of(own, table[i].kind), *distance, passed, made[i].prepared, thumbnail);
        }
        for (std::size_t j = 0; j < table.size(); ++j) {
            if (j == i || (table[i].plain && table[j].plain)) continue;
            const ImageSignature& other = made[j].thumbnails.back();  // 320 x 180 at quality 95
            const auto distance = guard_distance(made[i].prepared, other);
            ASSERT_TRUE(distance);
            const bool passed = is_thumbnail_of(made[i].prepared, other);
            EXPECT_FALSE(passed) << "against " << table[j].name << ": colour " << distance->colour << ", "
                                 << distance->flipped_bits << " of " << distance->clear_bits << " clear bits flipped";
            count(figures_of(different, table[i].kind), *distance, passed, made[i].prepared, other);
        }
    }
    std::string report =
        "kind          | own passed | worst colour | worst clear bits flipped | worst hash bits | full test passed | "
        "different passed | least colour\n";
    for (const auto& [kind, f] : own) {
        const Figures& d = figures_of(different, kind);
        report += fmt::format(
            "{:<13} | {:>3} of {:<3} | {:>12.2f} | {:>23.0f}% | {:>15} | {:>7} of {:<6} | {:>6} of {:<7} | "
            "{:.2f}\n",
            kind, f.passed, f.all, f.colour, 100 * f.flipped, f.worst_hash_bits, f.full_test_passed, f.all, d.passed,
            d.all, d.least_colour);
    }
    std::printf("%s", report.c_str());
}

}  // namespace
