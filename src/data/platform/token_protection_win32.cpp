/*
 * Protects a token on Windows with the Data Protection API, which ties the encrypted bytes to the
 * current user's credentials. protect stores prefix plus Base64 of the protected bytes; unprotect
 * checks the prefix, decodes them and asks the system to decrypt, failing for another user.
 */
#include "data/token_protection.h"

#include <fmt/format.h>

#include "common/base64.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// dpapi.h needs windows.h first.
#include <dpapi.h>

namespace easelry::data {

namespace {

class DpapiProtector final : public TokenProtector {
public:
    Result<std::string> protect(std::string_view plain) const override {
        // The cast only satisfies the blob struct; the input bytes are read, not changed.
        DATA_BLOB in{static_cast<DWORD>(plain.size()), reinterpret_cast<BYTE*>(const_cast<char*>(plain.data()))};
        DATA_BLOB out{};
        // No prompt may be shown; without extra entropy, the user's credentials alone unlock the
        // data.
        if (!CryptProtectData(&in, L"Easelry", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
            return Error(fmt::format("Protecting the token failed (os error {})", GetLastError()));
        std::string bytes(reinterpret_cast<const char*>(out.pbData), out.cbData);
        // The output buffer is allocated by the system and must be released with LocalFree.
        LocalFree(out.pbData);
        return std::string(kDpapiPrefix) + base64_encode(bytes);
    }

    Result<std::string> unprotect(std::string_view stored) const override {
        if (!stored.starts_with(kDpapiPrefix)) return Error("The token is not in the protected form");
        auto bytes = base64_decode(stored.substr(kDpapiPrefix.size()));
        if (!bytes) return Error("The protected token is not valid Base64");
        DATA_BLOB in{static_cast<DWORD>(bytes->size()), reinterpret_cast<BYTE*>(bytes->data())};
        DATA_BLOB out{};
        if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
            return Error(fmt::format("The token cannot be unprotected for this user (os error {})", GetLastError()));
        std::string plain(reinterpret_cast<const char*>(out.pbData), out.cbData);
        // The plain text is wiped from the system buffer before it is freed; the returned copy
        // stays.
        SecureZeroMemory(out.pbData, out.cbData);
        LocalFree(out.pbData);
        return plain;
    }
};

}  // namespace

std::unique_ptr<TokenProtector> make_dpapi_protector() { return std::make_unique<DpapiProtector>(); }

const TokenProtector& default_token_protector() {
    static DpapiProtector protector;
    return protector;
}

}  // namespace easelry::data
