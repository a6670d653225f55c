#include "data/ownership.h"

#include <array>

#include "data/json_store.h"

namespace easelry::data {

namespace {

constexpr std::array<std::string_view, 5> kOwnershipFields = {"schema_version", "items", "unattributed", "televisions",
                                                              "pending"};

constexpr std::array<std::string_view, 6> kPendingFields = {"tv_id",        "source_path", "source_fingerprint",
                                                            "content_hash", "started_at",  "inventory"};
constexpr std::array<bool, 6> kPendingRequired = {true, true, false, false, false, false};

PendingUpload read_pending_upload(json::Reader& r) {
    PendingUpload p;
    r.read_struct(
        "struct PendingUpload", kPendingFields,
        [&](std::size_t i) {
            switch (i) {
                case 0: p.tv_id = r.read_string(); break;
                case 1: p.source_path = r.read_string(); break;
                case 2: p.source_fingerprint = r.read_string(); break;
                case 3: p.content_hash = r.read_string(); break;
                case 4: p.started_at = r.read_string(); break;
                case 5:
                    p.inventory.emplace();
                    r.read_seq([&] { p.inventory->push_back(r.read_string()); });
                    break;
            }
        },
        [&](const std::string&) { r.skip_value(); }, false, kPendingRequired);
    return p;
}

nlohmann::ordered_json pending_upload_to_json(const PendingUpload& p) {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["tv_id"] = p.tv_id;
    j["source_path"] = p.source_path;
    j["source_fingerprint"] = p.source_fingerprint;
    j["content_hash"] = p.content_hash;
    j["started_at"] = p.started_at;
    if (p.inventory) j["inventory"] = *p.inventory;
    return j;
}

constexpr std::array<std::string_view, 6> kArtworkFields = {"content_id",   "source_path", "source_fingerprint",
                                                            "content_hash", "uploaded_at", "last_verified"};
constexpr std::array<bool, 6> kArtworkRequired = {true, true, true, false, true, true};

OwnedArtworks read_owned_artworks(json::Reader& r) {
    OwnedArtworks items;
    r.read_map([&](const std::string& key) { items[key] = read_owned_artwork(r); });
    return items;
}

nlohmann::ordered_json owned_artworks_to_json(const OwnedArtworks& items) {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    for (const auto& [key, artwork] : items) j[key] = owned_artwork_to_json(artwork);
    return j;
}

}  // namespace

Ownership default_ownership() { return Ownership{}; }

const OwnedArtworks& owned_on(const Ownership& ownership, const std::string& tv_id) {
    static const OwnedArtworks none;
    if (tv_id.empty()) return none;
    auto found = ownership.televisions.find(tv_id);
    return found == ownership.televisions.end() ? none : found->second;
}

OwnedArtworks& owned_on(Ownership& ownership, const std::string& tv_id) { return ownership.televisions[tv_id]; }

bool is_owned_on(const Ownership& ownership, const std::string& tv_id, const std::string& content_id) {
    return owned_on(ownership, tv_id).contains(content_id);
}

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
                case 1: o.legacy_items = read_owned_artworks(r); break;
                case 2: o.unattributed = read_owned_artworks(r); break;
                case 3:
                    r.read_map([&](const std::string& tv_id) { o.televisions[tv_id] = read_owned_artworks(r); });
                    break;
                case 4: r.read_seq([&] { o.pending.push_back(read_pending_upload(r)); }); break;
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
    j["items"] = owned_artworks_to_json(o.legacy_items);
    if (!o.unattributed.empty()) j["unattributed"] = owned_artworks_to_json(o.unattributed);
    nlohmann::ordered_json televisions = nlohmann::ordered_json::object();
    for (const auto& [tv_id, items] : o.televisions)
        if (!items.empty()) televisions[tv_id] = owned_artworks_to_json(items);
    if (!televisions.empty()) j["televisions"] = std::move(televisions);
    if (!o.pending.empty()) {
        nlohmann::ordered_json pending = nlohmann::ordered_json::array();
        for (const auto& p : o.pending) pending.push_back(pending_upload_to_json(p));
        j["pending"] = std::move(pending);
    }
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
