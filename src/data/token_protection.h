#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "common/result.h"

// Keeps the pairing token unreadable to other users: DPAPI on Windows, AES-256-GCM
// with a per-user key file elsewhere. A stored value in the protected form starts with
// a prefix that no plain token can have (tokens hold no ':').
namespace easelry::data {

// The prefixes of the protected forms: DPAPI on Windows, the key file elsewhere.
inline constexpr std::string_view kDpapiPrefix = "dpapi:";
inline constexpr std::string_view kKeyFilePrefix = "aesgcm:";

class TokenProtector {
public:
    virtual ~TokenProtector() = default;
    virtual Result<std::string> protect(std::string_view plain) const = 0;
    virtual Result<std::string> unprotect(std::string_view stored) const = 0;
    // Whether a stored value is in a protected form (of any platform).
    static bool is_protected_form(std::string_view stored);
};

// The current user's protector of this platform.
const TokenProtector& default_token_protector();

#ifndef _WIN32
// A protector whose key file lives in `key_dir` (created 0700, key file 0600).
std::unique_ptr<TokenProtector> make_key_file_protector(const std::filesystem::path& key_dir);
// Where the current user's key file lives: $XDG_CONFIG_HOME/easelry or ~/.config/easelry.
std::filesystem::path default_key_dir();
#else
std::unique_ptr<TokenProtector> make_dpapi_protector();
#endif

}  // namespace easelry::data
