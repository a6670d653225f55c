#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "tv/art/art_connection.h"
#include "tv/art/art_timeouts.h"
#include "tv/device/rest_probe.h"

namespace easelry::data {
struct Settings;
}

// The paired Art channel: a pairing connection on "samsung.remote.control" first,
// then the Art connection "com.samsung.art-app" that every Art request runs on.
namespace easelry::tv {

inline constexpr std::uint16_t kArtPort = 8002;
inline constexpr std::string_view kPairingChannel = "samsung.remote.control";
inline constexpr std::string_view kArtChannel = "com.samsung.art-app";

struct ArtConnectOptions {
    std::uint16_t port = kArtPort;
    ArtTimeouts timeouts;
    // SHA-256 of the certificate the saved token belongs to; empty when nothing is
    // pinned yet (the token is then sent and the certificate pinned on success).
    std::string pinned_cert_sha256;
    // REST port of the device summary's probe.
    std::uint16_t rest_port = kRestPort;
};

struct ArtSession {
    std::unique_ptr<ArtConnection> connection;
    std::string address;      // exactly as passed to connect_art_channel
    std::string token;        // the token in effect, may be empty
    std::string api_version;  // filled by read_device_info
    bool token_changed = false;
    // Certificate of the Art connection; pin_changed says it should be saved as the
    // new pin (a token is in effect and it belongs to this certificate, not the pin).
    std::string cert_sha256;
    bool pin_changed = false;
    ArtConnectOptions options;  // kept for reconnects
    // Ids of requests sent without a wait of their own, newest last (at most a few):
    // the television's refusal of one ends the next wait.
    std::vector<std::string> unawaited_requests;
    // The first wait on the Art channel that timed out. A television that stopped
    // answering once is not waited for again: every later request on this session
    // fails at once with this error, and the next command reconnects.
    std::optional<Error> broken;
};

// Stores the session's certificate as the pin ("tv_cert_sha256") when pin_changed;
// true when the settings changed and need saving.
bool update_certificate_pin(const ArtSession& session, data::Settings& settings);

// One opened channel and its "ms.channel.connect" message.
struct TvChannel {
    std::unique_ptr<ArtConnection> connection;
    nlohmann::json connect_message;
    bool token_sent = false;
};

// Connects the pairing channel, then the Art channel, and waits for "ms.channel.ready".
Result<ArtSession> connect_art_channel(const std::string& address, const std::string& token,
                                       const ArtConnectOptions& options = {});

// Opens one channel. The token is sent only when `expected_cert` is empty or equals
// the certificate the television presents.
Result<TvChannel> open_tv_channel(const std::string& address, const std::string& token, std::string_view channel,
                                  std::string_view label, const ArtConnectOptions& options,
                                  const std::string& expected_cert);

// The WebSocket request target of a channel: "/api/v2/channels/{}?name={}" and
// "&token={}" (percent-encoded) when there is a token.
std::string channel_target(std::string_view channel, std::string_view token);

// A token in the form televisions hand out: letters, digits, '-' and '_', 1 to 128 long.
bool is_usable_token(std::string_view token);

}  // namespace easelry::tv
