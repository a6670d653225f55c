/*
 * Gives the error code's own message text, unchanged, on this platform.
 */
#include "common/system_message.h"

namespace easelry {

std::string system_message(const std::error_code& ec) { return ec.message(); }

}  // namespace easelry
