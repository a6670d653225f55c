/*
 * Moves files between folders so that a file is never lost. A rename is tried first. Otherwise the
 * file is copied to a hidden temporary name, checked for size, renamed into place, and only then
 * removed at its source. Temporary names follow one strict pattern, which lets a later pass
 * recognise and delete what an interrupted copy left behind.
 */
#include "worker/file_moves.h"

#include <atomic>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "common/utf8.h"
#include "data/log.h"
#include "data/platform/file_io.h"

namespace easelry::worker {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kCopyPrefix = ".easelry-copy-";
constexpr std::string_view kCopySuffix = ".partial";

bool all_of(std::string_view text, bool (*accept)(char)) {
    // An empty field fails, so a name that lacks its process id or counter digits is not taken for
    // a leftover.
    if (text.empty()) return false;
    for (char c : text)
        if (!accept(c)) return false;
    return true;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }
// Only lowercase hex is accepted, matching the {:016x} format of the random part.
bool is_hex_digit(char c) { return is_digit(c) || (c >= 'a' && c <= 'f'); }

void discard(const fs::path& path) {
    std::error_code ignored;
    fs::remove(path, ignored);
}

}  // namespace

fs::path temporary_copy_path(const fs::path& folder) {
    // The counter is shared by all threads and the generator is per thread, so two copies in one
    // process differ by counter even if their random draws collide.
    static std::atomic<unsigned long long> counter{0};
    thread_local std::mt19937_64 random{std::random_device{}()};
    // For process 4120 and counter 7 the name is ".easelry-copy-4120-7-" followed by 16 hex digits
    // and ".partial".
    return folder / fmt::format("{}{}-{}-{:016x}{}", kCopyPrefix, data::process_id(), counter.fetch_add(1), random(),
                                kCopySuffix);
}

bool is_copy_leftover(std::string_view name) {
    // The name must be longer than prefix plus suffix, so the middle part is never empty.
    if (name.size() <= kCopyPrefix.size() + kCopySuffix.size()) return false;
    if (name.substr(0, kCopyPrefix.size()) != kCopyPrefix) return false;
    if (name.substr(name.size() - kCopySuffix.size()) != kCopySuffix) return false;
    std::string_view rest = name.substr(kCopyPrefix.size(), name.size() - kCopyPrefix.size() - kCopySuffix.size());
    const auto first = rest.find('-');
    // For a middle of "4120-7-" plus 16 hex digits, first is 4 and second is 6, giving the fields
    // "4120", "7" and the 16-digit random part, which can hold no further dash.
    const auto second = first == std::string_view::npos ? first : rest.find('-', first + 1);
    if (second == std::string_view::npos) return false;
    const std::string_view random = rest.substr(second + 1);
    return all_of(rest.substr(0, first), is_digit) && all_of(rest.substr(first + 1, second - first - 1), is_digit) &&
           random.size() == 16 && all_of(random, is_hex_digit);
}

void remove_copy_leftovers(const fs::path& folder) {
    std::vector<fs::path> leftovers;
    std::error_code ec;
    // Listing stops at the first iteration error. Deletions wait until the listing ends, so the
    // folder is not changed while it is walked.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code entry_ec;
        // A link is skipped even when it points to a regular file, so only real files with the
        // leftover name are deleted.
        if (!it->is_regular_file(entry_ec) || it->is_symlink(entry_ec)) continue;
        if (is_copy_leftover(path_text(it->path().filename()))) leftovers.push_back(it->path());
    }
    for (const auto& leftover : leftovers) {
        // A removal that fails is neither logged nor retried.
        if (fs::remove(leftover, ec)) log::info(fmt::format("Removed the unfinished copy {}", path_text(leftover)));
    }
}

Status move_file(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    // Any rename failure, not only one across file systems, falls back to the copy, which then
    // returns its own error.
    fs::rename(from, to, ec);
    if (!ec) return success();
    return copy_then_delete(from, to);
}

Status copy_then_delete(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    const auto size = fs::file_size(from, ec);
    if (ec) return os_error(ec);
    // The temporary file sits beside `to`, so the final rename stays within one folder.
    const fs::path partial = temporary_copy_path(to.parent_path());
    if (Status made = data::copy_to_new_file(from, partial); !made) return made;
    const auto copied = fs::file_size(partial, ec);
    // A short copy, for example 3000 of 5000 bytes on a full disk, is discarded and reported with
    // both sizes.
    if (ec || copied != size) {
        discard(partial);
        return ec ? os_error(ec) : Error(fmt::format("the copy holds {} of {} bytes", copied, size));
    }
    fs::rename(partial, to, ec);
    if (ec) {
        discard(partial);
        return os_error(ec);
    }
    fs::remove(from, ec);
    if (ec) {
        // Two copies would be worse than none moved: take the new one back.
        discard(to);
        return os_error(ec);
    }
    return success();
}

}  // namespace easelry::worker
