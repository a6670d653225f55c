/*
 * On POSIX builds the program is never a packaged app.
 */
#include "platform/packaged_app.h"

namespace easelry::platform {

bool is_packaged_app() { return false; }

}  // namespace easelry::platform
