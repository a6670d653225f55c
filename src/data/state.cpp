#include "data/state.h"

#include <array>

#include "data/json_store.h"

namespace easelry::data {

namespace {

constexpr std::array<std::string_view, 7> kStateFields =
    {"schema_version", "cycle", "last_rotation", "current_local_file", "current_tv_content_id", "library", "tv_id"};

constexpr std::array<std::string_view, 11> kRecordFields = {"relative_path", "file_size",     "modified_unix",  "width",
                                                            "height",        "display_count", "last_displayed", "cycle",
                                                            "tv_content_id", "content_hash",  "tv_id"};

// The first five keys must be present; an array form may stop after them.
constexpr std::array<bool, 11> kRecordRequired = {true,  true,  true,  true,  true, false,
                                                  false, false, false, false, false};

nlohmann::ordered_json optional_text(const std::optional<std::string>& text) {
    return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
}

}  // namespace

PersistentState default_state() {
    PersistentState s;
    s.cycle = 1;
    return s;
}

std::optional<std::string> content_id_on(const LibraryRecord& record, const std::string& tv_id) {
    if (record.tv_id != tv_id) return std::nullopt;
    return record.tv_content_id;
}

LibraryRecord read_library_record(json::Reader& r) {
    LibraryRecord rec;
    r.read_struct(
        "struct LibraryRecord", kRecordFields,
        [&](std::size_t i) {
            switch (i) {
                case 0: rec.relative_path = r.read_string(); break;
                case 1: rec.file_size = r.read_u64(); break;
                case 2: rec.modified_unix = r.read_i64(); break;
                case 3: rec.width = r.read_u32(); break;
                case 4: rec.height = r.read_u32(); break;
                case 5: rec.display_count = r.read_u32(); break;
                case 6: rec.last_displayed = r.read_optional_string(); break;
                case 7: rec.cycle = r.read_u64(); break;
                case 8: rec.tv_content_id = r.read_optional_string(); break;
                case 9: rec.content_hash = r.read_string(); break;
                case 10: rec.tv_id = r.read_string(); break;
            }
        },
        [&](const std::string&) { r.skip_value(); }, true, kRecordRequired);
    return rec;
}

PersistentState read_state(json::Reader& r) {
    PersistentState s;
    r.read_struct(
        "struct PersistentState", kStateFields,
        [&](std::size_t i) {
            switch (i) {
                case 0: s.schema_version = r.read_u32(); break;
                case 1: s.cycle = r.read_u64(); break;
                case 2: s.last_rotation = r.read_optional_string(); break;
                case 3: s.current_local_file = r.read_optional_string(); break;
                case 4: s.current_tv_content_id = r.read_optional_string(); break;
                case 5: r.read_map([&](const std::string& key) { s.library[key] = read_library_record(r); }); break;
                case 6: s.tv_id = r.read_string(); break;
            }
        },
        [&](const std::string& key) { s.extra[key] = r.read_any(); }, false);
    return s;
}

nlohmann::ordered_json library_record_to_json(const LibraryRecord& rec) {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["relative_path"] = rec.relative_path;
    j["file_size"] = rec.file_size;
    j["modified_unix"] = rec.modified_unix;
    j["width"] = rec.width;
    j["height"] = rec.height;
    j["display_count"] = rec.display_count;
    j["last_displayed"] = optional_text(rec.last_displayed);
    j["cycle"] = rec.cycle;
    j["tv_content_id"] = optional_text(rec.tv_content_id);
    j["content_hash"] = rec.content_hash;
    if (!rec.tv_id.empty()) j["tv_id"] = rec.tv_id;
    return j;
}

nlohmann::ordered_json state_to_json(const PersistentState& s) {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["schema_version"] = s.schema_version;
    j["cycle"] = s.cycle;
    j["last_rotation"] = optional_text(s.last_rotation);
    j["current_local_file"] = optional_text(s.current_local_file);
    j["current_tv_content_id"] = optional_text(s.current_tv_content_id);
    nlohmann::ordered_json library = nlohmann::ordered_json::object();
    for (const auto& [key, rec] : s.library) library[key] = library_record_to_json(rec);
    j["library"] = std::move(library);
    if (!s.tv_id.empty()) j["tv_id"] = s.tv_id;
    for (const auto& [key, value] : s.extra) j[key] = nlohmann::ordered_json(value);
    return j;
}

Result<PersistentState> load_state(const DataPaths& paths) {
    return load_record<PersistentState>(paths.state_file, default_state(),
                                        [](json::Reader& r) { return read_state(r); });
}

Status save_state(const DataPaths& paths, const PersistentState& state) {
    return save_record_text(paths.state_file, pretty_json(state_to_json(state)));
}

}  // namespace easelry::data
