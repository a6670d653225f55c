/*
 * Builds the TLS client context shared by the connections, turns connect errors into short text,
 * and fingerprints the peer certificate.
 */
#include "tv/art/art_tls.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <boost/asio/ssl.hpp>

#include <fmt/format.h>

namespace easelry::tv {

namespace ssl = boost::asio::ssl;

Result<TlsConnector> make_tls_connector() {
    try {
        auto ctx = std::make_shared<ssl::context>(ssl::context::tls_client);
        // The handshake accepts any certificate. The television is recognised by the fingerprint
        // from peer_certificate_sha256 instead.
        ctx->set_verify_mode(ssl::verify_none);
        if (SSL_CTX_set_min_proto_version(ctx->native_handle(), TLS1_2_VERSION) != 1) {
            // Reports the first queued OpenSSL error as text.
            unsigned long code = ERR_get_error();
            char buf[256] = {};
            ERR_error_string_n(code, buf, sizeof buf);
            return Error(fmt::format("TLS setup: {}", buf));
        }
        return TlsConnector(std::move(ctx));
    } catch (const std::exception& e) { return Error(fmt::format("TLS setup: {}", e.what())); }
}

std::string connect_error_text(std::string_view label, const std::error_code& error) {
    // Comparing with std::errc matches the portable condition, whatever the platform's own code
    // is.
    if (error == std::errc::connection_refused) return fmt::format("{}: connection refused", label);
    if (error == std::errc::timed_out) return fmt::format("{}: timed out", label);
    return fmt::format("{}: {}", label, error.message());
}

std::string peer_certificate_sha256(void* ssl_handle) {
    auto* ssl_conn = static_cast<SSL*>(ssl_handle);
    if (ssl_conn == nullptr) return {};
    // The caller owns the returned reference, and X509_free releases it even when the digest
    // fails.
    X509* cert = SSL_get1_peer_certificate(ssl_conn);
    if (cert == nullptr) return {};
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    const bool ok = X509_digest(cert, EVP_sha256(), digest, &length) == 1;
    X509_free(cert);
    if (!ok) return {};
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        // Each byte gives two characters, high nibble first: 0xA5 becomes "a5". A SHA-256 digest
        // gives 64 characters.
        hex.push_back(kHex[digest[i] >> 4]);
        hex.push_back(kHex[digest[i] & 0x0f]);
    }
    return hex;
}

}  // namespace easelry::tv
