#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "tv/art/art_session.h"

// Requests about the artwork stored on the television: the content list, the
// artwork shown now, showing one (with a check that it shows), mattes, deletion.
namespace easelry::tv {

struct TvArtwork {
    std::string content_id;
    std::string category_id;
    std::string image_date;
    std::string matte_id;
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    friend bool operator==(const TvArtwork&, const TvArtwork&) = default;
};

// Content ids as the television echoes them: equal once leading zeros of every '-'
// group are dropped, as for request ids ("MY-F-0012" is "MY-F-12"; "MY_F0012" is
// not "MY_F12").
bool same_content_id(std::string_view a, std::string_view b);

// The order of the TV Art page: the artwork shown now first, the rest by content id
// in byte order (sort stably with it).
bool shown_before(std::string_view a, std::string_view b, std::string_view current);

Result<std::vector<nlohmann::json>> get_content_list(ArtSession& session);
// The content list as records, first occurrence of each content id, television order.
Result<std::vector<TvArtwork>> load_tv_inventory(ArtSession& session);
// One content-list entry as a record; none when it has no string "content_id".
std::optional<TvArtwork> tv_artwork_from(const nlohmann::json& entry);

Result<std::string> get_current_artwork(ArtSession& session);
// `checks` times: pause (display_check_interval), then ask; true once the id shows.
Result<bool> wait_for_current_artwork(ArtSession& session, std::string_view wanted, int checks);

// Sends "select_image" without waiting for an answer.
Status select_image(ArtSession& session, std::string_view content_id);
// Selects and checks; reconnects once (replacing `session`) when the display lags.
Result<std::string> select_image_verified(ArtSession& session, std::string_view content_id);

Result<std::string> change_matte(ArtSession& session, std::string_view content_id, std::string_view matte_id);
// Succeeds only when the television confirms exactly this one deletion.
Status delete_image_list(ArtSession& session, std::string_view content_id);

}  // namespace easelry::tv
