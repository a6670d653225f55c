#pragma once

#include <string>

// A self-signed certificate for the fake television's TLS listeners, made at run time.
namespace easelry::fake_tv {

struct D2dCert {
    std::string certificate_pem;
    std::string private_key_pem;
};

// One P-256 key and certificate per process, made on first use.
const D2dCert& d2d_cert();

}  // namespace easelry::fake_tv
