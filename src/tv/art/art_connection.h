#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "tv/art/art_timeouts.h"

// One WebSocket connection over TLS over TCP to the television. Reads keep their
// place across a time-out: a read that ran out of time stays pending and the next
// read continues it, so a slow answer never breaks the stream.
namespace easelry::tv {

inline constexpr std::string_view kTimedOutText = "timed out waiting for a response from the TV";

struct ArtFrame {
    enum class Kind { Text, Binary, Close };
    Kind kind = Kind::Text;
    std::string payload;
    std::string close_description;  // "None" when the close carried no status
};

class ArtConnection {
public:
    // Chooses the request target once the peer certificate (its SHA-256) is known,
    // so a token goes only to the television it belongs to.
    using TargetChooser = std::function<std::string(const std::string& cert_sha256)>;

    // TCP connect (errors by connect_error_text with "TCP port {port}"), TLS and
    // WebSocket handshakes ("{label} WebSocket handshake: {}").
    static Result<std::unique_ptr<ArtConnection>> open(const std::string& address, std::uint16_t port,
                                                       std::string_view label, const ArtTimeouts& timeouts,
                                                       const TargetChooser& choose_target);
    ~ArtConnection();
    ArtConnection(const ArtConnection&) = delete;
    ArtConnection& operator=(const ArtConnection&) = delete;

    // One message within `limit`: kTimedOutText or "reading Art WebSocket: {}" on failure.
    // Pings are answered while reading.
    Result<ArtFrame> read(std::chrono::milliseconds limit);
    // Errors carry the WebSocket error text only; callers add their context.
    Status write_text(std::string_view text);
    Status write_binary(std::string_view bytes);
    // Sends a Close without status and drops the connection: the reply is not awaited.
    void close_quietly();

    const std::string& cert_sha256() const;
    const ArtTimeouts& timeouts() const;
    // Changes ArtTimeouts::until for the waits from now on.
    void set_until(std::optional<std::chrono::steady_clock::time_point> until);

private:
    struct State;
    Status write(bool binary, std::string_view bytes);
    explicit ArtConnection(std::unique_ptr<State> state);
    std::unique_ptr<State> s_;
};

}  // namespace easelry::tv
