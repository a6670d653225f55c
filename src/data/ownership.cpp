#include "data/ownership.h"

#include <array>

#include "data/json_store.h"

namespace easelry::data {

namespace {

constexpr std::array<std::string_view, 2> kOwnershipFields = {"schema_version", "items"};

constexpr std::array<std::string_view, 6> kArtworkFields = {"content_id",   "source_path", "source_fingerprint",
                                                            "content_hash", "uploaded_at", "last_verified"};
constexpr std::array<bool, 6> kArtworkRequired = {true, true, true, false, true, true};

}  // namespace

Ownership default_ownership() { return Ownership{}; }

OwnedArtwork read_owned_artwork(json::Reader& r) {
    OwnedArtwork a;
    r.read_struct(
        "struct OwnedArtwork", kArtworkFields,
        [&](std::size_t i) {
            switch (i) {
                case 0: a.content_id = r.read_string(); break;
                case 1: a.source_path = r.read_string(); break;
                case 2: a.source_fingerprint = r.read_string(); break;
                case 3: a.content_hash = r.read_string(); break;
                case 4: a.uploaded_at = r.read_string(); break;
                case 5: a.last_verified = r.read_string(); break;
            }
        },
        [&](const std::string&) { r.skip_value(); }, true, kArtworkRequired);
    return a;
}

Ownership read_ownership(json::Reader& r) {
    Ownership o;
    r.read_struct(
        "struct Ownership", kOwnershipFields,
        [&](std::size_t i) {
            switch (i) {
                case 0: o.schema_version = r.read_u32(); break;
                case 1: r.read_map([&](const std::string& key) { o.items[key] = read_owned_artwork(r); }); break;
            }
        },
        [&](const std::string& key) { o.extra[key] = r.read_any(); }, false);
    return o;
}

nlohmann::ordered_json owned_artwork_to_json(const OwnedArtwork& a) {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["content_id"] = a.content_id;
    j["source_path"] = a.source_path;
    j["source_fingerprint"] = a.source_fingerprint;
    j["content_hash"] = a.content_hash;
    j["uploaded_at"] = a.uploaded_at;
    j["last_verified"] = a.last_verified;
    return j;
}

nlohmann::ordered_json ownership_to_json(const Ownership& o) {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["schema_version"] = o.schema_version;
    nlohmann::ordered_json items = nlohmann::ordered_json::object();
    for (const auto& [key, artwork] : o.items) items[key] = owned_artwork_to_json(artwork);
    j["items"] = std::move(items);
    for (const auto& [key, value] : o.extra) j[key] = nlohmann::ordered_json(value);
    return j;
}

Result<Ownership> load_ownership(const DataPaths& paths) {
    return load_record<Ownership>(paths.ownership_file, default_ownership(),
                                  [](json::Reader& r) { return read_ownership(r); });
}

Status save_ownership(const DataPaths& paths, const Ownership& ownership) {
    return save_record_text(paths.ownership_file, pretty_json(ownership_to_json(ownership)));
}

}  // namespace easelry::data
