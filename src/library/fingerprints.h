#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "common/result.h"
#include "data/blake3_hash.h"
#include "data/platform/file_metadata.h"

// Content hashes and metadata fingerprints of image files, both BLAKE3 digests
// written as 64 lower-case hexadecimal characters.
namespace easelry::library {

// BLAKE3 of the file's whole content, streamed in 65,536-byte reads.
Result<std::string> hash_file(const std::filesystem::path& path);

// BLAKE3 of "{path}:{size}:{last-write nanoseconds}".
Result<std::string> file_fingerprint(const std::filesystem::path& path);

// The same fingerprint from metadata the caller has read already.
std::string file_fingerprint_of(const std::filesystem::path& path, const data::FileMetadata& metadata);
// Its digest, which that text spells.
data::Blake3::Digest file_fingerprint_digest_of(const std::filesystem::path& path, const data::FileMetadata& metadata);

}  // namespace easelry::library
