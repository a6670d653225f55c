#pragma once

#include "common/result.h"

// The embedded IBM Plex faces (Mono 400, Sans 400, 500 and 600).
namespace easelry::shell {

// Registers the faces and makes IBM Plex Sans at 16 px the application's font.
// Call after the QGuiApplication exists and before the window loads.
Status register_fonts();

}  // namespace easelry::shell
