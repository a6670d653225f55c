#pragma once

#include <string>

#include "tv/device/rest_device_info.h"

// One television as discovery lists it for the user to pick from.
namespace easelry::tv {

struct DiscoveredTv {
    std::string address;  // dotted decimal
    std::string name;
    std::string model;
    std::string power_state;
    bool is_saved = false;   // address equals the saved television address exactly
    bool reachable = false;  // its REST probe answered
    FrameTvSupport frame_tv_support = FrameTvSupport::NotReported;

    friend bool operator==(const DiscoveredTv&, const DiscoveredTv&) = default;
};

}  // namespace easelry::tv
