#pragma once

#include <string>
#include <string_view>

// The parts of a row of the window's television artwork list that the library's
// planners read; the shell fills them from its own rows.
namespace easelry::library {

struct ArtworkRow {
    std::string content_id;
    std::string details;  // "{w} x {h}  |  {category}  |  {image date}"
    bool is_current = false;
    bool is_uploaded = false;
};

// True for the television's My Photos artwork, a user photo: the content id begins
// with "MY_F" or the category with "MY-C" (first four bytes, exact).
bool is_my_photos_item(std::string_view content_id, std::string_view category);
// A row knows its category only inside its details: any part between vertical bars,
// trimmed, is taken for the category.
bool is_my_photos_item(const ArtworkRow& row);

}  // namespace easelry::library
