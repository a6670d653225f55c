#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.h"

// The update server's answer and the comparison of version numbers.
namespace easelry::update {

struct Release {
    std::string version;
    std::string url;  // the download page
};

// One JSON value: an object with the strings "version" and "url" (other members are
// ignored, a repeated one is an error) or an array of exactly those two strings.
// Errors are the JSON reader's messages with their line and column.
Result<Release> read_release(std::string_view body);

struct Version {
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::uint32_t patch = 0;
    auto operator<=>(const Version&) const = default;
};

// Never fails: blanks around it and leading lower-case 'v's are dropped, the first
// three '.'-separated parts are read as unsigned 32-bit numbers (an optional '+', then
// digits), and a part that is missing or is not such a number counts as 0.
Version parse_version(std::string_view text);

// Whether `candidate` is a later version than `running`.
bool is_newer(std::string_view candidate, std::string_view running);

// Whether an address from the answer may be opened: an absolute https URL with a host
// and nothing that could be read as anything else.
bool is_openable_download_url(std::string_view url);

}  // namespace easelry::update
