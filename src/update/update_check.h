#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "update/release.h"

// The update check: once shortly after start and then once a day, "GET /version.json"
// over TLS from the maker's server; a newer version is logged and handed on. Every
// failure is one log line and nothing else.
namespace easelry::update {

inline constexpr std::string_view kRunningVersion = "0.15.1";
inline constexpr std::chrono::seconds kFirstCheckDelay{30};
inline constexpr std::chrono::seconds kCheckPause{86'400};
inline constexpr std::string_view kVersionPath = "/version.json";
// No answer of the server is kept beyond this.
inline constexpr std::size_t kMaxUpdateAnswerBytes = 64 * 1024;

struct UpdateServer {
    // The name used to connect, to check the certificate against, for SNI and in "Host".
    std::string host;
    // Tests connect here (an address on loopback) instead of resolving `host`.
    std::string connect_address;
    std::uint16_t port = 443;
    // When set, only these certificates (DER) are trusted instead of the system's roots.
    std::optional<std::vector<std::string>> trusted_roots;
    std::chrono::milliseconds connect_timeout{10'000};
    std::chrono::milliseconds io_timeout{10'000};  // each read and each write
    std::chrono::milliseconds whole_check{60'000};
};

// The server this build names ("" when the build names none: no checks then).
UpdateServer default_update_server();

// "GET /version.json HTTP/1.1\r\nHost: {host}\r\n..." as the server is asked.
std::string update_request(std::string_view host);

// One check: TLS 1.2 or newer, the certificate and the host name verified, SNI sent.
// Errors are "connect: {}", "tls: {}", "request: {}", "response: {}", the HTTP
// reader's own texts and "invalid version file: {}".
Result<Release> fetch_latest_release(const UpdateServer& server);

// The waits between checks; tests end the loop by answering false.
class UpdateSleeper {
public:
    virtual ~UpdateSleeper() = default;
    virtual bool sleep(std::chrono::seconds duration) = 0;
};
std::unique_ptr<UpdateSleeper> real_update_sleeper();

// The body of the "update-check" thread: waits 30 s, checks, pauses a day after each
// check, for as long as the sleeper lets it. A newer release is logged as
// "Version {} is available" and given to `on_newer`; failures are logged as
// "Update check skipped: {}".
void run_update_checks(const UpdateServer& server, UpdateSleeper& sleeper,
                       const std::function<void(const Release&)>& on_newer);

// Start-up's last step before the event loop (for copies that are not packaged): a
// detached thread named "update-check" runs the checks for the rest of the process.
// Returns whether that thread runs (not when the build names no server or the thread
// cannot start).
bool start_update_checks(UpdateServer server, std::function<void(const Release&)> on_newer);

}  // namespace easelry::update
