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

// A test certificate authority made at run time, and server identities it signs, for
// TLS clients that verify the chain and the host name.
TlsIdentity make_test_ca(const std::string& common_name = "Easelry Test CA");
// A server certificate for the DNS name `host`, signed by `ca`.
TlsIdentity make_identity_signed_by(const TlsIdentity& ca, const std::string& host);
// The DER form of a PEM certificate.
std::string certificate_der(const std::string& certificate_pem);

}  // namespace easelry::fake_tv
