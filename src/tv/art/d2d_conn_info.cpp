/*
 * Takes the D2D socket description out of an upload or thumbnail answer and reads its connection
 * members. parse_conn_info accepts "conn_info" as an object or as JSON text and returns the value.
 * read_d2d_target then takes ip, port, secured and an optional key from it. Each missing or
 * mistyped member is an error that starts with the caller's label and quotes the whole
 * description.
 */
#include "tv/art/d2d_conn_info.h"

#include <fmt/format.h>

#include "tv/art/art_json.h"
#include "tv/device/json_coerce.h"

namespace easelry::tv {

using nlohmann::json;

Result<json> parse_conn_info(const json& answer) {
    if (!answer.is_object() || !answer.contains("conn_info")) {
        return Error(fmt::format("conn_info missing from upload response: {}", quoted_json(answer)));
    }
    const json& info = answer.at("conn_info");
    // Text is parsed as JSON once more and returned even when it holds no object; read_d2d_target
    // then rejects it with its "IP missing" text.
    if (info.is_string()) {
        auto parsed = parse_tv_json(info.get_ref<const std::string&>());
        if (!parsed) return Error(fmt::format("invalid conn_info JSON: {}", parsed.error().text));
        return parsed;
    }
    if (info.is_object()) return info;
    return Error(fmt::format("invalid conn_info in upload response: {}", quoted_json(answer)));
}

Result<D2dTarget> read_d2d_target(const json& conn_info, std::string_view label, bool need_key) {
    static const json kNull;
    // A description that is not an object, or an absent member, reads as null, so each check below
    // fails with its "missing" text instead of throwing.
    auto member = [&](const char* name) -> const json& {
        if (!conn_info.is_object()) return kNull;
        auto it = conn_info.find(name);
        return it == conn_info.end() ? kNull : *it;
    };
    D2dTarget target;
    const json& ip = member("ip");
    if (!ip.is_string()) return Error(fmt::format("{} IP missing: {}", label, quoted_json(conn_info)));
    target.ip = ip.get<std::string>();
    auto port = json_u16(member("port"));
    if (!port) return Error(fmt::format("{} port missing: {}", label, quoted_json(conn_info)));
    target.port = *port;
    if (need_key) {
        const json& key = member("key");
        if (!key.is_string()) return Error(fmt::format("{} key missing: {}", label, quoted_json(conn_info)));
        target.key = key.get<std::string>();
    }
    // "secured" may be absent or unreadable by json_bool; the socket is then taken as plain.
    target.secured = json_bool(member("secured")).value_or(false);
    return target;
}

}  // namespace easelry::tv
