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

// True for the television's My Photos artwork: the content id begins with "MY_F",
// or a part of the details between vertical bars, trimmed, begins with "MY-C".
bool my_photos_id_key(std::string_view content_id, std::string_view details);
inline bool my_photos_id_key(const ArtworkRow& row) { return my_photos_id_key(row.content_id, row.details); }

}  // namespace easelry::library
