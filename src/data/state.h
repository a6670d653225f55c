#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "data/data_paths.h"
#include "data/json_reader.h"
#include "data/json_writer.h"
#include "data/settings.h"

// "state.json": what the worker knows about the local library between runs.
namespace easelry::data {

// One scanned image, keyed in the state by its library key.
struct LibraryRecord {
    std::string relative_path;
    std::uint64_t file_size = 0;
    std::int64_t modified_unix = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t display_count = 0;
    std::optional<std::string> last_displayed;
    std::uint64_t cycle = 0;
    std::string content_hash;
    // The artwork id of this image on each television it is on, by the television's
    // id. An id from before records named their television is kept under the empty
    // id: it applies only while no television is known.
    std::map<std::string, std::string> tv_content_ids;

    bool operator==(const LibraryRecord&) const = default;
};

struct PersistentState {
    std::uint32_t schema_version = 1;
    std::uint64_t cycle = 0;  // 0 for a stored file without the key; a new state starts at 1
    std::optional<std::string> last_rotation;
    std::optional<std::string> current_local_file;
    std::optional<std::string> current_tv_content_id;
    std::map<std::string, LibraryRecord> library;  // keyed by library key, byte order
    // The television last connected: the library's "on TV" marks and the current
    // artwork are those of this one. Empty until one was connected.
    std::string tv_id;
    ExtraKeys extra;

    bool operator==(const PersistentState&) const = default;
};

// The state before anything was stored: cycle 1, everything else empty.
PersistentState default_state();

// Loads `state_file` (or its backup). A damaged file is an error of kind invalid data;
// it is moved aside before the next save replaces it.
Result<PersistentState> load_state(const DataPaths& paths);
Status save_state(const DataPaths& paths, const PersistentState& state);

// The content id `record` holds on the television `tv_id`, if any: records of another
// television (or, once a television is known, of none) are not on it.
std::optional<std::string> content_id_on(const LibraryRecord& record, const std::string& tv_id);

// An id from before records named their television, once `content_id` is shown to be
// on `tv_id`, becomes that television's (an id the record has there already stays).
void attribute_earlier_content_id(LibraryRecord& record, const std::string& tv_id, std::string_view content_id);

PersistentState read_state(json::Reader& reader);
LibraryRecord read_library_record(json::Reader& reader);
// The text of "state.json", written in one pass.
std::string state_text(const PersistentState& state);
void write_library_record(json::Writer& writer, const LibraryRecord& record);

}  // namespace easelry::data
