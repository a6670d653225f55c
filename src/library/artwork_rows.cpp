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

bool my_photos_id_key(std::string_view content_id, std::string_view details) {
    if (content_id.size() >= 4 && content_id.substr(0, 4) == "MY_F") return true;
    for (;;) {
        std::size_t bar = details.find('|');
        std::string_view part = trimmed(details.substr(0, bar));
        if (part.size() >= 4 && part.substr(0, 4) == "MY-C") return true;
        if (bar == std::string_view::npos) return false;
        details.remove_prefix(bar + 1);
    }
}

}  // namespace easelry::library
