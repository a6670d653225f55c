#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

// The prepared-image cache (what the television shows full screen, made once per
// version of a source file) and the cache of thumbnails fetched from the television.
namespace easelry::library {

inline constexpr int kPreparedWidth = 3840;
inline constexpr int kPreparedHeight = 2160;
inline constexpr int kPreparedQuality = 92;

// The 3840 x 2160 fill-and-crop JPEG "{fingerprint}-fill-v1.jpg" of `source` in
// `prepared_dir`, made when it is not there yet, written through a temporary name and
// renamed into place. A fault of the source file itself (it cannot be found, read or
// decoded) has the kind InvalidData and a text that leaves naming the file to the
// caller ("Decoding the image: {}"); a fault of the cache has another kind.
Result<std::filesystem::path> prepare_image(const std::filesystem::path& source,
                                            const std::filesystem::path& prepared_dir);

// The forms a cached television thumbnail is kept in, in the order they are looked for.
inline constexpr std::array<std::string_view, 3> kCachedThumbnailExtensions = {"jpg", "png", "webp"};

// The one name of the cached television thumbnail of `key` in `folder`:
// "{blake3(key)}.{extension}".
std::filesystem::path cached_thumbnail_file(const std::filesystem::path& folder, std::string_view key,
                                            std::string_view extension);

// The cached television thumbnail of `key` in `folder`, the first of
// kCachedThumbnailExtensions that exists as a file; none when there is none.
std::optional<std::filesystem::path> cached_thumbnail_path(const std::filesystem::path& folder, std::string_view key);

// The cache key of the thumbnail of `content_id` on the television `tv_id`: each
// television numbers its own artwork alike, so each has its own cached pictures.
// Files cached before thumbnails named their television are under the bare id.
std::string tv_thumbnail_key(std::string_view tv_id, std::string_view content_id);

// Stores a television thumbnail under the cache name of `key` with `extension`
// ("jpg", "png" or "webp"), through a temporary name renamed into place, so that a
// half-written file is never found by cached_thumbnail_path. `check`, when given,
// sees the written temporary file first, and its failure is returned as it is; the
// writer's own failures read "could not cache TV thumbnail at {path}: {cause}".
Result<std::filesystem::path> store_cached_thumbnail(
    const std::filesystem::path& folder, std::string_view key, std::string_view extension, std::string_view bytes,
    const std::function<Status(const std::filesystem::path& temporary)>& check = {});

}  // namespace easelry::library
