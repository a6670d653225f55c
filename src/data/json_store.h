#pragma once

#include <filesystem>
#include <functional>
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

// The record layout: two-space pretty JSON, no line end after the last brace.
std::string pretty_json(const nlohmann::ordered_json& value);

// Saves `text` to `file` by the atomic protocol. Saves and loads of one file never
// overlap within the process.
// A file that an earlier load found damaged is first moved aside to
// "{name}.corrupt-{YYYYMMDD-HHMMSS}" (with an ERROR log line), never overwritten.
Status save_record_text(const std::filesystem::path& file, const std::string& text);

// Reads and parses a record file; `missing` is returned when neither the file nor its
// backup exists. A failed load marks the file read as damaged for the next save. Every
// error names the file. `faults` are those that `read` added while it read by field
// (record_fields.h): each is logged with the file's name and the file is kept aside too.
template <class T>
Result<T> load_record(const std::filesystem::path& file, T missing, const std::function<T(json::Reader&)>& read,
                      const FieldFaults* faults = nullptr);

// Building blocks of load_record, exposed for callers with their own record types.
struct RecordText {
    std::filesystem::path read_from;
    std::string text;
};
// A record file larger than this is damaged: it is not read, and is kept aside as
// any damaged file. Far above what a library of several hundred thousand images writes.
inline constexpr std::uint64_t kMaxRecordFileBytes = 128ull << 20;
Result<std::optional<RecordText>> read_record_text(const std::filesystem::path& file);
void mark_damaged(const std::filesystem::path& read_from);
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
Result<T> load_record(const std::filesystem::path& file, T missing, const std::function<T(json::Reader&)>& read,
                      const FieldFaults* faults) {
    auto text = read_record_text(file);
    if (!text) return text.error();
    if (!text->has_value()) return missing;
    const RecordText& record = **text;
    try {
        T value = json::parse_record(record.text, read);
        if (faults && !faults->empty()) report_field_faults(record.read_from, *faults);
        return value;
    } catch (const json::ReadError& e) {
        mark_damaged(record.read_from);
        return Error(fmt::format("{}: {}", path_text(record.read_from), e.what()), ErrorKind::InvalidData);
    }
}

}  // namespace easelry::data
