#pragma once

#include <string>

#include <nlohmann/json_fwd.hpp>

// What a television's REST description says about itself.
namespace easelry::tv {

enum class FrameTvSupport { NotReported, Yes, No };

struct RestDeviceInfo {
    std::string name;
    std::string model;
    std::string power_state;
    bool is_samsung = false;
    FrameTvSupport frame_tv_support = FrameTvSupport::NotReported;

    friend bool operator==(const RestDeviceInfo&, const RestDeviceInfo&) = default;
};

// Reduces a description (the whole answer of "GET /api/v2/") to a RestDeviceInfo.
// Never fails: missing members give empty texts and "not reported".
RestDeviceInfo parse_device_info(const nlohmann::json& description);

}  // namespace easelry::tv
