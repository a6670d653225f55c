#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "tv/art/art_session.h"

// Requests about the television itself: the Art API version, the Art Mode state
// and its settings.
namespace easelry::tv {

// "api_version", and "get_api_version" when that fails for any reason.
Result<std::string> get_api_version(ArtSession& session);
Result<std::string> get_artmode_status(ArtSession& session);
// The answers below come back as compact JSON text.
Result<std::string> set_artmode_status(ArtSession& session, bool on);
Result<std::string> get_artmode_settings(ArtSession& session);
// name: "brightness" (a whole number), "brightness_sensor", "motion_timer", "motion_sensitivity".
Result<std::string> set_artmode_setting(ArtSession& session, std::string_view name, std::string_view value);

}  // namespace easelry::tv
