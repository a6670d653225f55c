#include "library/library_scan.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <map>
#include <set>
#include <thread>
#include <unordered_map>

#include <fmt/format.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "common/utf8.h"
#include "data/blake3_hash.h"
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

// The room the threads share for files read whole; taking never waits.
class WholeReads {
public:
    explicit WholeReads(std::uint64_t total) : total_(total) {}

    bool take(std::uint64_t bytes) {
        std::uint64_t held = held_.load();
        do {
            if (bytes > total_ || held > total_ - bytes) return false;
        } while (!held_.compare_exchange_weak(held, held + bytes));
        std::uint64_t peak = peak_.load();
        while (peak < held + bytes && !peak_.compare_exchange_weak(peak, held + bytes)) {}
        return true;
    }
    void give_back(std::uint64_t bytes) { held_.fetch_sub(bytes); }
    std::uint64_t peak() const { return peak_.load(); }

private:
    const std::uint64_t total_;
    std::atomic<std::uint64_t> held_{0};
    std::atomic<std::uint64_t> peak_{0};
};

// The thumbnails already in the folder, listed once per scan as the digests their
// names spell: a rescan then needs no metadata read per thumbnail.
class ThumbnailFolder {
public:
    explicit ThumbnailFolder(fs::path folder) : dir_(std::move(folder)) {
        prefix_ = path_in(dir_, fs::path::string_type(1, 'x')).native();
        prefix_.pop_back();
        std::vector<Digest> digests;
        bool unfinished = false;
        auto list = [&] {
            digests.clear();
            data::for_each_file_name(dir_, [&](std::string_view name) {
                if (auto digest = digest_of(name)) digests.push_back(*digest);
                else if (is_unflushed_marker_of_another_run(name)) unfinished = true;
            });
        };
        list();
        // Thumbnails are written unflushed: after a crash, those cut short are made again.
        if (unfinished && drop_unflushed_leftovers(dir_, is_whole_thumbnail) > 0) list();
        // An open-addressed table at most half full; the digests are already uniform.
        std::size_t slots = 16;
        while (slots < 2 * digests.size()) slots *= 2;
        mask_ = slots - 1;
        slots_.assign(slots, Digest{});
        used_.assign(slots, false);
        for (const auto& digest : digests) {
            std::size_t i = slot_of(digest);
            while (used_[i] && slots_[i] != digest) i = (i + 1) & mask_;
            slots_[i] = digest;
            used_[i] = true;
        }
    }

    const fs::path& dir() const { return dir_; }

    using Digest = data::Blake3::Digest;

    bool listed(const Digest& digest) const {
        for (std::size_t i = slot_of(digest); used_[i]; i = (i + 1) & mask_)
            if (slots_[i] == digest) return true;
        return false;
    }

    // The text of the path of the file in the folder whose name spells `digest`, spelt
    // straight into it.
    fs::path::string_type file_of(const Digest& digest) const {
        constexpr std::string_view kHex = "0123456789abcdef", kEnding = ".jpg";
        fs::path::string_type text(prefix_.size() + 2 * digest.size() + kEnding.size(), '\0');
        auto out = std::copy(prefix_.begin(), prefix_.end(), text.begin());
        for (unsigned char byte : digest) {
            *out++ = static_cast<fs::path::value_type>(kHex[byte >> 4]);
            *out++ = static_cast<fs::path::value_type>(kHex[byte & 15]);
        }
        std::copy(kEnding.begin(), kEnding.end(), out);
        return text;
    }

private:
    std::size_t slot_of(const Digest& digest) const {
        std::uint64_t head;
        std::memcpy(&head, digest.data(), sizeof head);
        return static_cast<std::size_t>(head) & mask_;
    }

    // The digest of a name made of 64 lower-case hex digits and ".jpg", the only names
    // written here.
    static std::optional<Digest> digest_of(std::string_view name) {
        if (name.size() != 68 || name.substr(64) != ".jpg") return std::nullopt;
        Digest digest;
        for (std::size_t i = 0; i < 32; ++i) {
            const int high = kHexValue[static_cast<unsigned char>(name[2 * i])],
                      low = kHexValue[static_cast<unsigned char>(name[2 * i + 1])];
            if ((high | low) < 0) return std::nullopt;
            digest[i] = static_cast<unsigned char>(high << 4 | low);
        }
        return digest;
    }
    // The value of each lower-case hex digit, -1 for any other byte: every name of the
    // folder is read through it at every scan.
    static constexpr std::array<signed char, 256> kHexValue = [] {
        std::array<signed char, 256> values{};
        values.fill(-1);
        for (int c = '0'; c <= '9'; ++c) values[c] = static_cast<signed char>(c - '0');
        for (int c = 'a'; c <= 'f'; ++c) values[c] = static_cast<signed char>(c - 'a' + 10);
        return values;
    }();

    // A JPEG of no more than a thumbnail's size that decodes whole without any damage:
    // blocks a crash left unwritten (zeros) may sit between a right start and end.
    static bool is_whole_thumbnail(const fs::path& file) {
        constexpr std::uint64_t kLargest = 1u << 20;
        auto meta = data::read_file_metadata(file);
        if (!meta || meta->is_directory || meta->size < 4 || meta->size > kLargest) return false;
        auto bytes = data::read_whole_file(file);
        return bytes && bytes->size() <= kLargest && check_whole_jpeg(*bytes).ok();
    }

    fs::path dir_;
    fs::path::string_type prefix_;  // the text of a file's path before its name
    std::vector<Digest> slots_;
    std::vector<bool> used_;
    std::size_t mask_ = 0;
};

// Larger files are not held whole: they are hashed and decoded from the file.
constexpr std::uint64_t kWholeReadLimit = 256ull << 20;

// An image's bytes, read on first use and then shared by the header, the hash and the
// thumbnail: one read of the file however many of them it needs, while the room for
// it is free beside the other threads' files.
class ImageBytes {
public:
    ImageBytes(const fs::path& path, std::uint64_t listed_size, WholeReads& room)
        : path_(path), listed_size_(listed_size), room_(room) {}
    ~ImageBytes() {
        if (taken_) room_.give_back(taken_);
    }
    ImageBytes(const ImageBytes&) = delete;
    ImageBytes& operator=(const ImageBytes&) = delete;

    Result<ImageSource> source() {
        if (!read_) read_.emplace(read());
        if (!*read_) return read_->error();
        return read_->value() ? ImageSource(path_, *read_->value()) : ImageSource(path_);
    }

    Result<std::string> hash() {
        auto in = source();
        if (!in) return in.error();
        return in->bytes ? data::blake3_hex(*in->bytes) : hash_file(path_);
    }

private:
    // The whole file, or nothing when it is over the limit, has grown since the walk or
    // finds no room.
    Result<std::optional<std::string>> read() {
        // One byte more than listed, so that a file grown since the walk is seen to be.
        const std::uint64_t room = listed_size_ + 1;
        if (listed_size_ > kWholeReadLimit || !room_.take(room)) return std::optional<std::string>();
        taken_ = room;
        auto file = data::ReadOnlyFile::open(path_);
        if (!file) return file.error();
        std::string bytes(static_cast<std::size_t>(room), '\0');
        std::size_t have = 0;
        while (have < bytes.size()) {
            auto got = file->read(bytes.data() + have, bytes.size() - have);
            if (!got) return got.error();
            if (*got == 0) break;
            have += *got;
        }
        if (have == bytes.size()) return std::optional<std::string>();
        bytes.resize(have);
        return std::optional<std::string>(std::move(bytes));
    }

    const fs::path& path_;
    std::uint64_t listed_size_;
    WholeReads& room_;
    std::uint64_t taken_ = 0;
    std::optional<Result<std::optional<std::string>>> read_;
};

// The cached thumbnail, made when missing; a source that does not decode leaves its
// cause in `undecodable`. A thumbnail listed already is given as the text of its path
// alone: making a path object of it cost as much as the rest of its lookup.
std::optional<fs::path::string_type> thumbnail_for(ImageBytes& bytes, const fs::path& image,
                                                   const data::FileMetadata& metadata, const ThumbnailFolder& folder,
                                                   UnflushedWrites& writes, Counters& counters,
                                                   std::string& undecodable) {
    const auto digest = file_fingerprint_digest_of(image, metadata);
    fs::path::string_type target = folder.file_of(digest);
    if (folder.listed(digest) || exists_as_file(target)) return target;
    auto source = bytes.source();
    if (!source) {
        undecodable = source.error().text;
        return std::nullopt;
    }
    auto jpeg = render_thumbnail_jpeg(*source, {kThumbnailWidth, kThumbnailHeight}, kThumbnailQuality);
    if (!jpeg) {
        undecodable = jpeg.error().text;
        return std::nullopt;
    }
    if (!writes.write(target, *jpeg)) return std::nullopt;
    counters.thumbnails_made.fetch_add(1, std::memory_order_relaxed);
    return target;
}

// One image as the walk listed it, in the order of the result.
struct Queued {
    fs::path path;
    data::FileMetadata metadata;
    const std::string* folder;
    std::size_t work;  // index of the work item for this path
};

// The per-file work of the scan; each path is worked once even when listed twice.
struct Work {
    const Queued* item = nullptr;  // the first listing of the path
    bool included = false;
    bool has_record = false;
    data::LibraryRecord record;
    LibraryImage image;  // all but the path and the folder
};

using Library = std::map<std::string, data::LibraryRecord>;

// Finds the old record of a key. Keys mostly come in the library's own order, so the
// record after the one found last is tried first.
class OldRecords {
public:
    explicit OldRecords(const Library& library) : library_(library), last_(library.end()) {}

    const data::LibraryRecord* find(const std::string& key) {
        if (last_ != library_.end()) {
            auto next = std::next(last_);
            if (next != library_.end() && next->first == key) {
                last_ = next;
                return &next->second;
            }
        }
        auto found = library_.find(key);
        if (found == library_.end()) return nullptr;
        last_ = found;
        return &found->second;
    }

private:
    const Library& library_;
    Library::const_iterator last_;
};

// The file name as text; the walk's paths always end in one.
std::string file_name_text(const fs::path& path) {
    const auto& text = path.native();
    std::size_t start = text.size();
    while (start > 0 && text[start - 1] != '/' && text[start - 1] != fs::path::preferred_separator) --start;
    return native_text(std::basic_string_view<fs::path::value_type>(text).substr(start));
}

struct ScanContext {
    const fs::path& collections_dir;
    const Library& old_library;
    const std::string& tv_id;  // the television whose "on TV" marks are shown
    const ThumbnailFolder& thumbnails;
    UnflushedWrites& thumbnail_writes;
    Counters& counters;
    WholeReads& whole_reads;
};

// A file that cannot be read or decoded: listed with its cause and what its old record
// knew, which stays as it was (no new size or time), so the next scan tries it again.
void list_unreadable(Work& work, const data::LibraryRecord* old, const std::string& tv_id, std::string key,
                     std::string cause) {
    LibraryImage& image = work.image;
    image.file_name = file_name_text(work.item->path);
    image.relative_path = std::move(key);
    image.unreadable = cause.empty() ? std::string("the file cannot be read") : std::move(cause);
    image.last_displayed = old && old->last_displayed ? *old->last_displayed : "Never";
    if (old) {
        image.content_hash = old->content_hash;
        image.tv_content_id = data::content_id_on(*old, tv_id);
        image.display_count = old->display_count;
        work.record = *old;
        work.has_record = true;
    }
    work.included = true;
}

// What the scan reads of a file that no record knows as it is: the bytes, the size its
// header gives and the thumbnail, which the next scan then finds made. Returns why the
// scan lists it as unreadable, or nothing.
std::optional<std::string> read_new_image(ImageBytes& bytes, const fs::path& path, const data::FileMetadata& metadata,
                                          const ThumbnailFolder& thumbnails, UnflushedWrites& writes,
                                          Counters& counters) {
    auto source = bytes.source();
    if (!source) return source.error().text;
    if (auto size = read_image_size(*source); !size) return size.error().text;
    std::string undecodable;
    (void)thumbnail_for(bytes, path, metadata, thumbnails, writes, counters, undecodable);
    if (!undecodable.empty()) return undecodable;
    return std::nullopt;
}

void do_work(Work& work, OldRecords& old_records, const ScanContext& context) {
    const fs::path& path = work.item->path;
    const data::FileMetadata& metadata = work.item->metadata;
    const std::uint64_t size = metadata.size;
    const auto modified = static_cast<std::int64_t>(metadata.modified_unix());
    Counters& counters = context.counters;

    std::string key = library_key_or_path(path, context.collections_dir);
    const data::LibraryRecord* old = old_records.find(key);
    const bool unchanged = old && old->file_size == size && old->modified_unix == modified;

    ImageBytes bytes(path, size, context.whole_reads);
    data::LibraryRecord record;
    if (old) {
        record.display_count = old->display_count;
        record.last_displayed = old->last_displayed;
        record.cycle = old->cycle;
        record.tv_content_ids = old->tv_content_ids;
        record.content_hash = old->content_hash;
    }
    if (unchanged) {
        record.width = old->width;
        record.height = old->height;
    } else {
        counters.headers_read.fetch_add(1, std::memory_order_relaxed);
        auto source = bytes.source();
        if (!source) return list_unreadable(work, old, context.tv_id, std::move(key), source.error().text);
        auto image_size = read_image_size(*source);
        if (!image_size) return list_unreadable(work, old, context.tv_id, std::move(key), image_size.error().text);
        record.width = image_size->width;
        record.height = image_size->height;
    }
    record.file_size = size;
    record.modified_unix = modified;
    if (!(unchanged && !record.content_hash.empty())) {
        counters.files_hashed.fetch_add(1, std::memory_order_relaxed);
        auto hash = bytes.hash();
        if (!hash) return list_unreadable(work, old, context.tv_id, std::move(key), hash.error().text);
        record.content_hash = std::move(*hash);
    }

    LibraryImage& image = work.image;
    std::string undecodable;
    image.thumbnail =
        thumbnail_for(bytes, path, metadata, context.thumbnails, context.thumbnail_writes, counters, undecodable);
    if (!undecodable.empty()) return list_unreadable(work, old, context.tv_id, std::move(key), std::move(undecodable));
    image.file_name = file_name_text(path);
    image.relative_path = key;
    image.last_displayed = record.last_displayed.value_or("Never");
    image.content_hash = record.content_hash;
    image.tv_content_id = data::content_id_on(record, context.tv_id);
    image.width = record.width;
    image.height = record.height;
    image.display_count = record.display_count;
    record.relative_path = std::move(key);
    work.record = std::move(record);
    work.has_record = true;
    work.included = true;
}

void run_all(std::vector<Work>& works, unsigned threads, const ScanContext& context, const ScanProgressFn& progress) {
    threads = static_cast<unsigned>(std::min<std::size_t>(threads, works.size()));
    // Runs of neighbouring images per claim keep each thread's lookups in key order;
    // a few images each want many runs per thread, or the last threads find none left.
    const std::size_t run = std::clamp<std::size_t>(works.size() / (8 * std::max(1u, threads)), 1, 32);
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> finished{0};
    // Only the calling thread reports, so the callback needs no lock of its own.
    auto worker = [&](bool reports) {
        OldRecords old_records(context.old_library);
        for (std::size_t first; (first = next.fetch_add(run)) < works.size();) {
            const std::size_t end = std::min(first + run, works.size());
            for (std::size_t i = first; i < end; ++i) do_work(works[i], old_records, context);
            const std::size_t done = finished.fetch_add(end - first) + (end - first);
            if (reports && progress) progress(done, works.size());
        }
    };
    if (threads <= 1) {
        worker(true);
        return;
    }
    std::vector<std::thread> pool;
    pool.reserve(threads - 1);
    for (unsigned t = 1; t < threads; ++t)
        pool.emplace_back([&] {
            worker(false);
            end_image_work_on_this_thread();
        });
    worker(true);
    for (auto& t : pool) t.join();
}

// Whether two collection walks can list one path twice: only when one collection's
// path, as text, is another's or lies inside it.
bool walks_may_overlap(const std::vector<fs::path>& collections) {
    auto is_separator = [](fs::path::value_type c) { return c == '/' || c == fs::path::preferred_separator; };
    std::vector<fs::path::string_type> texts;
    for (const auto& collection : collections) {
        fs::path::string_type text = collection.native();
        while (!text.empty() && is_separator(text.back())) text.pop_back();
        texts.push_back(std::move(text));
    }
    for (std::size_t i = 0; i < texts.size(); ++i)
        for (std::size_t j = 0; j < texts.size(); ++j) {
            if (i == j) continue;
            const auto& outer = texts[i];
            const auto& inner = texts[j];
            if (inner.size() >= outer.size() && inner.compare(0, outer.size(), outer) == 0 &&
                (inner.size() == outer.size() || is_separator(inner[outer.size()])))
                return true;
        }
    return false;
}

// Whether the real path `target` lies in one of the collections named `walked`, folders
// directly inside the real collections folder `root`.
bool in_walked_collection(const fs::path& target, const fs::path& root, const std::set<fs::path::string_type>& walked) {
    auto part = target.begin();
    for (const auto& root_part : root) {
        if (part == target.end() || *part != root_part) return false;
        ++part;
    }
    return part != target.end() && walked.contains(part->native());
}

// Making thumbnails leaves the freed file bytes and decoder buffers of every scan
// thread in the allocator's pools, where the window's later work rarely reuses them;
// they go back to the system once the scan's own lists are gone too.
struct FreedMemoryReturn {
    bool wanted = false;
    ~FreedMemoryReturn() {
#if defined(__GLIBC__)
        if (wanted) malloc_trim(0);
#endif
    }
};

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

    FreedMemoryReturn freed_memory;  // declared first: returned after everything else is freed
    if (options.on_progress) options.on_progress(0, 0);
    const unsigned threads = options.threads ? options.threads : std::max(1u, std::thread::hardware_concurrency());
    // The thumbnails folder is listed beside the walk, on any count of threads: both
    // are mostly the system's time, and a rescan needs little else.
    std::optional<ThumbnailFolder> thumbnails;
    std::jthread thumbnail_listing([&] { thumbnails.emplace(thumbnails_dir); });  // joined on every way out

    std::vector<std::pair<const std::string*, fs::path>> walks;
    std::set<fs::path::string_type> walked_names;
    for (const std::string& folder : folders) {
        fs::path collection = collections_dir / path_from_text(folder);
        auto meta = data::read_file_metadata(collection);
        if (!meta || !meta->is_directory) continue;
        walked_names.insert(collection.filename().native());
        walks.emplace_back(&folder, std::move(collection));
    }
    fs::path real_root = fs::canonical(collections_dir, ec);
    if (ec) return os_error(ec).with_context(fmt::format("Scanning {}", path_text(collections_dir)));
    // A file link is passed over only for an image that one of these walks lists.
    const ListedFile listed = [&](const fs::path& target) {
        return in_walked_collection(target, real_root, walked_names);
    };
    std::vector<Queued> queue;
    std::vector<fs::path> walked_collections;
    for (auto& [folder, collection] : walks) {
        std::vector<ImageFile> files;
        Status walked = collect_image_files(collection, files, collections_dir, threads, options.passed_over, listed);
        if (!walked) return walked.error().with_context(fmt::format("Scanning {}", path_text(collection)));
        sort_in_image_path_order(files);
        for (auto& file : files) queue.push_back(Queued{std::move(file.path), file.metadata, folder, 0});
        walked_collections.push_back(std::move(collection));
    }
    std::vector<Work> works;
    works.reserve(queue.size());
    auto add_work = [&](Queued& item) {
        item.work = works.size();
        works.emplace_back().item = &item;
    };
    if (walks_may_overlap(walked_collections)) {
        std::unordered_map<fs::path::string_type, std::size_t> work_of_path;
        for (auto& item : queue) {
            auto [it, inserted] = work_of_path.try_emplace(item.path.native(), works.size());
            if (inserted) add_work(item);
            else item.work = it->second;
        }
    } else {
        for (auto& item : queue) add_work(item);
    }

    thumbnail_listing.join();
    Counters counters;
    WholeReads whole_reads(options.whole_read_budget);
    UnflushedWrites thumbnail_writes(thumbnails_dir);
    if (options.on_progress) options.on_progress(0, works.size());
    run_all(works, threads,
            ScanContext{collections_dir, state.library, state.tv_id, *thumbnails, thumbnail_writes, counters,
                        whole_reads},
            options.on_progress);
    // One flush for every thumbnail made; when it fails the marker stays and the next
    // run checks them.
    (void)thumbnail_writes.finish();
    freed_memory.wanted = counters.thumbnails_made.load() > 0;
    if (options.stats) {
        options.stats->headers_read += counters.headers_read.load();
        options.stats->files_hashed += counters.files_hashed.load();
        options.stats->thumbnails_made += counters.thumbnails_made.load();
        options.stats->whole_read_peak = std::max(options.stats->whole_read_peak, whole_reads.peak());
    }

    // Work items listed once (nearly all) hand their results over instead of copying them.
    std::vector<unsigned> uses(works.size(), 0);
    for (const auto& item : queue) ++uses[item.work];
    std::vector<LibraryImage> images;
    Library library;
    images.reserve(queue.size());
    for (auto& item : queue) {
        Work& work = works[item.work];
        if (!work.included) continue;
        const bool last_use = --uses[item.work] == 0;
        LibraryImage& image = last_use ? images.emplace_back(std::move(work.image)) : images.emplace_back(work.image);
        image.folder = *item.folder;
        image.path = std::move(item.path);
        // Keys mostly come in order: the end is then the right place to insert.
        if (last_use && work.has_record) {
            std::string key = work.record.relative_path;
            library.insert_or_assign(library.end(), std::move(key), std::move(work.record));
        }
    }
    state.library = std::move(library);
    return images;
}

std::vector<std::optional<std::string>> read_new_images(const std::vector<fs::path>& files,
                                                        const fs::path& thumbnails_dir) {
    std::vector<std::optional<std::string>> causes(files.size());
    if (files.empty()) return causes;
    std::error_code ec;
    fs::create_directories(thumbnails_dir, ec);
    FreedMemoryReturn freed_memory;
    const ThumbnailFolder thumbnails(thumbnails_dir);
    UnflushedWrites writes(thumbnails_dir);
    Counters counters;
    WholeReads whole_reads(kWholeReadBudget);
    for (std::size_t i = 0; i < files.size(); ++i) {
        auto metadata = data::read_file_metadata(files[i]);
        if (!metadata || metadata->is_directory) {
            causes[i] = metadata ? std::string("the file cannot be read") : metadata.error().text;
            continue;
        }
        ImageBytes bytes(files[i], metadata->size, whole_reads);
        causes[i] = read_new_image(bytes, files[i], *metadata, thumbnails, writes, counters);
        if (causes[i] && causes[i]->empty()) causes[i] = "the file cannot be read";
    }
    (void)writes.finish();
    freed_memory.wanted = counters.thumbnails_made.load() > 0;
    return causes;
}

}  // namespace easelry::library
