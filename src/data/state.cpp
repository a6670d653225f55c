#include "data/state.h"

#include <array>

#include "data/json_store.h"
#include "data/record_fields.h"

namespace easelry::data {

namespace {

using namespace record_fields;

const std::array<Field<LibraryRecord>, 11> kRecordFields = {
    field<&LibraryRecord::relative_path>("relative_path", kRequired),
    field<&LibraryRecord::file_size>("file_size", kRequired),
    field<&LibraryRecord::modified_unix>("modified_unix", kRequired),
    field<&LibraryRecord::width>("width", kRequired),
    field<&LibraryRecord::height>("height", kRequired),
    field<&LibraryRecord::display_count>("display_count"),
    field<&LibraryRecord::last_displayed>("last_displayed"),
    field<&LibraryRecord::cycle>("cycle"),
    field<&LibraryRecord::tv_content_id>("tv_content_id"),
    field<&LibraryRecord::content_hash>("content_hash"),
    field<&LibraryRecord::tv_id>("tv_id", kLeftOutWhenEmpty),
};

const std::array<Field<PersistentState>, 7> kStateFields = {
    field<&PersistentState::schema_version>("schema_version"),
    field<&PersistentState::cycle>("cycle"),
    field<&PersistentState::last_rotation>("last_rotation"),
    field<&PersistentState::current_local_file>("current_local_file"),
    field<&PersistentState::current_tv_content_id>("current_tv_content_id"),
    Field<PersistentState>{"library", false,
                           [](json::Reader& r, PersistentState& s, FieldFaults*) {
                               r.read_map([&](const std::string& key) { s.library[key] = read_library_record(r); });
                           },
                           [](const PersistentState& s) -> std::optional<Json> {
                               Json library = Json::object();
                               for (const auto& [key, rec] : s.library) library[key] = library_record_to_json(rec);
                               return library;
                           }},
    field<&PersistentState::tv_id>("tv_id", kLeftOutWhenEmpty),
};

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
    read_fields(r, "struct LibraryRecord", kRecordFields, rec, nullptr, true);
    return rec;
}

PersistentState read_state(json::Reader& r) {
    PersistentState s;
    read_fields(r, "struct PersistentState", kStateFields, s, &s.extra, false);
    return s;
}

nlohmann::ordered_json library_record_to_json(const LibraryRecord& rec) { return fields_json(kRecordFields, rec); }

nlohmann::ordered_json state_to_json(const PersistentState& s) { return fields_json(kStateFields, s, &s.extra); }

Result<PersistentState> load_state(const DataPaths& paths) {
    return load_record<PersistentState>(paths.state_file, default_state(),
                                        [](json::Reader& r) { return read_state(r); });
}

Status save_state(const DataPaths& paths, const PersistentState& state) {
    return save_record_text(paths.state_file, pretty_json(state_to_json(state)));
}

}  // namespace easelry::data
