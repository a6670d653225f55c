#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "common/utf8.h"
#include "data/json_reader.h"
#include "data/platform/file_io.h"
#include "data/record_fields.h"

// The atomic save and load of the data folder's record files: new text goes to
// "json.tmp" and is flushed, the old file waits as "json.bak" until the new one is in
// place. A load reads the backup only when the file itself is missing.
namespace easelry::data {

// F with its extension replaced ("settings.json" -> "settings.json.tmp").
std::filesystem::path companion_path(const std::filesystem::path& file, std::string_view extension);

// Saves `text` to `file` by the atomic protocol. Saves and loads of one file never
// overlap within the process.
// A file that an earlier load found damaged is first moved aside to
// "{name}.corrupt-{YYYYMMDD-HHMMSS}" (with an ERROR log line), never overwritten.
// A text longer than `max_bytes`, which no load would take, is not written: the save
// fails and the file keeps what it held.
Status save_record_text(const std::filesystem::path& file, const std::string& text,
                        std::uint64_t max_bytes = std::numeric_limits<std::uint64_t>::max());

// Keys a record does not know are kept, with their values, up to this in each file
// (the values of kept keys count among the file's values too). Past it they are left
// out with an ERROR line naming them, and the file is kept aside before the next save,
// so what a newer version wrote is never lost.
inline constexpr std::size_t kMaxKeptUnknownValues = 4096;
inline constexpr std::size_t kMaxKeptUnknownBytes = 256 << 10;

// What one record file may hold, fitted to the largest library the program serves
// (100,000 images) with room to spare: its size, checked before it is read, and its
// values (the members and elements of its JSON that the parse keeps), counted as they
// are parsed. A file past either is damaged: its load fails, and it is kept aside.
struct RecordBounds {
    std::uint64_t max_bytes;
    std::size_t max_values;
    // The most one kept value costs its parse: the dearest of the record's entries over
    // the fewest values it can be written in, with the allocator's share and texts just
    // too long to sit inside their string object (a list that grows counts three times
    // its room, as it holds the old and the new one for a moment).
    std::uint64_t bytes_per_value;
};

// The values of a file of `max_bytes` whose values, as the program writes them, each
// take at least `least_bytes` of its text (each on a line of its own, indented), and
// the unknown keys it keeps: whatever the program writes within the size bound loads.
constexpr std::size_t values_within(std::uint64_t max_bytes, std::uint64_t least_bytes) {
    return static_cast<std::size_t>(max_bytes / least_bytes) + kMaxKeptUnknownValues;
}

// The most a load of such a file holds: its text, the longer texts taken out of it
// (never longer than the text) and the values.
constexpr std::uint64_t load_peak_bytes(const RecordBounds& bounds) {
    return 2 * bounds.max_bytes + bounds.max_values * bounds.bytes_per_value;
}

// "settings.json" is a few kilobytes: a few texts of at most 32 KiB each, and the
// unknown keys kept, together far fewer values than its bound. Its dearest value is a
// kept unknown key of a text. Load: 3.5 MiB.
inline constexpr RecordBounds kSettingsBounds{1 << 20, 8192, 192};
// "collections.json", about 250 bytes a collection (5 values); a value as written takes
// 16 bytes at the least. Its dearest value is a third of a collection in the growing
// list. Load: 113 MiB.
inline constexpr RecordBounds kCollectionsBounds{8 << 20, values_within(8 << 20, 16), 192};
// "ownership.json", about 600 bytes (7 values) an uploaded artwork with a long path:
// 100,000 artworks, with the pending uploads and their lists beside them; the shortest
// value as written, an empty id in a pending upload's list, takes 12 bytes. Its
// dearest value is a third of a pending upload in the growing list. Load: 1.3 GiB.
inline constexpr RecordBounds kOwnershipBounds{64 << 20, values_within(64 << 20, 12), 224};
// "state.json", about 800 bytes (15 values) an image with a path of 60 bytes and three
// televisions: 150,000 images; a value as written takes 16 bytes at the least. Its
// dearest value is an image's id on one television, a map entry of two texts.
// Load: 1.6 GiB.
inline constexpr RecordBounds kStateBounds{128 << 20, values_within(128 << 20, 16), 176};

// Reads and parses a record file within `bounds`; `missing` is returned when neither
// the file nor its backup exists. A failed load marks the file read as damaged for the
// next save. Every error names the file. `faults` are those that `read` added while it
// read by field (record_fields.h): each is logged with the file's name and the file is
// kept aside too, as it is when unknown keys were left out.
template <class T>
Result<T> load_record(const std::filesystem::path& file, const RecordBounds& bounds, T missing,
                      const std::function<T(json::Reader&)>& read, const FieldFaults* faults = nullptr);

// Building blocks of load_record, exposed for callers with their own record types.
struct RecordText {
    std::filesystem::path read_from;
    std::string text;
};
// A file larger than `max_bytes` is damaged: it is not read, and is kept aside as any
// damaged file.
Result<std::optional<RecordText>> read_record_text(const std::filesystem::path& file, std::uint64_t max_bytes);
void mark_damaged(const std::filesystem::path& read_from);
// The reader's limits for a file of `bounds`.
json::Limits record_limits(const RecordBounds& bounds);
// Logs the unknown keys `reader` left out of `read_from`, and marks the file damaged;
// they are noted for take_left_out_keys(`file`), the record file it was read for.
void report_dropped_keys(const std::filesystem::path& read_from, const json::Reader& reader,
                         const std::filesystem::path& file = {});
// The unknown keys the last load of `file` left out (from its backup too), named as the
// log names them ("`newer`, `later` and 3 more"), for the window to tell once: taking
// them forgets them. None when that load left nothing out.
std::optional<std::string> take_left_out_keys(const std::filesystem::path& file);
// Logs each value of `read_from` that took its default, and marks the file damaged.
void report_field_faults(const std::filesystem::path& read_from, const FieldFaults& faults);

// When the last load of `file` found it damaged, moves it aside now, as the next save
// would, and returns the name it was kept as; none when it was not found damaged.
Result<std::optional<std::filesystem::path>> keep_damaged_file_aside(const std::filesystem::path& file);

// Runs `f` with the file's lock held: no save of another thread comes between the
// loads and saves of that file inside `f`.
void with_record_lock(const std::filesystem::path& file, const std::function<void()>& f);

// Atomically replaces `to` with `from` (the rename of a collection folder or a file).
Status rename_owned_path(const std::filesystem::path& from, const std::filesystem::path& to);

// Steps of a save that a test can make fail, to show what each interruption leaves;
// `fail` is asked with the step and the record file being saved.
enum class SaveStep { WriteTemporary, MoveToBackup, MoveIntoPlace };
void set_save_fault_for_tests(std::function<bool(SaveStep, const std::filesystem::path&)> fail);

template <class T>
Result<T> load_record(const std::filesystem::path& file, const RecordBounds& bounds, T missing,
                      const std::function<T(json::Reader&)>& read, const FieldFaults* faults) {
    auto text = read_record_text(file, bounds.max_bytes);
    if (!text) return text.error();
    if (!text->has_value()) return missing;
    const RecordText& record = **text;
    try {
        json::Reader reader(record.text, record_limits(bounds));
        T value = read(reader);
        reader.finish();
        if (faults && !faults->empty()) report_field_faults(record.read_from, *faults);
        if (reader.dropped_count() > 0) report_dropped_keys(record.read_from, reader, file);
        return value;
    } catch (const json::ReadError& e) {
        mark_damaged(record.read_from);
        return Error(fmt::format("{}: {}", path_text(record.read_from), e.what()), ErrorKind::InvalidData);
    }
}

}  // namespace easelry::data
