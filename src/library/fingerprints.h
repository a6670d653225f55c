#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "common/result.h"

// Content hashes and metadata fingerprints of image files, both BLAKE3 digests
// written as 64 lower-case hexadecimal characters.
namespace easelry::library {

// The metadata of a file, links followed.
struct FileMetadata {
    bool is_directory = false;
    std::uint64_t size = 0;
    // Last-write time in nanoseconds since 1970-01-01 00:00:00 UTC; negative before.
    std::int64_t modified_ns = 0;

    // Whole seconds since 1970, the fraction cut off; 0 for earlier times.
    std::uint64_t modified_unix() const;
    // Nanoseconds since 1970; 0 for earlier times.
    std::uint64_t modified_ns_since_1970() const;
};

Result<FileMetadata> read_file_metadata(const std::filesystem::path& path);

// BLAKE3 of the file's whole content, streamed in 65,536-byte reads.
Result<std::string> hash_file(const std::filesystem::path& path);

// BLAKE3 of "{path}:{size}:{last-write nanoseconds}".
Result<std::string> file_fingerprint(const std::filesystem::path& path);

// The same fingerprint from metadata the caller has read already.
std::string file_fingerprint_of(const std::filesystem::path& path, const FileMetadata& metadata);

}  // namespace easelry::library
