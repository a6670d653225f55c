/*
 * Saves and loads record files under a recursive lock for each file, kept in a process-wide
 * registry that also notes which files a load found damaged and which unknown keys a load left
 * out. A load reads the file, or its backup when the file's metadata cannot be read, strips a byte
 * order mark and checks UTF-8; any failure other than a missing file marks the source damaged. A
 * save first moves a damaged file or backup aside, then writes the temporary file durably, moves
 * the current file to the backup and moves the temporary into place. If that last move fails, the
 * backup is restored. A test hook can fail each of these three steps.
 */
#include "data/json_store.h"

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "common/utf8.h"
#include "data/log.h"
#include "data/platform/file_io.h"
#include "data/time_text.h"

namespace easelry::data {

namespace fs = std::filesystem;

namespace {

// One lock per record file, and the files whose last load failed. Both are keyed by
// the absolute path, so two threads saving "settings.json" share one lock.
struct FileRegistry {
    // Guards the maps and the set below. It is held only briefly and never while waiting on a
    // file's lock, so code that holds a file's lock may still take it.
    std::mutex lock;
    // Recursive, so a caller can hold it around a load and a save (with_record_lock).
    std::map<std::string, std::shared_ptr<std::recursive_mutex>> file_locks;
    std::set<std::string> damaged;
    // The unknown keys the last load of each file left out, as the window names them.
    std::map<std::string, std::string> left_out;
};

// A function-local static, built on first use; since C++11 that first build is thread-safe.
FileRegistry& registry() {
    static FileRegistry r;
    return r;
}

// The lock for a path is made once and never removed from the map. It is returned by value, so the
// caller can lock it after the registry lock is released while the pointer keeps it alive.
std::shared_ptr<std::recursive_mutex> file_lock_for(const fs::path& file) {
    auto& r = registry();
    std::lock_guard guard(r.lock);
    auto& slot = r.file_locks[path_identity(file)];
    if (!slot) slot = std::make_shared<std::recursive_mutex>();
    return slot;
}

// Tests for the mark and clears it in one step under the registry lock, so only one caller acts on
// any one mark.
bool take_damaged(const fs::path& p) {
    auto& r = registry();
    std::lock_guard guard(r.lock);
    return r.damaged.erase(path_identity(p)) > 0;
}

// A file whose metadata cannot be read counts as gone: nothing is moved and the result is empty,
// not an error. The new name appends ".corrupt-" and the local time to the second.
Result<std::optional<fs::path>> move_aside(const fs::path& damaged) {
    if (!metadata_readable(damaged)) return std::optional<fs::path>{};
    fs::path aside = damaged;
    aside += "." + std::string("corrupt-") + local_time_text(std::chrono::system_clock::now(), "%Y%m%d-%H%M%S");
    if (auto st = replace_file(damaged, aside); !st) {
        log::error(fmt::format("Could not move the damaged file {} aside: {}", path_text(damaged), st.error().text));
        return st.error().with_context(fmt::format("Moving the damaged file {} aside", path_text(damaged)));
    }
    log::error(fmt::format("The damaged file {} was kept as {}", path_text(damaged), path_text(aside)));
    return std::optional<fs::path>(aside);
}

std::mutex g_fault_lock;
std::function<bool(SaveStep, const fs::path&)> g_fault;

// Fails only when a hook is installed and it answers true for this step and file.
Status injected(SaveStep step, const fs::path& file) {
    std::lock_guard guard(g_fault_lock);
    if (g_fault && g_fault(step, file)) return Error("injected failure", ErrorKind::Other);
    return success();
}

}  // namespace

void set_save_fault_for_tests(std::function<bool(SaveStep, const fs::path&)> fail) {
    std::lock_guard guard(g_fault_lock);
    g_fault = std::move(fail);
}

fs::path companion_path(const fs::path& file, std::string_view extension) {
    fs::path p = file;
    p.replace_extension(fs::path(std::string(extension)));
    return p;
}

void mark_damaged(const fs::path& read_from) {
    auto& r = registry();
    std::lock_guard guard(r.lock);
    r.damaged.insert(path_identity(read_from));
}

void report_field_faults(const fs::path& read_from, const FieldFaults& faults) {
    for (const FieldFault& f : faults)
        log::error(fmt::format("{}: the value of `{}` does not read and takes its default: {}", path_text(read_from),
                               f.field, f.message));
    mark_damaged(read_from);
}

std::optional<std::string> take_left_out_keys(const fs::path& file) {
    auto& r = registry();
    std::lock_guard guard(r.lock);
    auto found = r.left_out.find(path_identity(file));
    if (found == r.left_out.end()) return std::nullopt;
    std::string keys = std::move(found->second);
    r.left_out.erase(found);
    return keys;
}

// The mark is taken before the move and put back if the move fails, so the next save tries again.
// The lock is recursive, so save_record_text can call this while it holds the same lock.
Result<std::optional<fs::path>> keep_damaged_file_aside(const fs::path& file) {
    auto lock = file_lock_for(file);
    std::lock_guard guard(*lock);
    if (!take_damaged(file)) return std::optional<fs::path>{};
    auto kept = move_aside(file);
    if (!kept) mark_damaged(file);
    return kept;
}

// The value bound differs for each file; the room for kept unknown keys is the same for all of
// them.
json::Limits record_limits(const RecordBounds& bounds) {
    return {.max_values = bounds.max_values,
            .max_kept_values = kMaxKeptUnknownValues,
            .max_kept_bytes = kMaxKeptUnknownBytes};
}

// With five dropped and two keys held, this builds "`a`, `b` and 3 more". It is noted under `file`
// when one is given, so a load from the backup is reported for the record file, and it replaces
// any earlier note.
void report_dropped_keys(const fs::path& read_from, const json::Reader& reader, const fs::path& file) {
    std::string keys;
    for (const std::string& key : reader.dropped_keys()) keys += fmt::format("{}`{}`", keys.empty() ? "" : ", ", key);
    if (reader.dropped_count() > reader.dropped_keys().size())
        keys += fmt::format(" and {} more", reader.dropped_count() - reader.dropped_keys().size());
    {
        auto& r = registry();
        std::lock_guard guard(r.lock);
        r.left_out[path_identity(file.empty() ? read_from : file)] = keys;
    }
    log::error(
        fmt::format("{}: keys this version does not know hold more than {} values ({} bytes) together, so "
                    "these are left out: {}; the file is kept aside before it is saved without them",
                    path_text(read_from), kMaxKeptUnknownValues, kMaxKeptUnknownBytes, keys));
    mark_damaged(read_from);
}

Result<std::optional<RecordText>> read_record_text(const fs::path& file, std::uint64_t max_bytes) {
    const fs::path backup = companion_path(file, "json.bak");
    // The file's lock keeps a save of another thread from moving the file between the
    // look and the read, which would make a saved record read as missing.
    auto lock = file_lock_for(file);
    std::lock_guard guard(*lock);
    fs::path source = file;
    // The backup is used only when the file itself cannot be found by its metadata and the backup
    // can.
    if (!metadata_readable(file) && metadata_readable(backup)) source = backup;
    auto bytes = read_whole_file(source, max_bytes);
    if (!bytes) {
        // A missing file is not damage: no text is returned, so load_record gives its default.
        if (bytes.error().kind == ErrorKind::NotFound) return std::optional<RecordText>{};
        mark_damaged(source);
        return bytes.error().with_context(path_text(source));
    }
    // Some editors start UTF-8 files with a byte order mark; it is no part of the JSON.
    strip_utf8_bom(*bytes);
    if (!is_valid_utf8(*bytes)) {
        mark_damaged(source);
        return Error(fmt::format("{}: stream did not contain valid UTF-8", path_text(source)), ErrorKind::InvalidData);
    }
    return std::optional<RecordText>(RecordText{source, std::move(*bytes)});
}

Status save_record_text(const fs::path& file, const std::string& text, std::uint64_t max_bytes) {
    // Runs before the lock or the disk is touched. The bound is shown in whole MiB (max_bytes >>
    // 20), so a 1.5 MiB bound reads as 1.
    if (text.size() > max_bytes)
        return Error(fmt::format("the records come to {:.1f} MiB, more than the {} MiB that {} may hold, so they are "
                                 "not written and the file keeps what it held",
                                 static_cast<double>(text.size()) / (1 << 20), max_bytes >> 20,
                                 path_text(file.filename())),
                     ErrorKind::InvalidData);
    auto lock = file_lock_for(file);
    std::lock_guard guard(*lock);

    fs::path parent = file.parent_path();
    if (parent.empty()) parent = ".";
    std::error_code ec;
    fs::create_directories(parent, ec);
    if (ec) return os_error(ec);

    const fs::path tmp = companion_path(file, "json.tmp");
    const fs::path bak = companion_path(file, "json.bak");

    // Both are checked because the last load may have read either one.
    for (const fs::path& damaged : {file, bak}) {
        if (auto kept = keep_damaged_file_aside(damaged); !kept) return kept.error();
    }

    if (auto st = injected(SaveStep::WriteTemporary, file); !st) return st;
    // If this write fails, the file and its backup are left as they were.
    if (auto st = write_file_durably(tmp, text); !st) return st;

    // On a first save there is no file, so no backup is made. A stale backup is removed first, and
    // a failure to remove it is ignored.
    if (metadata_readable(file)) {
        (void)remove_file(bak);
        if (auto st = injected(SaveStep::MoveToBackup, file); !st) return st;
        if (auto st = replace_file(file, bak); !st) return st;
    }
    Status placed = injected(SaveStep::MoveIntoPlace, file);
    if (placed) placed = replace_file(tmp, file);
    // A failed move into place puts the backup back, so the file keeps its old text.
    if (auto st = placed; !st) {
        if (metadata_readable(bak)) (void)replace_file(bak, file);
        return st;
    }
    (void)remove_file(bak);
    return success();
}

// The lock is recursive, so `f` may itself load and save the same file.
void with_record_lock(const fs::path& file, const std::function<void()>& f) {
    auto lock = file_lock_for(file);
    std::lock_guard guard(*lock);
    f();
}

Status rename_owned_path(const fs::path& from, const fs::path& to) { return replace_file(from, to); }

}  // namespace easelry::data
