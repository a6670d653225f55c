#pragma once

#include <string>

// A self-signed certificate made at run time for the fake television's TLS ports.
namespace easelry::fake_tv {

struct TlsIdentity {
    std::string certificate_pem;
    std::string private_key_pem;
    std::string certificate_sha256;  // lower-case hex of the DER certificate
};

// A fresh EC P-256 key and certificate for `common_name`; throws on OpenSSL failure.
TlsIdentity make_self_signed_identity(const std::string& common_name = "fake-tv");

}  // namespace easelry::fake_tv
