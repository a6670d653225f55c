/*
 * Reads and writes the collections manifest through two field tables: one maps a Collection's four
 * keys, the other a Manifest's schema version and its items array, whose reader and writer hand
 * each element to read_collection and write_collection. Each record's extra keys go to read_fields
 * and write_fields beside its table. load_collections and save_collections wrap these with the
 * file store, sharing kCollectionsBounds.
 */
#include "library/collections/manifest.h"

#include <array>

#include "data/json_store.h"
#include "data/record_fields.h"

namespace easelry::library {

namespace {

using namespace data::record_fields;

// folder and name are marked kRequired; include_in_rotation and created_at are not.
const std::array<Field<Collection>, 4> kCollectionFields = {
    field<&Collection::folder>("folder", kRequired),
    field<&Collection::name>("name", kRequired),
    field<&Collection::include_in_rotation>("include_in_rotation"),
    field<&Collection::created_at>("created_at"),
};

const std::array<Field<Manifest>, 2> kManifestFields = {
    field<&Manifest::schema_version>("schema_version"),
    Field<Manifest>{"items", false,
                    [](data::json::Reader& r, Manifest& m, data::FieldFaults*) {
                        // Items are gathered locally and assigned at the end, so the parsed list
                        // replaces whatever the manifest held rather than being appended to it.
                        std::vector<Collection> items;
                        r.read_seq([&] { items.push_back(read_collection(r)); });
                        m.items = std::move(items);
                    },
                    [](data::json::Writer& w, const Manifest& m) {
                        w.begin_array();
                        for (const auto& c : m.items) write_collection(w, c);
                        w.end_array();
                    }},
};

}  // namespace

Collection read_collection(data::json::Reader& r) {
    Collection c;
    read_fields(r, "struct Collection", kCollectionFields, c, &c.extra, false);
    return c;
}

Manifest read_manifest(data::json::Reader& r) {
    Manifest m;
    read_fields(r, "struct Manifest", kManifestFields, m, &m.extra, false);
    return m;
}

void write_collection(data::json::Writer& w, const Collection& c) { write_fields(w, kCollectionFields, c, &c.extra); }

std::string manifest_text(const Manifest& m) {
    return record_text([&](data::json::Writer& w) { write_fields(w, kManifestFields, m, &m.extra); });
}

Result<Manifest> load_collections(const std::filesystem::path& path) {
    return data::load_record<Manifest>(path, data::kCollectionsBounds, Manifest{},
                                       [](data::json::Reader& r) { return read_manifest(r); });
}

Status save_collections(const std::filesystem::path& path, const Manifest& manifest) {
    // The byte cap passed here is the same bound that load_collections reads with.
    return data::save_record_text(path, manifest_text(manifest), data::kCollectionsBounds.max_bytes);
}

}  // namespace easelry::library
