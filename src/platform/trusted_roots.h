#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

// The system's trusted root certificates, for TLS code that does not find them itself:
// OpenSSL on Windows knows no root store of its own.
namespace easelry::platform {

#ifdef _WIN32
// The DER form of every certificate in the current user's system store `store`
// (the root store by default, which also shows the machine's roots).
Result<std::vector<std::string>> system_root_certificates(std::string_view store = "ROOT");
#endif

}  // namespace easelry::platform
