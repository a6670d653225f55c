/*
 * Assembles a DeviceSummary in a fixed sequence: the REST probe, then the Art channel's device
 * information, API version and Art Mode state. Each failure adds one warning instead of ending the
 * call. REST values take precedence, and the Art device information fills only the fields REST
 * left empty. The note lambda records the first Art error, marks the channel silent after a
 * time-out so the later Art requests are skipped, and counts a refusal as an answer.
 */
#include "tv/art/art_device_summary.h"

#include <optional>

#include <fmt/format.h>

#include "tv/art/art_messages.h"
#include "tv/art/art_mode_requests.h"
#include "tv/device/rest_probe.h"

namespace easelry::tv {

DeviceSummary read_device_info(ArtSession& session) {
    DeviceSummary summary;
    const ArtTimeouts& timeouts = session.options.timeouts;

    auto rest = rest_probe(session.address, timeouts.rest_connect, timeouts.rest_io, session.options.rest_port);
    // A REST failure is only a warning; the Art requests still run.
    if (rest) summary.info = *rest;
    else summary.warnings.push_back(fmt::format("REST device information unavailable: {}", rest.error().text));

    // A channel that stayed silent once is not asked again: each further request would
    // only wait out its own time-out.
    std::optional<std::string> silent;
    auto skipped = [&] { return fmt::format("skipped, the Art channel did not answer: {}", *silent); };
    auto note = [&](const Error& error) {
        if (summary.first_art_error.empty()) summary.first_art_error = error.text;
        if (error.kind == ErrorKind::TimedOut) silent = error.text;
        else if (error.kind == ErrorKind::Refused) summary.art_answered = true;
    };

    auto art = art_request(session, "get_device_info");
    if (art) {
        summary.art_answered = true;
        const RestDeviceInfo from_art = parse_device_info(*art);
        RestDeviceInfo& info = summary.info;
        if (info.name.empty()) info.name = from_art.name;
        if (info.model.empty()) info.model = from_art.model;
        if (info.power_state.empty()) info.power_state = from_art.power_state;
        if (info.frame_tv_support == FrameTvSupport::NotReported) info.frame_tv_support = from_art.frame_tv_support;
        // True if either source reports it.
        info.is_samsung = info.is_samsung || from_art.is_samsung;
    } else {
        note(art.error());
        summary.warnings.push_back(fmt::format("Art device information unavailable: {}", art.error().text));
    }

    // Preset so that a skipped or failed request leaves "Unknown" rather than an empty string.
    summary.api_version = "Unknown";
    if (silent) {
        summary.warnings.push_back(fmt::format("Art API version unavailable: {}", skipped()));
    } else if (auto version = get_api_version(session)) {
        summary.art_answered = true;
        summary.api_version = *version;
    } else {
        note(version.error());
        summary.warnings.push_back(fmt::format("Art API version unavailable: {}", version.error().text));
    }
    // Stored even when it is "Unknown", overwriting any earlier value in the session.
    session.api_version = summary.api_version;

    summary.artmode_state = "Unknown";
    if (silent) {
        summary.warnings.push_back(fmt::format("Art Mode state unavailable: {}", skipped()));
    } else if (auto state = get_artmode_status(session)) {
        summary.art_answered = true;
        summary.artmode_state = *state;
    } else {
        note(state.error());
        summary.warnings.push_back(fmt::format("Art Mode state unavailable: {}", state.error().text));
    }
    return summary;
}

}  // namespace easelry::tv
