/*
 * Sends the television-level Art requests and reads single fields from their answers. Each request
 * goes through art_request, or through request_until when two requests must share one deadline;
 * answers are either returned as compact JSON text or reduced to one text field with json_text.
 * Number parsing is strict: whole_number and json_whole accept only optionally signed decimal
 * digits within 64 signed bits, for both a brightness value the caller gives and the range a
 * settings answer reports.
 */
#include "tv/art/art_mode_requests.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <climits>
#include <cstdint>

#include <fmt/format.h>

#include "tv/art/art_messages.h"
#include "tv/art/art_mode_settings.h"
#include "tv/device/json_coerce.h"

namespace easelry::tv {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

// An optional single sign and decimal digits only, within 64 signed bits.
std::optional<std::int64_t> whole_number(std::string_view text) {
    // The '+' is dropped first because from_chars refuses a leading '+'. Example: "+42" gives 42
    // and "-7" gives -7, while "", "+", "-", "4.0" and " 5" give nothing.
    std::string digits(text);
    if (!digits.empty() && digits[0] == '+') digits.erase(0, 1);
    const std::size_t start = !digits.empty() && digits[0] == '-' ? 1 : 0;
    if (digits.size() == start) return std::nullopt;
    for (std::size_t i = start; i < digits.size(); ++i)
        if (digits[i] < '0' || digits[i] > '9') return std::nullopt;
    // A '-' still leading after a dropped '+' came from text like "+-5"; two signs are refused.
    if (start == 1 && text[0] == '+') return std::nullopt;
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Values beyond 64 signed bits make from_chars report out of range, so "9223372036854775808"
    // gives nothing.
    if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

// One request with the time left before `deadline`.
Result<json> request_until(ArtSession& session, std::string_view request, Clock::time_point deadline) {
    // A fresh id per call, so the second request name is not matched against answers to the first.
    const std::string id = new_request_id();
    if (auto sent = send_art_message(session, request, json::object(), id); !sent) return sent.error();
    // A deadline already passed gives a zero wait, which times out at once and, like every wait
    // time-out, marks the session broken.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return await_art_response(session, id, {}, std::max(left, std::chrono::milliseconds(0)));
}

// A whole number sent as a JSON integer or as the text of one.
std::optional<std::int64_t> json_whole(const json* value) {
    if (!value) return std::nullopt;
    if (value->is_number_integer()) return value->get<std::int64_t>();
    // Unsigned values above INT64_MAX give nothing rather than wrapping to a negative number.
    if (value->is_number_unsigned()) {
        const auto u = value->get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    if (value->is_string()) return whole_number(value->get_ref<const std::string&>());
    return std::nullopt;
}

}  // namespace

// "data" may be the item list itself or JSON text holding it; anything else gives nothing. Only
// the first item named "brightness" counts: a non-whole min or max, or min above max, gives
// nothing even if a later item would do. Example: data holding the text
// [{"item":"brightness","min":"1","max":10}] gives {1, 10}.
std::optional<BrightnessRange> reported_brightness_range(std::string_view settings_answer) {
    auto answer = parse_tv_json(settings_answer);
    if (!answer) return std::nullopt;
    const json* data = json_member(*answer, "data");
    json list;
    if (data && data->is_string()) {
        auto inner = parse_tv_json(data->get_ref<const std::string&>());
        if (!inner) return std::nullopt;
        list = std::move(*inner);
    } else if (data) {
        list = *data;
    }
    if (!list.is_array()) return std::nullopt;
    for (const json& item : list) {
        auto name = json_text(json_member(item, "item"));
        if (!name || *name != "brightness") continue;
        auto low = json_whole(json_member(item, "min"));
        auto high = json_whole(json_member(item, "max"));
        if (!low || !high || *low > *high) return std::nullopt;
        return BrightnessRange{*low, *high};
    }
    return std::nullopt;
}

Result<std::string> get_api_version(ArtSession& session) {
    // One wait in all: the second name is asked only when the first was refused, and a
    // television that stays silent costs one request time-out, not two.
    const auto timeout = session.connection ? session.connection->timeouts().request : std::chrono::milliseconds(0);
    const auto deadline = Clock::now() + timeout;
    auto answer = request_until(session, "api_version", deadline);
    // Only a Refused answer leads to the second name; a time-out or closed channel is returned as
    // is, and both requests share the one deadline.
    if (!answer && answer.error().kind == ErrorKind::Refused)
        answer = request_until(session, "get_api_version", deadline);
    if (!answer) return answer.error();
    // Without a text "version" the whole answer is quoted in the error.
    const json* version = answer->is_object() && answer->contains("version") ? &(*answer)["version"] : nullptr;
    if (auto text = json_text(version)) return *text;
    return Error(fmt::format("version missing from response: {}", quoted_json(*answer)));
}

Result<std::string> get_artmode_status(ArtSession& session) {
    auto answer = art_request(session, "get_artmode_status");
    if (!answer) return answer.error();
    const json* value = answer->is_object() && answer->contains("value") ? &(*answer)["value"] : nullptr;
    if (auto text = json_text(value)) return *text;
    return Error(fmt::format("value missing from Art Mode response: {}", quoted_json(*answer)));
}

Result<std::string> set_artmode_status(ArtSession& session, bool on) {
    auto answer = art_request(session, "set_artmode_status", json{{"value", on ? "on" : "off"}});
    if (!answer) return answer.error();
    return compact_json(*answer);
}

Result<std::string> get_artmode_settings(ArtSession& session) {
    auto answer = art_request(session, "get_artmode_settings");
    if (!answer) return answer.error();
    return compact_json(*answer);
}

Result<std::string> set_artmode_setting(ArtSession& session, std::string_view name, std::string_view value) {
    std::string request;
    json sent;
    // Only brightness is checked and sent as a JSON number, so "+7" goes out as 7; the other
    // settings go out as the caller's text unchecked.
    if (name == "brightness") {
        auto number = whole_number(value);
        if (!number) return Error("Brightness must be a whole number");
        request = "set_brightness";
        sent = *number;
    } else if (name == "brightness_sensor") {
        request = "set_brightness_sensor_setting";
    } else if (name == "motion_timer") {
        request = "set_motion_timer";
    } else if (name == "motion_sensitivity") {
        request = "set_motion_sensitivity";
    } else {
        return Error(fmt::format("Unknown Art Mode setting: {}", name));
    }
    // sent is still null only for the text-valued settings, since brightness has already stored
    // its number.
    if (sent.is_null()) sent = std::string(value);
    auto answer = art_request(session, request, json{{"value", sent}});
    if (!answer) return answer.error();
    return compact_json(*answer);
}

}  // namespace easelry::tv
