/*
 * Builds small signatures of an image (a 16 x 9 colour grid and the difference hash of a 9 x 8
 * grey picture) and compares two of them in two ways: a score for choosing the closest of several
 * artworks, and the guard that weighs only the hash bits the prepared picture sets clearly. It
 * also plans which duplicate artworks of a television to delete, by hashing the exact decoded
 * pixels of cached thumbnails and keeping one artwork per equal key.
 */
#include "library/signatures.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <map>

#include "data/blake3_hash.h"
#include "data/ownership.h"
#include "library/image_codec.h"
#include "library/image_prep.h"

namespace easelry::library {

namespace fs = std::filesystem;

// Bits are filled row by row, left to right, the first compared pair landing in the most
// significant bit; each is 1 when a cell's rounded grey is above its right neighbour's, e.g. greys
// 100 and 90 give 1, 90 and 90 give 0.
std::uint64_t difference_hash(const std::vector<std::uint8_t>& rgb) {
    auto grey = [&](int x, int y) {
        const std::uint8_t* p = rgb.data() + (static_cast<std::size_t>(y) * 9 + x) * 3;
        return std::lround(0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2]);
    };
    std::uint64_t hash = 0;
    // Too short a picture hashes to 0, the same value as one in which no cell is brighter than its
    // right neighbour.
    if (rgb.size() < 9 * 8 * 3) return hash;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) hash = (hash << 1) | (grey(x, y) > grey(x + 1, y) ? 1u : 0u);
    return hash;
}

Result<ImageSignature> image_signature(const fs::path& path) {
    auto pictures = render_signature_pictures(path);
    if (!pictures) return pictures.error();
    ImageSignature signature;
    signature.colors = std::move(pictures->colors);
    // The hash is taken before the grid is moved into the signature; the other order would hash an
    // emptied vector.
    signature.dhash = difference_hash(pictures->grid);
    signature.grid = std::move(pictures->grid);
    return signature;
}

std::optional<float> signature_match(const ImageSignature& local, const ImageSignature& tv) {
    if (local.colors.empty() || local.colors.size() != tv.colors.size()) return std::nullopt;
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < local.colors.size(); ++i)
        sum += static_cast<std::uint64_t>(std::abs(int(local.colors[i]) - int(tv.colors[i])));
    float mean = static_cast<float>(sum) / static_cast<float>(local.colors.size());
    if (mean > 12.0f) return std::nullopt;
    int distance = std::popcount(local.dhash ^ tv.dhash);
    if (distance >= 9) return std::nullopt;
    // Mean colour difference and hash distance are summed: mean 3.5 with 2 differing bits scores
    // 5.5; the cut-offs reject a mean of 12.5 or 9 differing bits.
    return mean + static_cast<float>(distance);
}

namespace {

// Grey levels by which two neighbouring cells of the prepared picture differ clearly:
// more than a set's scaling and re-encoding moves a cell.
constexpr double kClearGreyLevels = 6.0;
// Of the bits whose cells differ clearly, at most this share may flip.
constexpr double kFlippedShare = 0.25;

// Unrounded grey of cell (x, y) in the 9-wide RGB grid, with the same weights as difference_hash.
double grid_grey(const std::vector<std::uint8_t>& rgb, int x, int y) {
    const std::uint8_t* p = rgb.data() + (static_cast<std::size_t>(y) * 9 + x) * 3;
    return 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2];
}

}  // namespace

std::optional<GuardDistance> guard_distance(const ImageSignature& prepared, const ImageSignature& shown) {
    // Both grids must hold exactly 216 bytes, since the cell reads below index them without bounds
    // checks.
    if (prepared.colors.empty() || prepared.colors.size() != shown.colors.size() || prepared.grid.size() != 9 * 8 * 3 ||
        shown.grid.size() != 9 * 8 * 3)
        return std::nullopt;
    GuardDistance distance;
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < prepared.colors.size(); ++i)
        sum += static_cast<std::uint64_t>(std::abs(int(prepared.colors[i]) - int(shown.colors[i])));
    distance.colour = static_cast<float>(sum) / static_cast<float>(prepared.colors.size());
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const double step = grid_grey(prepared.grid, x, y) - grid_grey(prepared.grid, x + 1, y);
            // Near-equal neighbours are skipped: a step of 4 grey levels adds nothing, one of 6 or
            // more adds a clear bit.
            if (std::abs(step) < kClearGreyLevels) continue;
            ++distance.clear_bits;
            const double seen = grid_grey(shown.grid, x, y) - grid_grey(shown.grid, x + 1, y);
            // A bit flips when the shown picture's step has the other sign; an equal pair in
            // `shown` counts as not brighter.
            if ((step > 0) != (seen > 0)) ++distance.flipped_bits;
        }
    return distance;
}

bool is_thumbnail_of(const ImageSignature& prepared, const ImageSignature& shown) {
    const auto distance = guard_distance(prepared, shown);
    // The allowed flips are truncated: 10 clear bits allow 2, 3 allow none; a picture with no
    // clear bit passes on colour alone.
    return distance && distance->colour <= 12.0f &&
           distance->flipped_bits <= static_cast<int>(kFlippedShare * distance->clear_bits);
}

std::string keep_digits(std::string_view text) {
    std::string out;
    for (char c : text)
        if (c >= '0' && c <= '9') out += c;
    return out;
}

namespace {

struct DuplicateEntry {
    std::string content_id;
    // Digits of the upload time or, without one, of the television's image date; compared as text
    // to pick the latest.
    std::string sort_key;
    bool is_current = false;
    bool uploaded_here = false;  // this program uploaded it to this television
};

// BLAKE3 of the width and height (4 bytes big-endian each) and the RGBA bytes.
std::string picture_key(const Pixels& rgba) {
    unsigned char header[8];
    for (int i = 0; i < 4; ++i) {
        // Width and height are written most significant byte first, e.g. a width of 1920 gives 00
        // 00 07 80, so equal pixel bytes of differently shaped pictures get different keys.
        header[i] = static_cast<unsigned char>(rgba.width >> (24 - 8 * i));
        header[4 + i] = static_cast<unsigned char>(rgba.height >> (24 - 8 * i));
    }
    data::Blake3 hasher;
    hasher.update(header, sizeof header);
    hasher.update(rgba.data.data(), rgba.data.size());
    return hasher.hex_digest();
}

// The television's image date: what follows the last "  |  " of the details.
std::string_view image_date_of(std::string_view details) {
    std::size_t at = details.rfind("  |  ");
    // Details without the separator are taken whole; 5 is the separator's length.
    return at == std::string_view::npos ? details : details.substr(at + 5);
}

bool digit_key_less(const std::string& a, const std::string& b) {
    // Byte-wise text order, so "9" sorts after "10" and a prefix sorts before its extension, "12"
    // before "123".
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    });
}

}  // namespace

Result<DuplicatePlan> find_duplicate_artworks(const data::DataPaths& paths, const std::string& tv_id,
                                              const std::vector<ArtworkRow>& rows) {
    auto ownership = data::load_ownership(paths);
    if (!ownership) return ownership.error();
    const data::OwnedArtworks& owned = data::owned_on(*ownership, tv_id);

    std::map<std::string, std::vector<DuplicateEntry>> groups;
    for (const auto& row : rows) {
        if (!row.is_uploaded && !is_my_photos_item(row)) continue;
        auto thumbnail = cached_thumbnail_path(paths.tv_thumbnails_dir, tv_thumbnail_key(tv_id, row.content_id));
        // Rows without a cached or decodable thumbnail are skipped silently, so they are never
        // grouped or deleted.
        if (!thumbnail) continue;
        auto rgba = decode_pixels(*thumbnail, 4);
        if (!rgba) continue;
        auto upload = owned.find(row.content_id);
        std::string age;
        if (upload != owned.end() && !upload->second.uploaded_at.empty()) age = upload->second.uploaded_at;
        else age = std::string(image_date_of(row.details));
        groups[picture_key(*rgba)].push_back(
            DuplicateEntry{row.content_id, keep_digits(age), row.is_current, upload != owned.end()});
    }

    DuplicatePlan plan;
    for (const auto& [key, entries] : groups) {
        if (entries.size() < 2) continue;
        // The first shown entry of the group is kept when there is one.
        std::size_t kept = entries.size();
        for (std::size_t i = 0; i < entries.size() && kept == entries.size(); ++i)
            if (entries[i].is_current) kept = i;
        if (kept == entries.size()) {
            // Otherwise the largest key wins, a later entry replacing an equal one: keys 5, 7, 7
            // keep index 2.
            kept = 0;
            for (std::size_t i = 1; i < entries.size(); ++i)
                if (!digit_key_less(entries[i].sort_key, entries[kept].sort_key)) kept = i;
        }
        // Copies the program did not upload to this television are the user's: they
        // stay, and only count as a copy of the picture that remains.
        const std::size_t before = plan.delete_ids.size();
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (i != kept && entries[i].uploaded_here) plan.delete_ids.push_back(entries[i].content_id);
        // A group counts only when it gives at least one deletion.
        if (plan.delete_ids.size() > before) ++plan.group_count;
    }
    return plan;
}

}  // namespace easelry::library
