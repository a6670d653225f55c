/*
 * Collects the encoded bytes of each certificate in a named Windows system store, opened for the
 * current user, and returns them as strings for a TLS layer to load. A store that cannot be opened
 * becomes an OS error with context.
 */
#ifdef _WIN32

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <wincrypt.h>

#include "platform/registry_values.h"
#include "platform/trusted_roots.h"

namespace easelry::platform {

Result<std::vector<std::string>> system_root_certificates(std::string_view store_name) {
    std::u16string name = utf8_to_utf16(store_name);
    std::wstring wname(name.begin(), name.end());
    HCERTSTORE store = CertOpenSystemStoreW(0, wname.c_str());
    if (store == nullptr)
        return os_error(std::error_code(static_cast<int>(GetLastError()), std::system_category()))
            .with_context("cannot open the system's certificate store");
    std::vector<std::string> certificates;
    const CERT_CONTEXT* cert = nullptr;
    // CertEnumCertificatesInStore frees the context passed back to it and returns the next one, so
    // feeding `cert` back in walks the whole store. It returns null at the end, which leaves no
    // context to free before the store is closed.
    while ((cert = CertEnumCertificatesInStore(store, cert)) != nullptr)
        certificates.emplace_back(reinterpret_cast<const char*>(cert->pbCertEncoded), cert->cbCertEncoded);
    CertCloseStore(store, 0);
    return certificates;
}

}  // namespace easelry::platform

#endif
