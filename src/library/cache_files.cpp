#include "library/cache_files.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "common/utf8.h"
#include "data/log.h"
#include "data/platform/file_io.h"
#include "library/fingerprints.h"

namespace easelry::library {

namespace fs = std::filesystem;

bool exists_as_file(const fs::path& path) {
    auto meta = data::read_file_metadata(path);
    return meta && !meta->is_directory;
}

fs::path unique_temporary_name(const fs::path& target) {
    static std::atomic<unsigned long long> counter{0};
    fs::path name = target;
    name += fmt::format(".tmp-{}-{}", data::process_id(), counter.fetch_add(1));
    return name;
}

namespace {

// "{name}.tmp-{pid}-{n}", as unique_temporary_name makes it.
bool is_temporary_name(const std::string& name) {
    const auto at = name.rfind(".tmp-");
    if (at == std::string::npos || at == 0) return false;
    const std::string_view rest = std::string_view(name).substr(at + 5);
    const auto dash = rest.find('-');
    if (dash == std::string_view::npos || dash == 0 || dash + 1 == rest.size()) return false;
    auto digits = [](std::string_view text) {
        return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    return digits(rest.substr(0, dash)) && digits(rest.substr(dash + 1));
}

}  // namespace

std::size_t remove_temporary_leftovers(const fs::path& folder) {
    std::vector<fs::path> leftovers;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code entry_ec;
        if (!it->is_regular_file(entry_ec) || it->is_symlink(entry_ec)) continue;
        if (is_temporary_name(it->path().filename().string())) leftovers.push_back(it->path());
    }
    std::size_t removed = 0;
    for (const auto& leftover : leftovers)
        if (fs::remove(leftover, ec)) ++removed;
    return removed;
}

Status write_cache_file(const fs::path& target, std::string_view bytes,
                        const std::function<Status(const fs::path&)>& check, data::Flush flush) {
    if (!check) {
        auto at_once = data::write_new_file_at_once(target, bytes, flush);
        if (!at_once) return at_once.error();
        if (*at_once) return success();
    }
    fs::path temporary = unique_temporary_name(target);
    Status written = data::write_file_durably(temporary, bytes);
    if (written && check) written = check(temporary);
    if (written) written = data::replace_file(temporary, target);
    if (!written) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
    }
    return written;
}

namespace {

constexpr std::string_view kMarkerPrefix = ".unflushed-";

// This run's part of every marker name: random, since a process id comes again after
// a restart.
const std::string& run_token() {
    static const std::string token = [] {
        std::random_device random;
        return fmt::format("{:08x}{:08x}", random(), random());
    }();
    return token;
}

}  // namespace

UnflushedWrites::UnflushedWrites(fs::path folder) : folder_(std::move(folder)) {
    static std::atomic<unsigned long long> counter{0};
    marker_ = folder_ / fmt::format("{}{}-{}", kMarkerPrefix, run_token(), counter.fetch_add(1));
}

UnflushedWrites::~UnflushedWrites() { (void)finish(); }  // a failure keeps the marker for the next run

Status UnflushedWrites::write(const fs::path& target, std::string_view bytes) {
    if (marker_state_.load(std::memory_order_acquire) == Marker::None) {
        std::lock_guard lock(mutex_);
        if (marker_state_.load(std::memory_order_relaxed) == Marker::None) make_marker();
    }
    const bool marked = marker_state_.load(std::memory_order_acquire) == Marker::Made;
    return write_cache_file(target, bytes, {}, marked ? data::Flush::Later : data::Flush::Now);
}

void UnflushedWrites::make_marker() {
    // The folder is opened first, so that the one flush reports every write-back error
    // of what follows; the marker's name is on the disk before any name written after it.
    auto opened = data::OpenFolder::open(folder_);
    Status made = opened ? data::write_file_durably(marker_, run_token()) : Status(opened.error());
    if (made) {
        made = opened->flush_names();
        if (!made) (void)data::remove_file(marker_);
    }
    if (made) folder_open_.emplace(std::move(*opened));
    marker_state_.store(made ? Marker::Made : Marker::Failed, std::memory_order_release);
}

Status UnflushedWrites::finish() {
    std::lock_guard lock(mutex_);
    if (marker_state_.load(std::memory_order_relaxed) != Marker::Made) return success();
    Status flushed = folder_open_->flush_file_system();
    folder_open_.reset();
    if (!flushed) {
        // The marker stays for the next run to check the files; whatever this writer
        // still writes is flushed file by file.
        marker_state_.store(Marker::Failed, std::memory_order_relaxed);
        return flushed;
    }
    marker_state_.store(Marker::None, std::memory_order_relaxed);
    // Left behind, the marker costs the next run one check of the folder and no more.
    return data::remove_file(marker_);
}

bool is_unflushed_marker_of_another_run(std::string_view name) {
    return name.starts_with(kMarkerPrefix) && !name.substr(kMarkerPrefix.size()).starts_with(run_token());
}

std::size_t drop_unflushed_leftovers(const fs::path& folder, const std::function<bool(const fs::path&)>& whole) {
    std::vector<std::string> names, markers;
    data::for_each_file_name(folder, [&](std::string_view name) {
        // A temporary file may be one this run is writing: it is never taken for a whole one.
        if (!name.starts_with(kMarkerPrefix)) {
            if (!is_temporary_name(std::string(name))) names.emplace_back(name);
        } else if (is_unflushed_marker_of_another_run(name)) markers.emplace_back(name);
    });
    if (markers.empty()) return 0;
    std::size_t removed = 0;
    bool all_removed = true;
    for (const auto& name : names) {
        const fs::path file = folder / path_from_text(name);
        if (whole(file)) continue;
        if (data::remove_file(file)) ++removed;
        else all_removed = false;
    }
    // What the other run left whole may still be in memory only (it ended, the system
    // did not): the markers go once it is on the disk and nothing cut short is left.
    auto opened = data::OpenFolder::open(folder);
    if (all_removed && opened && opened->flush_file_system())
        for (const auto& marker : markers) (void)data::remove_file(folder / path_from_text(marker));
    if (removed > 0)
        log::info(fmt::format("Removed {} file(s) in {} that a run ending before its flush left unfinished", removed,
                              path_text(folder)));
    return removed;
}

}  // namespace easelry::library
