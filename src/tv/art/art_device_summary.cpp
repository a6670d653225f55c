#include "tv/art/art_device_summary.h"

#include <fmt/format.h>

#include "tv/art/art_messages.h"
#include "tv/art/art_mode_requests.h"
#include "tv/device/rest_probe.h"

namespace easelry::tv {

DeviceSummary read_device_info(ArtSession& session) {
    DeviceSummary summary;
    const ArtTimeouts& timeouts = session.options.timeouts;

    auto rest = rest_probe(session.address, timeouts.rest_connect, timeouts.rest_io, session.options.rest_port);
    if (rest) summary.info = *rest;
    else summary.warnings.push_back(fmt::format("REST device information unavailable: {}", rest.error().text));

    auto art = art_request(session, "get_device_info");
    if (art) {
        const RestDeviceInfo from_art = parse_device_info(*art);
        RestDeviceInfo& info = summary.info;
        if (info.name.empty()) info.name = from_art.name;
        if (info.model.empty()) info.model = from_art.model;
        if (info.power_state.empty()) info.power_state = from_art.power_state;
        if (info.frame_tv_support == FrameTvSupport::NotReported) info.frame_tv_support = from_art.frame_tv_support;
        info.is_samsung = info.is_samsung || from_art.is_samsung;
    } else {
        summary.warnings.push_back(fmt::format("Art device information unavailable: {}", art.error().text));
    }

    auto version = get_api_version(session);
    if (version) {
        summary.api_version = *version;
    } else {
        summary.warnings.push_back(fmt::format("Art API version unavailable: {}", version.error().text));
        summary.api_version = "Unknown";
    }
    session.api_version = summary.api_version;

    auto state = get_artmode_status(session);
    if (state) {
        summary.artmode_state = *state;
    } else {
        summary.warnings.push_back(fmt::format("Art Mode state unavailable: {}", state.error().text));
        summary.artmode_state = "Unknown";
    }
    return summary;
}

}  // namespace easelry::tv
