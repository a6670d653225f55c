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
    std::optional<std::filesystem::path> thumbnail;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t display_count = 0;

    bool operator==(const LibraryImage&) const = default;
};

}  // namespace easelry::library
