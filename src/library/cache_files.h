#pragma once

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>

#include "common/result.h"
#include "data/platform/file_io.h"

// Cache files are written so that a reader never takes a half-written file for one:
// under a temporary name beside the final name and renamed into place, or, for a name
// not there yet and no check to pass, as the new file in one step where the system
// can (write_cache_file).
namespace easelry::library {

// True when `path` exists as something other than a directory (links followed).
bool exists_as_file(const std::filesystem::path& path);

// A temporary name beside `target` that no other writer in this process uses.
std::filesystem::path unique_temporary_name(const std::filesystem::path& target);

// Deletes the temporary files directly in `folder` that unique_temporary_name gave a
// writer that never finished (the program was stopped); for the start, before any
// writer runs. Returns how many went.
std::size_t remove_temporary_leftovers(const std::filesystem::path& folder);

// Writes `bytes` to a unique temporary name and renames it to `target` once `check`
// (when given) accepts the temporary file; the temporary file is removed on failure.
// Without a check, a missing target is written in one step where the system can, and
// flushed as `flush` says; a renamed temporary file is always flushed.
Status write_cache_file(const std::filesystem::path& target, std::string_view bytes,
                        const std::function<Status(const std::filesystem::path& temporary)>& check = {},
                        data::Flush flush = data::Flush::Now);

// Many cache files written without a flush each, for a writer that makes them by the
// thousand (the scan's thumbnails, where a flush per file was most of the work): a
// marker, itself flushed before the first of them, stands in the folder until one flush
// of the whole file system has taken them all to the disk. A marker left by another run
// says a crash may have cut some of them short: drop_unflushed_leftovers checks them.
// write() may be called from many threads at once.
class UnflushedWrites {
public:
    explicit UnflushedWrites(std::filesystem::path folder);
    ~UnflushedWrites();  // finishes what was written
    UnflushedWrites(const UnflushedWrites&) = delete;
    UnflushedWrites& operator=(const UnflushedWrites&) = delete;

    // As write_cache_file without a check; flushed at once when the marker cannot be made.
    Status write(const std::filesystem::path& target, std::string_view bytes);
    // Flushes what write() left unflushed and removes the marker. A failed flush keeps
    // the marker, so that the next run checks the files.
    Status finish();

private:
    enum class Marker { None, Made, Failed };
    void make_marker();  // under the mutex

    std::filesystem::path folder_;
    std::filesystem::path marker_;
    std::mutex mutex_;
    std::atomic<Marker> marker_state_{Marker::None};
    std::optional<data::OpenFolder> folder_open_;  // while the marker stands
};

// True for the name of a marker that another run's UnflushedWrites left.
bool is_unflushed_marker_of_another_run(std::string_view name);

// When `folder` holds the marker of a run that never finished its flush, removes each
// file there that `whole` does not accept, flushes the file system and then removes
// those markers (they stay when something could not be removed or flushed). Markers of
// this run are left to it. Returns the files removed; for the listing of a folder that
// UnflushedWrites fills.
std::size_t drop_unflushed_leftovers(const std::filesystem::path& folder,
                                     const std::function<bool(const std::filesystem::path& file)>& whole);

}  // namespace easelry::library
