#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "data/state.h"
#include "library/image_files.h"
#include "library/library_image.h"

// The collection scan: finds the images of the collection folders, keeps one
// library record per image in step with the disk and makes the window's small
// local thumbnails.
namespace easelry::library {

inline constexpr int kThumbnailWidth = 128;
inline constexpr int kThumbnailHeight = 72;
inline constexpr int kThumbnailQuality = 82;

// What a scan had to open, for tests and benchmarks.
struct ScanStats {
    std::size_t headers_read = 0;
    std::size_t files_hashed = 0;
    std::size_t thumbnails_made = 0;
    // The most that the threads held at once of files read whole.
    std::uint64_t whole_read_peak = 0;
};

// What the threads of a scan hold together of files read whole, beside the decode
// budget: a file that does not fit beside the others is hashed and decoded from the
// file instead, as every larger file is.
inline constexpr std::uint64_t kWholeReadBudget = 256ull << 20;

// (images looked at, images found), called on the scanning thread: (0, 0) before the
// folders are walked, then (0, n) and on as the images are worked through.
using ScanProgressFn = std::function<void(std::size_t done, std::size_t total)>;

struct ScanOptions {
    // Threads for the per-image work; 0 uses every core. The result does not depend on it.
    unsigned threads = 0;
    ScanStats* stats = nullptr;
    ScanProgressFn on_progress = {};
    // When given: the links the walks passed over (image_files.h), collections in order.
    std::vector<PassedOverLink>* passed_over = nullptr;
    std::uint64_t whole_read_budget = kWholeReadBudget;
};

// Scans the collection folders `folders` (manifest order) below `collections_dir`,
// replaces `state.library` with the records of the images found and returns the
// images: collections in the given order, each in image path order. The state is
// not saved here, and is left untouched when the scan fails.
Result<std::vector<LibraryImage>> scan_collection_folder(const std::filesystem::path& collections_dir,
                                                         const std::vector<std::string>& folders,
                                                         data::PersistentState& state,
                                                         const std::filesystem::path& thumbnails_dir,
                                                         const ScanOptions& options = {});

// The scan's own reading of image files new to the library (an import's copies), one
// after another: for each, why a scan lists it as unreadable, or nothing when it can be
// read. The thumbnail of each is made as a scan makes it, so the next scan finds it.
std::vector<std::optional<std::string>> read_new_images(const std::vector<std::filesystem::path>& files,
                                                        const std::filesystem::path& thumbnails_dir);

}  // namespace easelry::library
