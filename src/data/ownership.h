#pragma once

#include <cstdint>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "data/data_paths.h"
#include "data/json_reader.h"
#include "data/settings.h"

// "ownership.json": the artworks this program uploaded to the television and has not
// deleted since, each with the local image it came from.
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

struct Ownership {
    std::uint32_t schema_version = 1;
    std::map<std::string, OwnedArtwork> items;  // keyed by television content id, byte order
    ExtraKeys extra;

    bool operator==(const Ownership&) const = default;
};

Ownership default_ownership();

// Loads `ownership_file` (or its backup) afresh; takes no lock, so the UI thread may
// call it while the worker saves. A damaged file is an error of kind invalid data; it
// is moved aside before the next save replaces it.
Result<Ownership> load_ownership(const DataPaths& paths);
Status save_ownership(const DataPaths& paths, const Ownership& ownership);

Ownership read_ownership(json::Reader& reader);
OwnedArtwork read_owned_artwork(json::Reader& reader);
nlohmann::ordered_json ownership_to_json(const Ownership& ownership);
nlohmann::ordered_json owned_artwork_to_json(const OwnedArtwork& artwork);

}  // namespace easelry::data
