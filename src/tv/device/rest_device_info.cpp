#include "tv/device/rest_device_info.h"

#include <initializer_list>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/ascii.h"
#include "tv/device/json_coerce.h"

namespace easelry::tv {

namespace {

// The first of `keys` that holds a string, number or flag decides; an empty string
// ends the search too. Absent keys and null/array/object values are passed over.
std::string first_text_field(const nlohmann::json& value, std::initializer_list<std::string_view> keys) {
    for (auto key : keys) {
        const nlohmann::json* member = json_member(value, key);
        if (member == nullptr) continue;
        if (member->is_string() || member->is_number() || member->is_boolean()) return *json_text(member);
    }
    return {};
}

// A JSON flag or "true"/"false" in any letter case decides; anything else does not.
std::optional<bool> frame_flag(const nlohmann::json* member) {
    if (member == nullptr || !(member->is_boolean() || member->is_string())) return std::nullopt;
    return json_bool(member);
}

}  // namespace

RestDeviceInfo parse_device_info(const nlohmann::json& description) {
    const nlohmann::json* device_member = json_member(description, "device");
    const nlohmann::json& device = device_member != nullptr ? *device_member : description;

    RestDeviceInfo info;
    std::string kind = first_text_field(description, {"type", "name"}) + " " +
                       first_text_field(device, {"type", "description", "name"});
    info.is_samsung = ascii_lower(kind).find("samsung") != std::string::npos;
    info.name = first_text_field(device, {"name", "deviceName", "friendlyName"});
    info.model = first_text_field(device, {"modelName", "model", "modelCode"});

    auto frame = frame_flag(json_member(device, "FrameTVSupport"));
    if (!frame) frame = frame_flag(json_member(device, "frameTVSupport"));
    if (frame) info.frame_tv_support = *frame ? FrameTvSupport::Yes : FrameTvSupport::No;

    info.power_state = first_text_field(device, {"PowerState", "powerState"});
    return info;
}

}  // namespace easelry::tv
