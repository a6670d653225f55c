#include "library/collections/manifest.h"

#include <array>

#include "data/json_store.h"

namespace easelry::library {

namespace {

constexpr std::array<std::string_view, 2> kManifestFields = {"schema_version", "items"};
constexpr std::array<std::string_view, 4> kCollectionFields = {"folder", "name", "include_in_rotation", "created_at"};
constexpr std::array<bool, 4> kCollectionRequired = {true, true, false, false};

}  // namespace

Collection read_collection(data::json::Reader& r) {
    Collection c;
    r.read_struct(
        "struct Collection", kCollectionFields,
        [&](std::size_t i) {
            switch (i) {
                case 0: c.folder = r.read_string(); break;
                case 1: c.name = r.read_string(); break;
                case 2: c.include_in_rotation = r.read_bool(); break;
                case 3: c.created_at = r.read_string(); break;
            }
        },
        [&](const std::string& key) { c.extra[key] = r.read_any(); }, false, kCollectionRequired);
    return c;
}

Manifest read_manifest(data::json::Reader& r) {
    Manifest m;
    r.read_struct(
        "struct Manifest", kManifestFields,
        [&](std::size_t i) {
            switch (i) {
                case 0: m.schema_version = r.read_u32(); break;
                case 1: r.read_seq([&] { m.items.push_back(read_collection(r)); }); break;
            }
        },
        [&](const std::string& key) { m.extra[key] = r.read_any(); }, false);
    return m;
}

nlohmann::ordered_json collection_to_json(const Collection& c) {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["folder"] = c.folder;
    j["name"] = c.name;
    j["include_in_rotation"] = c.include_in_rotation;
    j["created_at"] = c.created_at;
    for (const auto& [key, value] : c.extra) j[key] = nlohmann::ordered_json(value);
    return j;
}

nlohmann::ordered_json manifest_to_json(const Manifest& m) {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["schema_version"] = m.schema_version;
    nlohmann::ordered_json items = nlohmann::ordered_json::array();
    for (const auto& c : m.items) items.push_back(collection_to_json(c));
    j["items"] = std::move(items);
    for (const auto& [key, value] : m.extra) j[key] = nlohmann::ordered_json(value);
    return j;
}

Result<Manifest> load_collections(const std::filesystem::path& path) {
    return data::load_record<Manifest>(path, Manifest{}, [](data::json::Reader& r) { return read_manifest(r); });
}

Status save_collections(const std::filesystem::path& path, const Manifest& manifest) {
    return data::save_record_text(path, data::pretty_json(manifest_to_json(manifest)));
}

}  // namespace easelry::library
