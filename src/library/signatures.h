#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "data/data_paths.h"
#include "library/artwork_rows.h"

// Small picture signatures that recognise the same picture after the television
// re-encoded and scaled it.
namespace easelry::library {

struct ImageSignature {
    std::vector<std::uint8_t> colors;  // 16 x 9 RGB, rows top to bottom
    std::uint64_t dhash = 0;           // difference hash of a 9 x 8 grey picture
    std::vector<std::uint8_t> grid;    // that 9 x 8 picture, RGB
};

// The signature of an image file, or the bare text of its open or decode error.
Result<ImageSignature> image_signature(const std::filesystem::path& path);

// A score (lower is closer) when the mean colour difference is at most 12.0 and at
// most 8 hash bits differ; none otherwise.
std::optional<float> signature_match(const ImageSignature& local, const ImageSignature& tv);

// The upload guard: whether `shown`, a television's own scaled and re-encoded
// thumbnail, is of the picture `prepared`. The colour grid must be as close as
// signature_match asks; of the hash, only the bits whose two cells differ clearly in
// `prepared` count (a soft gradient's or a fine texture's near-equal cells flip under
// any re-encode), and few of those may differ. It tells a picture from another app's
// different one; it does not tell look-alikes apart.
bool is_thumbnail_of(const ImageSignature& prepared, const ImageSignature& shown);

// What the guard measures of a pair: the mean colour difference, and of the hash bits
// whose cells differ clearly in `prepared`, how many there are and how many differ.
struct GuardDistance {
    float colour = 0;
    int clear_bits = 0;
    int flipped_bits = 0;
};
std::optional<GuardDistance> guard_distance(const ImageSignature& prepared, const ImageSignature& shown);

// The characters 0 to 9 of `text`, in order.
std::string keep_digits(std::string_view text);

struct DuplicatePlan {
    std::vector<std::string> delete_ids;
    std::size_t group_count = 0;
};

// Groups the cached thumbnails of the television `tv_id` of this program's uploads
// and of the My Photos artwork among `rows` by identical decoded pixels and keeps
// one artwork per group: the one shown now, else the latest by upload time (digits
// compared as text, the later row on a tie). Only the program's own uploads to that
// television are ever planned for deletion; the user's other copies stay. Rows
// without a readable thumbnail of that television are left out.
Result<DuplicatePlan> find_duplicate_artworks(const data::DataPaths& paths, const std::string& tv_id,
                                              const std::vector<ArtworkRow>& rows);

// The difference hash of a 9 x 8 RGB picture (216 bytes).
std::uint64_t difference_hash(const std::vector<std::uint8_t>& rgb_9x8);

}  // namespace easelry::library
