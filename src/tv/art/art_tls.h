#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "common/result.h"

namespace boost::asio::ssl {
class context;
}

// TLS client settings shared by the Art channel and the D2D sockets: TLS 1.2 or
// newer, no client certificate, no chain or host-name validation and no SNI. The
// television's certificate is pinned by its SHA-256 instead (see art_session.h).
namespace easelry::tv {

using TlsConnector = std::shared_ptr<boost::asio::ssl::context>;

// The settings above, or "TLS setup: {}".
Result<TlsConnector> make_tls_connector();

// "{}: connection refused", "{}: timed out" or "{}: {}" with the system's text.
// A deadline that passed is reported with std::errc::timed_out.
std::string connect_error_text(std::string_view label, const std::error_code& error);

// Lower-case hex SHA-256 of the DER form of the peer certificate of an OpenSSL
// connection (an SSL*); empty when the peer sent none.
std::string peer_certificate_sha256(void* ssl_handle);

}  // namespace easelry::tv
