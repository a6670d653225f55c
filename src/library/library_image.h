#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

// One scanned image as the worker hands it to the window.
namespace easelry::library {

struct LibraryImage {
    std::filesystem::path path;
    std::string relative_path;  // the library key
    std::string folder;         // the collection's folder name
    std::string file_name;
    std::string last_displayed;  // "Never" when never shown
    std::string content_hash;
    std::optional<std::string> tv_content_id;
    std::optional<std::filesystem::path::string_type> thumbnail;  // the cached file's path, as text
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t display_count = 0;
    // Why the file cannot be read or decoded; empty for an image that can. Such a file
    // is listed so that it can be removed, but is never uploaded or rotated.
    std::string unreadable;

    bool operator==(const LibraryImage&) const = default;
};

}  // namespace easelry::library
