#pragma once

#include <optional>
#include <string>
#include <string_view>

// The thumbnail a television makes of an upload: its own scaled copy, re-encoded, never
// the bytes it was sent.
namespace easelry::fake_tv {

// Sets list thumbnails about this wide.
inline constexpr unsigned kSetThumbnailWidth = 480;
inline constexpr int kSetThumbnailQuality = 80;

// The JPEG in `image` scaled by the decoder's largest eighth-step that keeps it at least
// kSetThumbnailWidth wide (3840 x 2160 gives 480 x 270), as RGB at kSetThumbnailQuality;
// none when `image` is no JPEG that decodes.
std::optional<std::string> set_thumbnail_of(std::string_view image);

}  // namespace easelry::fake_tv
