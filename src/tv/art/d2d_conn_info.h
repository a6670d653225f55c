#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/result.h"

// The television's description of a D2D socket ("conn_info" of an upload or
// thumbnail answer) and the members the program reads from it.
namespace easelry::tv {

// The conn_info value of an answer: an object as it came, or the JSON that a text
// holds (televisions often send it as JSON text inside the JSON).
Result<nlohmann::json> parse_conn_info(const nlohmann::json& answer);

struct D2dTarget {
    std::string ip;  // as the television named it
    std::uint16_t port = 0;
    std::string key;  // uploads only
    bool secured = false;
};

// Reads ip, port, secured and (when need_key) key. `label` starts the error texts:
// "D2D upload" gives "D2D upload IP missing: {}" and so on.
Result<D2dTarget> read_d2d_target(const nlohmann::json& conn_info, std::string_view label, bool need_key);

}  // namespace easelry::tv
