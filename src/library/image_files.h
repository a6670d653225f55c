#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "common/result.h"

// Which files count as images, how the collection folders are walked for them,
// and the order in which lists of image files are kept.
namespace easelry::library {

// Whether the file name has the extension "jpg", "jpeg", "png" or "webp" (ASCII
// case ignored). By name only; the file is not opened.
bool is_supported_image(const std::filesystem::path& path);

// Appends every supported image file below `folder`, directories walked where the
// listing meets them. Directory links are followed while they stay inside the
// walked folder; a link that leads outside it or back into a folder being walked
// is passed over, so the walk always ends. Returns the first I/O error met.
Status collect_image_files(const std::filesystem::path& folder, std::vector<std::filesystem::path>& paths);

// The same walk with links allowed anywhere inside `boundary` (the collections
// folder when a collection is walked). A `folder` outside `boundary` lists nothing.
Status collect_image_files(const std::filesystem::path& folder, std::vector<std::filesystem::path>& paths,
                           const std::filesystem::path& boundary);

// The supported image files below `folder` in image path order, or
// "Scanning {folder}: {error}".
Result<std::vector<std::filesystem::path>> find_images_below(const std::filesystem::path& folder);

// Sorts stably by the full path as text with ASCII letters lower-cased, byte by byte.
void sort_in_image_path_order(std::vector<std::filesystem::path>& paths);

// The library key of `path`: relative to `collections_dir` (its whole path when it
// lies outside), as text (invalid Unicode replaced), every backslash turned into a
// forward slash.
std::string library_key(const std::filesystem::path& collections_dir, const std::filesystem::path& path);

// A path as UTF-8 text, bytes that are not valid UTF-8 replaced by U+FFFD.
std::string lossy_path_text(const std::filesystem::path& path);

}  // namespace easelry::library
