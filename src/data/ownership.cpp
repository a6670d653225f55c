/*
 * Reads and writes ownership.json through tables of field descriptors, each pairing a key with a
 * reader and a writer, walked by read_fields and write_fields. The Ownership table nests the
 * others: "items", "unattributed" and each television under "televisions" are maps read entry by
 * entry through kArtworkFields, and "pending" is an array read through kPendingFields. The writers
 * leave empty collections out, except "items", which is always written. load_ownership and
 * save_ownership pass kOwnershipBounds and the whole record text to the shared record helpers.
 */
#include "data/ownership.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "data/json_store.h"
#include "data/record_fields.h"

namespace easelry::data {

namespace {

using namespace record_fields;

// The date text a set lists is short; a longer one in the file is damage.
constexpr std::size_t kImageDateBytes = 64;

// tv_id and source_path are required. image_date is bounded to kImageDateBytes and left out when
// empty. inventory has its own reader and writer because it is optional.
const std::array<Field<PendingUpload>, 7> kPendingFields = {
    field<&PendingUpload::tv_id>("tv_id", kRequired),
    field<&PendingUpload::source_path>("source_path", kRequired),
    field<&PendingUpload::source_fingerprint>("source_fingerprint"),
    field<&PendingUpload::content_hash>("content_hash"),
    field<&PendingUpload::started_at>("started_at"),
    bounded_text<&PendingUpload::image_date, kImageDateBytes>("image_date", kLeftOutWhenEmpty),
    Field<PendingUpload>{"inventory", false,
                         [](json::Reader& r, PendingUpload& p, FieldFaults*) {
                             // Any present "inventory" key makes the field known, even as an empty
                             // array; only an absent key leaves it nullopt.
                             std::vector<std::string> ids;
                             r.read_seq([&] { ids.push_back(r.read_string()); });
                             p.inventory = std::move(ids);
                         },
                         [](json::Writer& w, const PendingUpload& p) {
                             // An unknown inventory writes no value, so the Writer leaves its key
                             // out and the field reads back as nullopt.
                             if (!p.inventory) return;
                             w.begin_array();
                             for (const std::string& id : *p.inventory) w.string(id);
                             w.end_array();
                         }},
};

PendingUpload read_pending_upload(json::Reader& r) {
    PendingUpload p;
    read_fields(r, "struct PendingUpload", kPendingFields, p, nullptr, false);
    return p;
}

// Every field but content_hash is required.
const std::array<Field<OwnedArtwork>, 6> kArtworkFields = {
    field<&OwnedArtwork::content_id>("content_id", kRequired),
    field<&OwnedArtwork::source_path>("source_path", kRequired),
    field<&OwnedArtwork::source_fingerprint>("source_fingerprint", kRequired),
    field<&OwnedArtwork::content_hash>("content_hash"),
    field<&OwnedArtwork::uploaded_at>("uploaded_at", kRequired),
    field<&OwnedArtwork::last_verified>("last_verified", kRequired),
};

OwnedArtworks read_owned_artworks(json::Reader& r) {
    OwnedArtworks items;
    // items[key] overwrites, so a key repeated in the file keeps the last entry read.
    r.read_map([&](const std::string& key) { items[key] = read_owned_artwork(r); });
    return items;
}

// items is a std::map, so entries are written in byte order of their content ids, whatever order
// the file had.
void write_owned_artworks(json::Writer& w, const OwnedArtworks& items) {
    w.begin_object();
    for (const auto& [key, artwork] : items) {
        w.key(key);
        write_owned_artwork(w, artwork);
    }
    w.end_object();
}

const std::array<Field<Ownership>, 5> kOwnershipFields = {
    field<&Ownership::schema_version>("schema_version"),
    Field<Ownership>{"items", false,
                     [](json::Reader& r, Ownership& o, FieldFaults*) { o.legacy_items = read_owned_artworks(r); },
                     [](json::Writer& w, const Ownership& o) { write_owned_artworks(w, o.legacy_items); }},
    Field<Ownership>{"unattributed", false,
                     [](json::Reader& r, Ownership& o, FieldFaults*) { o.unattributed = read_owned_artworks(r); },
                     [](json::Writer& w, const Ownership& o) {
                         // An empty map writes no value, which drops the "unattributed" key.
                         if (!o.unattributed.empty()) write_owned_artworks(w, o.unattributed);
                     }},
    Field<Ownership>{"televisions", false,
                     [](json::Reader& r, Ownership& o, FieldFaults*) {
                         r.read_map([&](const std::string& tv_id) { o.televisions[tv_id] = read_owned_artworks(r); });
                     },
                     [](json::Writer& w, const Ownership& o) {
                         // Televisions whose map is empty are skipped: {"A": {}, "B": {x}} writes
                         // only "B".
                         auto held = [](const auto& entry) { return !entry.second.empty(); };
                         // Returning before begin_object drops the key when no television holds
                         // anything, instead of writing an empty object.
                         if (std::none_of(o.televisions.begin(), o.televisions.end(), held)) return;
                         w.begin_object();
                         for (const auto& entry : o.televisions) {
                             if (!held(entry)) continue;
                             w.key(entry.first);
                             write_owned_artworks(w, entry.second);
                         }
                         w.end_object();
                     }},
    Field<Ownership>{"pending", false,
                     [](json::Reader& r, Ownership& o, FieldFaults*) {
                         std::vector<PendingUpload> pending;
                         r.read_seq([&] { pending.push_back(read_pending_upload(r)); });
                         // A present "pending" key replaces the default empty vector.
                         o.pending = std::move(pending);
                     },
                     [](json::Writer& w, const Ownership& o) {
                         if (o.pending.empty()) return;
                         w.begin_array();
                         for (const auto& p : o.pending) write_fields(w, kPendingFields, p);
                         w.end_array();
                     }},
};

}  // namespace

Ownership default_ownership() { return Ownership{}; }

const OwnedArtworks& owned_on(const Ownership& ownership, const std::string& tv_id) {
    // A static empty map lets a missing television be answered by reference without inserting into
    // the const record.
    static const OwnedArtworks none;
    // An empty identity never matches, even if a "" key was read from the file.
    if (tv_id.empty()) return none;
    auto found = ownership.televisions.find(tv_id);
    return found == ownership.televisions.end() ? none : found->second;
}

// Unlike the const overload, operator[] inserts an empty map for any unknown identity, the empty
// one included; while it stays empty, the "televisions" writer leaves it out.
OwnedArtworks& owned_on(Ownership& ownership, const std::string& tv_id) { return ownership.televisions[tv_id]; }

bool is_owned_on(const Ownership& ownership, const std::string& tv_id, const std::string& content_id) {
    // Goes through the const overload, so an empty or unknown identity gives false.
    return owned_on(ownership, tv_id).contains(content_id);
}

OwnedArtwork read_owned_artwork(json::Reader& r) {
    OwnedArtwork a;
    read_fields(r, "struct OwnedArtwork", kArtworkFields, a, nullptr, true);
    return a;
}

Ownership read_ownership(json::Reader& r) {
    Ownership o;
    // o.extra is passed here and again to write_fields in ownership_text.
    read_fields(r, "struct Ownership", kOwnershipFields, o, &o.extra, false);
    return o;
}

void write_owned_artwork(json::Writer& w, const OwnedArtwork& a) { write_fields(w, kArtworkFields, a); }

std::string ownership_text(const Ownership& o) {
    return record_text([&](json::Writer& w) { write_fields(w, kOwnershipFields, o, &o.extra); });
}

Result<Ownership> load_ownership(const DataPaths& paths) {
    return load_record<Ownership>(paths.ownership_file, kOwnershipBounds, default_ownership(),
                                  [](json::Reader& r) { return read_ownership(r); });
}

Status save_ownership(const DataPaths& paths, const Ownership& ownership) {
    // The size bound used when loading is also passed when saving.
    return save_record_text(paths.ownership_file, ownership_text(ownership), kOwnershipBounds.max_bytes);
}

}  // namespace easelry::data
