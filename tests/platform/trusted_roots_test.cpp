/*
 * On Windows, registers a temporary current-user certificate store named after the process and
 * adds one DER certificate decoded from the Base64 text. It then checks that
 * system_root_certificates(name) returns exactly those bytes and nothing else. The store is
 * unregistered right after the read, and the default store is only required to open.
 */
#ifdef _WIN32

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <wincrypt.h>

#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "common/base64.h"
#include "platform/trusted_roots.h"

namespace {

using namespace easelry;

// A self-signed EC certificate (no key goes with it), DER in Base64.
constexpr const char* kCertificate =
    "MIIBkTCCATegAwIBAgIUdmz99R8oPR65smvgfV4GdV5cu1IwCgYIKoZIzj0EAwIwHTEbMBkGA1UEAwwSRWFzZWxyeSByb290cyB0"
    "ZXN0MCAXDTI2MTIxNTEzMTgwM1oYDzIxMjYxMTIxMTMxODAzWjAdMRswGQYDVQQDDBJFYXNlbHJ5IHJvb3RzIHRlc3QwWTATBgcq"
    "hkjOPQIBBggqhkjOPQMBBwNCAATLsIPxJh39n0qsrg0la1EsMMbW56AR8JcSuMZEzNEzzTbM1LffcxJHqvq+Pj0JQsRUR+hodxU/"
    "4TQY9rVMImIVo1MwUTAdBgNVHQ4EFgQUL/7n3y3DyF9f/fHrK+tBsfwV8Q8wHwYDVR0jBBgwFoAUL/7n3y3DyF9f/fHrK+tBsfwV"
    "8Q8wDwYDVR0TAQH/BAUwAwEB/zAKBggqhkjOPQQDAgNIADBFAiEAj3zi6mxJRtsRxpRWzXglYlYHHJNyr77ZkMxXLj1PIm0CIDTC"
    "6wfq/f6mh3u3jhN1biQMD39G1KH75AjVboTTinyi";

TEST(SystemRoots, EveryCertificateOfTheStoreComesOutAsDer) {
    auto der = base64_decode(kCertificate);
    ASSERT_TRUE(der.has_value());
    const std::string name = fmt::format("EaselryTestRoots{}", GetCurrentProcessId());
    const std::wstring wname(name.begin(), name.end());
    // Opens the named store for the current user; the handle is closed again before the read, so
    // the function under test opens it on its own.
    HCERTSTORE store = CertOpenSystemStoreW(0, wname.c_str());
    ASSERT_NE(store, nullptr);
    // REPLACE_EXISTING keeps a store left behind under a reused process id from failing the add as
    // a duplicate.
    ASSERT_TRUE(CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der->data()),
                                                 static_cast<DWORD>(der->size()), CERT_STORE_ADD_REPLACE_EXISTING,
                                                 nullptr));
    CertCloseStore(store, 0);

    auto certificates = platform::system_root_certificates(name);
    // Unregistering before the assertions removes the store even when one of them fails.
    CertUnregisterSystemStore(wname.c_str(), CERT_SYSTEM_STORE_CURRENT_USER | CERT_STORE_DELETE_FLAG);
    ASSERT_TRUE(certificates) << certificates.error().text;
    ASSERT_EQ(certificates->size(), 1u);
    // The bytes must equal the input exactly, not just describe the same certificate.
    EXPECT_EQ(certificates->front(), *der);

    // The real root store opens; what it holds depends on the system.
    EXPECT_TRUE(platform::system_root_certificates());
}

}  // namespace

#endif
