#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "data/json_reader.h"
#include "data/record_fields.h"

// "collections.json": one entry per collection folder with its display name, its
// rotation flag and when it was made. Entries keep the order they were stored in.
namespace easelry::library {

struct Collection {
    std::string folder;  // name of the folder directly under "collections"
    std::string name;    // display name
    bool include_in_rotation = true;
    std::string created_at;
    data::ExtraKeys extra;

    bool operator==(const Collection&) const = default;
};

struct Manifest {
    std::uint32_t schema_version = 1;
    std::vector<Collection> items;
    data::ExtraKeys extra;

    bool operator==(const Manifest&) const = default;
};

// Loads the manifest at `path` (always `DataPaths::collections_file`), or its backup.
// A damaged file is an error of kind invalid data; it is moved aside before the next
// save replaces it. Read it through sync_collection_manifest, which also matches it
// with the folders on disk.
Result<Manifest> load_collections(const std::filesystem::path& path);
Status save_collections(const std::filesystem::path& path, const Manifest& manifest);

Manifest read_manifest(data::json::Reader& reader);
Collection read_collection(data::json::Reader& reader);
// The text of "collections.json", written in one pass.
std::string manifest_text(const Manifest& manifest);
void write_collection(data::json::Writer& writer, const Collection& collection);

}  // namespace easelry::library
