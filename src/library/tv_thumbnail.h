#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "library/image_codec.h"
#include "library/library_image.h"

// The window's loading of cached television thumbnails and the image grid's
// filter, without the UI toolkit: the shell turns the pixels into its own image
// type and passes its activity-line function in.
namespace easelry::library {

// A content id and the path of its cached thumbnail, as a thumbnail report carries them.
struct LoadedThumbnail {
    std::string content_id;
    std::filesystem::path path;
};

struct DecodedThumbnail {
    std::string content_id;
    Pixels image;  // 8-bit RGBA
};

// "TV thumbnail cache could not be decoded for {content id}: {error}".
std::string thumbnail_decode_failure_line(std::string_view content_id, std::string_view error_text);

// Decodes the thumbnail; on failure calls `append_activity_line` once with the
// failure line and returns none.
std::optional<DecodedThumbnail> load_cached_thumbnail(
    const std::function<void(const std::string&)>& append_activity_line, const LoadedThumbnail& thumbnail);

// The collections page's filter: collection folder (none for all), search text
// (already lower case; empty for none) and the status filter label.
struct ImageFilter {
    std::optional<std::string> collection;
    std::string search;
    std::string status;
};

bool image_matches_filter(const ImageFilter& filter, const LibraryImage& image);

}  // namespace easelry::library
