/*
 * Maps state.json and each library record to and from JSON through two field tables, and loads and
 * saves the file through the record store within kStateBounds. Content ids are the involved part.
 * The earlier "tv_content_id" and "tv_id" pair and the newer "tv_content_ids" map all feed one
 * map, so an earlier single id lands under its television's id, or under the empty id when none
 * was named. No fault list is passed, so a value of the wrong type fails the whole load.
 */
#include "data/state.h"

#include <algorithm>
#include <array>

#include "data/json_store.h"
#include "data/record_fields.h"

namespace easelry::data {

namespace {

using namespace record_fields;

// The earlier form held one pair, "tv_content_id" and the "tv_id" it is on (none in
// still earlier records); it is read as that television's entry. The pair's keys stay
// in their places for the array form. While reading, an entry without an id is a
// television named before its id came.
void read_earlier_content_id(json::Reader& r, LibraryRecord& record, FieldFaults*) {
    // A null or empty id adds nothing. An entry with an empty id can only come from "tv_id" read
    // earlier in the same record, and it takes this id: {"tv_id":"tv1","tv_content_id":"a1"} ends
    // as tv1 → a1.
    auto id = r.read_optional_string();
    if (!id || id->empty()) return;
    auto& ids = record.tv_content_ids;
    auto named = std::find_if(ids.begin(), ids.end(), [](const auto& entry) { return entry.second.empty(); });
    if (named != ids.end()) named->second = std::move(*id);
    else ids[""] = std::move(*id);
}

void read_earlier_tv_id(json::Reader& r, LibraryRecord& record, FieldFaults*) {
    std::string tv_id = r.read_string();
    if (tv_id.empty()) return;
    auto& ids = record.tv_content_ids;
    // With "tv_content_id" read first, as in {"tv_content_id":"a1","tv_id":"tv1"}, the "" entry a1
    // moves to tv1; if tv1 already had an id, try_emplace keeps it and a1 is dropped.
    auto [entry, created] = ids.try_emplace(tv_id);
    auto earlier = ids.find("");
    // With no earlier id yet, the new empty entry waits for "tv_content_id"; if none comes,
    // read_library_record erases it.
    if (earlier == ids.end()) return;
    if (created) entry->second = std::move(earlier->second);
    ids.erase(earlier);
}

void read_content_ids(json::Reader& r, LibraryRecord& record, FieldFaults*) {
    r.read_map([&](const std::string& tv_id) {
        std::string id = r.read_string();
        // Entries with an empty television id or artwork id are dropped, so the empty key stays
        // reserved for the earlier single id.
        if (!tv_id.empty() && !id.empty()) record.tv_content_ids[tv_id] = std::move(id);
    });
}

void write_earlier_content_id(json::Writer& w, const LibraryRecord& record) {
    auto earlier = record.tv_content_ids.find("");
    if (earlier == record.tv_content_ids.end()) w.null();
    else w.string(earlier->second);
}

void write_content_ids(json::Writer& w, const LibraryRecord& record) {
    // Writing nothing leaves the key out when no television has an id; an id under the empty key
    // goes out as "tv_content_id" instead.
    if (std::all_of(record.tv_content_ids.begin(), record.tv_content_ids.end(),
                    [](const auto& entry) { return entry.first.empty(); }))
        return;
    w.begin_object();
    for (const auto& [tv_id, id] : record.tv_content_ids) {
        if (tv_id.empty()) continue;
        w.key(tv_id);
        w.string(id);
    }
    w.end_object();
}

// The first five keys are required, so an array form may stop after "height". The "tv_id" row
// writes nothing, which leaves that key out: its television lives on in "tv_content_ids".
const std::array<Field<LibraryRecord>, 12> kRecordFields = {
    field<&LibraryRecord::relative_path>("relative_path", kRequired),
    field<&LibraryRecord::file_size>("file_size", kRequired),
    field<&LibraryRecord::modified_unix>("modified_unix", kRequired),
    field<&LibraryRecord::width>("width", kRequired),
    field<&LibraryRecord::height>("height", kRequired),
    field<&LibraryRecord::display_count>("display_count"),
    field<&LibraryRecord::last_displayed>("last_displayed"),
    field<&LibraryRecord::cycle>("cycle"),
    Field<LibraryRecord>{"tv_content_id", false, read_earlier_content_id, write_earlier_content_id},
    field<&LibraryRecord::content_hash>("content_hash"),
    Field<LibraryRecord>{"tv_id", false, read_earlier_tv_id, [](json::Writer&, const LibraryRecord&) {}},
    Field<LibraryRecord>{"tv_content_ids", false, read_content_ids, write_content_ids},
};

const std::array<Field<PersistentState>, 7> kStateFields = {
    field<&PersistentState::schema_version>("schema_version"),
    field<&PersistentState::cycle>("cycle"),
    field<&PersistentState::last_rotation>("last_rotation"),
    field<&PersistentState::current_local_file>("current_local_file"),
    field<&PersistentState::current_tv_content_id>("current_tv_content_id"),
    Field<PersistentState>{"library", false,
                           [](json::Reader& r, PersistentState& s, FieldFaults*) {
                               // Each entry is read without faults or extra keys: one bad entry
                               // fails the whole state, and unknown keys in an entry are skipped.
                               r.read_map([&](const std::string& key) { s.library[key] = read_library_record(r); });
                           },
                           [](json::Writer& w, const PersistentState& s) {
                               w.begin_object();
                               for (const auto& [key, rec] : s.library) {
                                   w.key(key);
                                   write_library_record(w, rec);
                               }
                               w.end_object();
                           }},
    field<&PersistentState::tv_id>("tv_id", kLeftOutWhenEmpty),
};

}  // namespace

// Only a new state starts at cycle 1; read_state starts from PersistentState{}, so a stored file
// without "cycle" reads as 0.
PersistentState default_state() {
    PersistentState s;
    s.cycle = 1;
    return s;
}

std::optional<std::string> content_id_on(const LibraryRecord& record, const std::string& tv_id) {
    auto entry = record.tv_content_ids.find(tv_id);
    // Exact match only: with `tv_id` empty this finds the earlier id, and with a television's id
    // it passes it over.
    if (entry == record.tv_content_ids.end()) return std::nullopt;
    return entry->second;
}

void attribute_earlier_content_id(LibraryRecord& record, const std::string& tv_id, std::string_view content_id) {
    auto earlier = record.tv_content_ids.find("");
    // Nothing changes unless the earlier id is the one just seen on that television. It then moves
    // there, unless the television already has an id (try_emplace keeps that one), and is erased
    // either way.
    if (tv_id.empty() || earlier == record.tv_content_ids.end() || earlier->second != content_id) return;
    record.tv_content_ids.try_emplace(tv_id, earlier->second);
    record.tv_content_ids.erase(earlier);
}

LibraryRecord read_library_record(json::Reader& r) {
    LibraryRecord rec;
    read_fields(r, "struct LibraryRecord", kRecordFields, rec, nullptr, true);
    // Removes a television named without an id, such as tv1 → "" left by {"tv_id":"tv1"} alone.
    std::erase_if(rec.tv_content_ids, [](const auto& entry) { return entry.second.empty(); });
    return rec;
}

PersistentState read_state(json::Reader& r) {
    PersistentState s;
    read_fields(r, "struct PersistentState", kStateFields, s, &s.extra, false);
    return s;
}

void write_library_record(json::Writer& w, const LibraryRecord& rec) { write_fields(w, kRecordFields, rec); }

std::string state_text(const PersistentState& s) {
    return record_text([&](json::Writer& w) { write_fields(w, kStateFields, s, &s.extra); });
}

Result<PersistentState> load_state(const DataPaths& paths) {
    return load_record<PersistentState>(paths.state_file, kStateBounds, default_state(),
                                        [](json::Reader& r) { return read_state(r); });
}

Status save_state(const DataPaths& paths, const PersistentState& state) {
    return save_record_text(paths.state_file, state_text(state), kStateBounds.max_bytes);
}

}  // namespace easelry::data
