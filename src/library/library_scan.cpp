#include "library/library_scan.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "common/utf8.h"
#include "data/platform/file_io.h"
#include "library/cache_files.h"
#include "library/fingerprints.h"
#include "library/image_codec.h"
#include "library/image_files.h"

namespace easelry::library {

namespace fs = std::filesystem;

namespace {

struct Counters {
    std::atomic<std::size_t> headers_read{0};
    std::atomic<std::size_t> files_hashed{0};
    std::atomic<std::size_t> thumbnails_made{0};
};

// The thumbnails already in the folder, listed once per scan: a rescan then needs no
// metadata read per thumbnail.
struct ThumbnailFolder {
    fs::path dir;
    std::unordered_set<std::string> files;

    explicit ThumbnailFolder(fs::path folder) : dir(std::move(folder)) {
        for (auto& name : data::file_names_in(dir)) files.insert(std::move(name));
    }
};

std::optional<fs::path> thumbnail_for(const fs::path& image, const data::FileMetadata& metadata,
                                      const ThumbnailFolder& folder, Counters& counters) {
    std::string name = fmt::format("{}.jpg", file_fingerprint_of(image, metadata));
    fs::path target = folder.dir / name;
    if (folder.files.count(name) || exists_as_file(target)) return target;
    auto jpeg = render_thumbnail_jpeg(image, {kThumbnailWidth, kThumbnailHeight}, kThumbnailQuality);
    if (!jpeg) return std::nullopt;
    if (!write_cache_file(target, *jpeg)) return std::nullopt;
    counters.thumbnails_made.fetch_add(1, std::memory_order_relaxed);
    return target;
}

struct Queued {
    fs::path path;
    const std::string* folder;
    std::string key;
    std::size_t work;  // index of the work item for this path
};

// The per-file work of the scan; each path is worked once even when listed twice.
struct Work {
    const fs::path* path = nullptr;
    const std::string* key = nullptr;
    bool included = false;
    data::LibraryRecord record;
    std::optional<fs::path> thumbnail;
};

void do_work(Work& work, const std::map<std::string, data::LibraryRecord>& old_library,
             const ThumbnailFolder& thumbnails, Counters& counters) {
    const fs::path& path = *work.path;
    auto metadata = data::read_file_metadata(path);
    if (!metadata) return;
    const std::uint64_t size = metadata->size;
    const auto modified = static_cast<std::int64_t>(metadata->modified_unix());

    auto found = old_library.find(*work.key);
    const data::LibraryRecord* old = found == old_library.end() ? nullptr : &found->second;
    const bool unchanged = old && old->file_size == size && old->modified_unix == modified;

    data::LibraryRecord record;
    if (old) {
        record.display_count = old->display_count;
        record.last_displayed = old->last_displayed;
        record.cycle = old->cycle;
        record.tv_content_id = old->tv_content_id;
        record.content_hash = old->content_hash;
    }
    if (unchanged) {
        record.width = old->width;
        record.height = old->height;
    } else {
        auto format = image_format_from_extension(path);
        if (!format) return;
        counters.headers_read.fetch_add(1, std::memory_order_relaxed);
        auto image_size = read_image_size(path, *format);
        if (!image_size) return;
        record.width = image_size->width;
        record.height = image_size->height;
    }
    record.relative_path = *work.key;
    record.file_size = size;
    record.modified_unix = modified;
    if (!(unchanged && !record.content_hash.empty())) {
        counters.files_hashed.fetch_add(1, std::memory_order_relaxed);
        auto hash = hash_file(path);
        if (!hash) return;
        record.content_hash = std::move(*hash);
    }
    work.thumbnail = thumbnail_for(path, *metadata, thumbnails, counters);
    work.record = std::move(record);
    work.included = true;
}

void run_all(std::vector<Work>& works, unsigned threads, const std::map<std::string, data::LibraryRecord>& old_library,
             const ThumbnailFolder& thumbnails, Counters& counters) {
    if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
    threads = static_cast<unsigned>(std::min<std::size_t>(threads, works.size()));
    std::atomic<std::size_t> next{0};
    auto worker = [&] {
        for (std::size_t i; (i = next.fetch_add(1)) < works.size();)
            do_work(works[i], old_library, thumbnails, counters);
    };
    if (threads <= 1) {
        worker();
        return;
    }
    std::vector<std::thread> pool;
    pool.reserve(threads - 1);
    for (unsigned t = 1; t < threads; ++t)
        pool.emplace_back([&] {
            worker();
            end_image_work_on_this_thread();
        });
    worker();
    for (auto& t : pool) t.join();
}

}  // namespace

Result<std::vector<LibraryImage>> scan_collection_folder(const fs::path& collections_dir,
                                                         const std::vector<std::string>& folders,
                                                         data::PersistentState& state, const fs::path& thumbnails_dir,
                                                         const ScanOptions& options) {
    auto root = data::read_file_metadata(collections_dir);
    if (!root || !root->is_directory)
        return Error(fmt::format("Collections folder does not exist: {}", path_text(collections_dir)),
                     ErrorKind::NotFound);

    std::error_code ec;
    fs::create_directories(thumbnails_dir, ec);
    if (ec) return os_error(ec);

    std::vector<Queued> queue;
    std::vector<Work> works;
    std::unordered_map<fs::path::string_type, std::size_t> work_of_path;
    for (const std::string& folder : folders) {
        fs::path collection = collections_dir / path_from_text(folder);
        auto meta = data::read_file_metadata(collection);
        if (!meta || !meta->is_directory) continue;
        std::vector<fs::path> paths;
        Status walked = collect_image_files(collection, paths, collections_dir);
        if (!walked) return walked.error().with_context(fmt::format("Scanning {}", path_text(collection)));
        sort_in_image_path_order(paths);
        for (auto& path : paths) {
            queue.push_back(Queued{std::move(path), &folder, {}, 0});
            queue.back().key = library_key_or_path(queue.back().path, collections_dir);
        }
    }
    works.reserve(queue.size());
    for (auto& item : queue) {
        auto [it, inserted] = work_of_path.try_emplace(item.path.native(), works.size());
        if (inserted) {
            Work work;
            work.path = &item.path;
            work.key = &item.key;
            works.push_back(std::move(work));
        }
        item.work = it->second;
    }

    Counters counters;
    const ThumbnailFolder thumbnails(thumbnails_dir);
    run_all(works, options.threads, state.library, thumbnails, counters);
    if (options.stats) {
        options.stats->headers_read += counters.headers_read.load();
        options.stats->files_hashed += counters.files_hashed.load();
        options.stats->thumbnails_made += counters.thumbnails_made.load();
    }

    // Work items listed once (nearly all) hand their results over instead of copying them.
    std::vector<unsigned> uses(works.size(), 0);
    for (const auto& item : queue) ++uses[item.work];
    std::vector<LibraryImage> images;
    std::map<std::string, data::LibraryRecord> library;
    images.reserve(queue.size());
    for (auto& item : queue) {
        Work& work = works[item.work];
        if (!work.included) continue;
        const bool last_use = --uses[item.work] == 0;
        const data::LibraryRecord& record = work.record;
        LibraryImage image;
        image.file_name = path_text(item.path.filename());
        image.relative_path = item.key;
        image.folder = *item.folder;
        image.last_displayed = record.last_displayed.value_or("Never");
        image.content_hash = record.content_hash;
        image.tv_content_id = record.tv_content_id;
        image.thumbnail = last_use ? std::move(work.thumbnail) : work.thumbnail;
        image.width = record.width;
        image.height = record.height;
        image.display_count = record.display_count;
        image.path = std::move(item.path);
        images.push_back(std::move(image));
        if (last_use) library.insert_or_assign(std::move(item.key), std::move(work.record));
        else library.insert_or_assign(item.key, record);
    }
    state.library = std::move(library);
    return images;
}

}  // namespace easelry::library
