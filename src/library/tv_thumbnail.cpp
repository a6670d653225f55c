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
        if (append_activity_line)
            append_activity_line(thumbnail_decode_failure_line(thumbnail.content_id, pixels.error().text));
        return std::nullopt;
    }
    return DecodedThumbnail{thumbnail.content_id, std::move(*pixels)};
}

bool image_matches_filter(const ImageFilter& filter, const LibraryImage& image) {
    if (filter.collection && image.folder != *filter.collection) return false;
    if (!filter.search.empty()) {
        std::string key = image.relative_path;
        key = ascii_lower(key);
        if (key.find(filter.search) == std::string::npos) return false;
    }
    if (filter.status == "On TV" && !image.tv_content_id) return false;
    if (filter.status == "Never displayed" && image.display_count != 0) return false;
    return true;
}

}  // namespace easelry::library
