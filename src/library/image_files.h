#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "data/platform/file_metadata.h"

// Which files count as images, how the collection folders are walked for them,
// and the order in which lists of image files are kept.
namespace easelry::library {

// Whether the file name ends in one of the image endings (image_format.h: "jpg",
// "jpeg", "png" or "webp", ASCII case ignored). By name only; the file is not opened.
bool is_supported_image(const std::filesystem::path& path);

// The same test on a bare file name as the folder listing gives it.
bool is_supported_image_name(const std::filesystem::path::string_type& name);

// `folder / name` for a bare file name, made as text: the operator copies the folder's
// parsed parts, the largest cost of the walk's own per file.
std::filesystem::path path_in(const std::filesystem::path& folder, const std::filesystem::path::string_type& name);

// A supported image file found by the walk, with the size and time the walk read.
struct ImageFile {
    std::filesystem::path path;
    data::FileMetadata metadata;
};

// A link that the walk passed over, and why.
struct PassedOverLink {
    enum class Why {
        Inside,      // it leads inside the boundary: to a folder, or to an image listed where it lies
        Loop,        // it leads back to a folder that holds it
        Outside,     // it leads outside the boundary
        Unresolved,  // where it leads cannot be read
    };
    std::filesystem::path path;  // the link, as the walk met it
    bool folder = true;          // a link to a folder, else to a file
    Why why = Why::Inside;
    std::filesystem::path target;  // where it leads (resolved); empty when Unresolved
    std::string error;             // why it cannot be resolved
};

// Whether the walks of a caller list the file whose real path is `target`.
using ListedFile = std::function<bool(const std::filesystem::path& target)>;

// Appends every supported image file below `folder` (regular files and links to files),
// directories walked where the listing meets them. No folder link (or junction) is
// entered: every file is listed once, where it lies, and the walk always ends. A link
// to a file is passed over only when it leads to an image inside `folder`, listed where
// it lies; any other counts as a file of its own. Returns the first I/O error met.
Status collect_image_files(const std::filesystem::path& folder, std::vector<std::filesystem::path>& paths);

// The same walk with `boundary` (the collections folder when a collection is walked)
// for `folder` in the rules of links. A `folder` outside `boundary` lists nothing.
Status collect_image_files(const std::filesystem::path& folder, std::vector<std::filesystem::path>& paths,
                           const std::filesystem::path& boundary);

// The same walk, keeping what the listing read of each file, and in `passed` (when
// given) the links passed over, in the walk's order. A link to a file inside `boundary`
// is passed over when it leads to an image that `listed` takes (one the caller's walks
// list, as those of the other collections of a scan); without `listed`, one inside
// `folder`. With `threads` above one the folders are listed on that many threads; the
// result is the same.
Status collect_image_files(const std::filesystem::path& folder, std::vector<ImageFile>& files,
                           const std::filesystem::path& boundary, unsigned threads = 1,
                           std::vector<PassedOverLink>* passed = nullptr, const ListedFile& listed = {});

// The supported image files below `folder` in image path order, or
// "Scanning {folder}: {error}".
Result<std::vector<std::filesystem::path>> find_images_below(const std::filesystem::path& folder);

// Sorts stably by the full path as text with ASCII letters lower-cased, byte by byte.
void sort_in_image_path_order(std::vector<std::filesystem::path>& paths);
void sort_in_image_path_order(std::vector<ImageFile>& files);

// The library key of `path` below `base` (the collections folder): the rest of the
// path as text with every backslash turned into a forward slash, or none when the path
// does not lie below `base` (component-wise prefix test; empty and "." parts skipped).
std::optional<std::string> library_key(const std::filesystem::path& path, const std::filesystem::path& base);

// The key an image is recorded under: its library key, or for an image outside
// `collections_dir` its whole path as text, every backslash a forward slash.
std::string library_key_or_path(const std::filesystem::path& image, const std::filesystem::path& collections_dir);

}  // namespace easelry::library
