#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "data/data_paths.h"
#include "data/json_reader.h"
#include "data/json_writer.h"
#include "data/settings.h"

// "ownership.json": the artworks this program uploaded to each television and has
// not deleted since, each with the local image it came from. Televisions number their
// own artwork alike (MY_F0001, ...), so an entry only counts for the television it
// was uploaded to, named by its identity (the SHA-256 of its Art certificate).
namespace easelry::data {

struct OwnedArtwork {
    std::string content_id;
    std::string source_path;  // library key of the source image
    std::string source_fingerprint;
    std::string content_hash;
    std::string uploaded_at;
    std::string last_verified;

    bool operator==(const OwnedArtwork&) const = default;
};

using OwnedArtworks = std::map<std::string, OwnedArtwork>;  // keyed by content id, byte order

// An upload on its way, written before the image is sent: a television may add the
// artwork although the program never heard of it (it was stopped, or the answer was
// lost). The next connection to that television names it (settle_unconfirmed_uploads,
// src/worker/tv_identity.h).
struct PendingUpload {
    std::string tv_id;  // the television it is sent to
    std::string source_path;
    std::string source_fingerprint;
    std::string content_hash;
    std::string started_at;
    // The "image_date" text sent with the image ("%Y:%m:%d %H:%M:%S", local time): the
    // set lists it with the artwork, and only the program's upload has it. Empty in
    // records written before it was kept, and on roads that send none.
    std::string image_date;
    // The television's content ids right before the send; unknown when unread.
    std::optional<std::vector<std::string>> inventory;

    bool operator==(const PendingUpload&) const = default;
};

struct Ownership {
    std::uint32_t schema_version = 1;
    // "items": entries written before entries named their television; matched once
    // against the first television connected afterwards (tv_identity.h).
    OwnedArtworks legacy_items;
    // "unattributed": earlier entries that television did not prove to hold. Kept for
    // the record; nothing is ever deleted or marked by them.
    OwnedArtworks unattributed;
    // "televisions": identity -> that television's entries.
    std::map<std::string, OwnedArtworks> televisions;
    // "pending": uploads sent (or about to be) whose artwork is not named yet.
    std::vector<PendingUpload> pending;
    ExtraKeys extra;

    bool operator==(const Ownership&) const = default;
};

Ownership default_ownership();

// The entries of the television `tv_id`; none for an empty identity.
const OwnedArtworks& owned_on(const Ownership& ownership, const std::string& tv_id);
// The same, made when missing, for recording an upload.
OwnedArtworks& owned_on(Ownership& ownership, const std::string& tv_id);
// Whether `content_id` is recorded as uploaded to the television `tv_id`.
bool is_owned_on(const Ownership& ownership, const std::string& tv_id, const std::string& content_id);

// Loads `ownership_file` (or its backup) afresh; takes no lock, so the UI thread may
// call it while the worker saves. A damaged file is an error of kind invalid data; it
// is moved aside before the next save replaces it.
Result<Ownership> load_ownership(const DataPaths& paths);
Status save_ownership(const DataPaths& paths, const Ownership& ownership);

Ownership read_ownership(json::Reader& reader);
OwnedArtwork read_owned_artwork(json::Reader& reader);
// The text of "ownership.json", written in one pass.
std::string ownership_text(const Ownership& ownership);
void write_owned_artwork(json::Writer& writer, const OwnedArtwork& artwork);

}  // namespace easelry::data
