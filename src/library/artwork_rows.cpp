/*
 * Decides whether an artwork row is a My Photos item by testing its content id together with each
 * bar-separated part of its details, trimmed of ASCII white space, as a possible category.
 */
#include "library/artwork_rows.h"

namespace easelry::library {

namespace {

bool is_white_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && is_white_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_white_space(s.back())) s.remove_suffix(1);
    return s;
}

}  // namespace

bool is_my_photos_item(std::string_view content_id, std::string_view category) {
    return content_id.substr(0, 4) == "MY_F" || category.substr(0, 4) == "MY-C";
}

bool is_my_photos_item(const ArtworkRow& row) {
    std::string_view details = row.details;
    for (;;) {
        std::size_t bar = details.find('|');
        // When no bar is left, substr(0, npos) takes the whole remainder, so the last part is
        // still tested before the loop returns false.
        if (is_my_photos_item(row.content_id, trimmed(details.substr(0, bar)))) return true;
        if (bar == std::string_view::npos) return false;
        details.remove_prefix(bar + 1);
    }
}

}  // namespace easelry::library
