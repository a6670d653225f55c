#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string_view>

// What counts as an image: the formats the program reads and the file name endings
// that name them, in one table. The walk of the collections lists a file by its ending
// and the decoders fall back on it where the content does not tell the format.
namespace easelry::library {

enum class ImageFormat { Jpeg, Png, Webp };

struct ImageEnding {
    std::string_view extension;  // lower case, without the dot
    ImageFormat format;
};

// The first ending of each format is the one the program gives the files it writes.
inline constexpr std::array<ImageEnding, 4> kImageEndings{{
    {"jpg", ImageFormat::Jpeg},
    {"jpeg", ImageFormat::Jpeg},
    {"png", ImageFormat::Png},
    {"webp", ImageFormat::Webp},
}};

// The format that the ending of the file name `name` names, ASCII case ignored; none
// without such an ending, or when the dot that starts it opens the name (".jpg"). By
// name only: the file is not opened.
std::optional<ImageFormat> image_format_of_name(const std::filesystem::path::string_type& name);

}  // namespace easelry::library
