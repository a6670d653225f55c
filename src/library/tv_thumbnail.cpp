/*
 * Decodes a cached television thumbnail into RGBA pixels, reporting a decode failure through the
 * caller's activity-line function, and tests library images against the collections page's filter
 * of folder, search text and status.
 */
#include "library/tv_thumbnail.h"
#include "common/ascii.h"

#include <fmt/format.h>

namespace easelry::library {

std::string thumbnail_decode_failure_line(std::string_view content_id, std::string_view error_text) {
    return fmt::format("TV thumbnail cache could not be decoded for {}: {}", content_id, error_text);
}

std::optional<DecodedThumbnail> load_cached_thumbnail(
    const std::function<void(const std::string&)>& append_activity_line, const LoadedThumbnail& thumbnail) {
    auto pixels = decode_pixels(thumbnail.path, 4);
    if (!pixels) {
        // An empty function is allowed: the failure then goes unreported but still returns none.
        if (append_activity_line)
            append_activity_line(thumbnail_decode_failure_line(thumbnail.content_id, pixels.error().text));
        return std::nullopt;
    }
    return DecodedThumbnail{thumbnail.content_id, std::move(*pixels)};
}

namespace {

// `text` contains `needle` (already lower-cased) with A to Z folded, without copying.
bool contains_folded(std::string_view text, std::string_view needle) {
    // Only the text side is folded, so a needle with capitals never matches.
    if (needle.size() > text.size()) return false;
    for (std::size_t at = 0; at + needle.size() <= text.size(); ++at) {
        std::size_t i = 0;
        while (i < needle.size() && ascii_lower(text[at + i]) == needle[i]) ++i;
        if (i == needle.size()) return true;
    }
    return false;
}

}  // namespace

bool image_matches_filter(const ImageFilter& filter, const LibraryImage& image) {
    if (filter.collection && image.folder != *filter.collection) return false;
    if (!filter.search.empty() && !contains_folded(image.relative_path, filter.search)) return false;
    // Status labels are compared literally; any other label filters nothing.
    if (filter.status == "On TV" && !image.tv_content_id) return false;
    if (filter.status == "Never displayed" && image.display_count != 0) return false;
    return true;
}

}  // namespace easelry::library
