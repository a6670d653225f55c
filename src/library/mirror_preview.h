#pragma once

#include <cstddef>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "common/result.h"
#include "data/data_paths.h"
#include "library/library_image.h"

// The two planners behind the window's sync and mirror confirmations. Neither
// changes any file, the television or the window.
namespace easelry::library {

// One artwork of the window's artwork list, in the list's order.
struct MirrorTvEntry {
    std::string content_id;
    bool is_my_photos = false;
    bool is_current = false;
};

struct MirrorPreview {
    std::vector<std::filesystem::path> uploads;
    std::vector<std::string> keeps;
    std::vector<std::string> deletions;
    std::size_t duplicate_images = 0;
    // Images listed as unreadable: neither uploaded nor compared.
    std::size_t unreadable_images = 0;
    std::size_t other_tv_artworks = 0;
    std::size_t signature_matches = 0;
    // Deletions that this program did not upload to this television.
    std::size_t not_uploaded_deletions = 0;
};

struct MissingUploads {
    std::vector<std::filesystem::path> missing;
    std::size_t duplicate_images = 0;
    std::size_t unreadable_images = 0;  // left out: never uploaded
    std::size_t already_on_tv = 0;
};

// What making the My Photos artwork of the television `tv_id` match `images` exactly
// would do; only that television's upload records and cached thumbnails count.
// A My Photos artwork whose picture cannot be known (no recorded hash and no
// readable cached thumbnail) fails the preview instead of being planned for deletion.
// Images listed as unreadable are left out; an artwork their records name exactly is
// kept, as the picture may be all that is left of them.
Result<MirrorPreview> mirror_preview(const data::DataPaths& paths, const std::string& tv_id,
                                     const std::vector<LibraryImage>& images,
                                     const std::vector<MirrorTvEntry>& tv_entries);

// How many of `images` are listed as unreadable.
std::size_t unreadable_count(const std::vector<LibraryImage>& images);

// Which pictures of `images` the television lacks, each picture once; images listed
// as unreadable are left out and counted.
MissingUploads find_missing_uploads(const std::vector<LibraryImage>& images,
                                    const std::set<std::string>& tv_content_ids,
                                    const std::set<std::string>& tv_content_hashes);

}  // namespace easelry::library
