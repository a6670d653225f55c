/*
 * Opens the television's Art session in two steps: a pairing channel, whose connect message may
 * hand out a new token, then the Art channel, which must also send ms.channel.ready. A saved token
 * is offered only when is_usable_token accepts it, and, when an expected certificate is known,
 * only if the certificate the television presents matches it: the pinned one for pairing, the
 * pairing connection's own for Art. The resulting ArtSession records the token in effect and
 * whether the token or certificate pin changed; update_certificate_pin copies a changed pin into
 * the settings.
 */
#include "tv/art/art_session.h"

#include <fmt/format.h>

#include "common/base64.h"
#include "data/log.h"
#include "data/settings.h"
#include "tv/art/art_messages.h"
#include "tv/device/ipv4.h"
#include "tv/device/json_coerce.h"

namespace easelry::tv {

namespace {

constexpr std::string_view kClientName = "Corvane";
// Tokens longer than this are unusable and never offered.
constexpr std::size_t kMaxTokenLength = 128;

bool is_unreserved(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.' || c == '~';
}

// Keeps the unreserved URI characters and writes every other byte as %XX in upper-case hex, e.g. a
// space becomes %20 and the byte 0xC3 becomes %C3.
std::string percent_encode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : text) {
        if (is_unreserved(c)) {
            out.push_back(c);
        } else {
            const auto byte = static_cast<unsigned char>(c);
            out.push_back('%');
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 0x0f]);
        }
    }
    return out;
}

// The token a connect message hands out, when it has one in the usual form.
std::optional<std::string> handed_out_token(const nlohmann::json& connect_message) {
    // The token is read at /data/token; the contains check guards at(), which throws for a missing
    // path. A value that is not usable is ignored, leaving the earlier token in effect.
    const nlohmann::json::json_pointer pointer("/data/token");
    if (!connect_message.is_object() || !connect_message.contains(pointer)) return std::nullopt;
    auto text = json_text(&connect_message.at(pointer));
    if (!text || !is_usable_token(*text)) return std::nullopt;
    return text;
}

}  // namespace

// Only ASCII letters, digits, '-' and '_', one to 128 characters.
bool is_usable_token(std::string_view token) {
    if (token.empty() || token.size() > kMaxTokenLength) return false;
    for (char c : token) {
        const bool ok =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!ok) return false;
    }
    return true;
}

// The client name is base64-encoded into the query; an empty token leaves the token parameter out
// entirely.
std::string channel_target(std::string_view channel, std::string_view token) {
    std::string target = fmt::format("/api/v2/channels/{}?name={}", channel, base64_encode(kClientName));
    if (!token.empty()) target += fmt::format("&token={}", percent_encode(token));
    return target;
}

Result<TvChannel> open_tv_channel(const std::string& address, const std::string& token, std::string_view channel,
                                  std::string_view label, const ArtConnectOptions& options,
                                  const std::string& expected_cert) {
    if (!parse_ipv4(address)) return Error("enter a valid IPv4 address");
    bool token_sent = false;
    // The callback receives the certificate the television presents and returns the request
    // target, so the token choice depends on that certificate; token_sent records whether the
    // token went out.
    auto opened = ArtConnection::open(address, options.port, label, options.timeouts, [&](const std::string& cert) {
        if (token.empty()) return channel_target(channel, {});
        // With no expected certificate the token is sent unchecked; on a mismatch the channel
        // still opens, only without the token.
        if (!expected_cert.empty() && cert != expected_cert) {
            log::info(
                fmt::format("{} channel: the television's certificate does not match the paired one; "
                            "connecting without the saved token",
                            label));
            return channel_target(channel, {});
        }
        token_sent = true;
        return channel_target(channel, token);
    });
    if (!opened) return opened.error();
    auto connection = std::move(*opened);

    // The channel counts as open only after ms.channel.connect; its failures come back prefixed
    // with the label.
    auto connected = await_art_event(*connection, "ms.channel.connect");
    if (!connected) return Error(fmt::format("{} authorization: {}", label, connected.error().text));
    TvChannel result;
    result.connection = std::move(connection);
    result.connect_message = std::move(*connected);
    result.token_sent = token_sent;
    return result;
}

// Returns whether the settings changed; nothing is written unless the session saw a new pin, a
// certificate is known and it differs from the stored one.
bool update_certificate_pin(const ArtSession& session, data::Settings& settings) {
    if (!session.pin_changed || session.cert_sha256.empty() || settings.tv_cert_sha256 == session.cert_sha256)
        return false;
    settings.tv_cert_sha256 = session.cert_sha256;
    return true;
}

Result<ArtSession> connect_art_channel(const std::string& address, const std::string& token,
                                       const ArtConnectOptions& options) {
    if (!parse_ipv4(address)) return Error("enter a valid IPv4 address");
    // An unusable saved token is not offered at all, as if none were saved.
    const std::string offered = is_usable_token(token) ? token : std::string();

    auto pairing = open_tv_channel(address, offered, kPairingChannel, "Pairing", options, options.pinned_cert_sha256);
    if (!pairing) return pairing.error();
    // Read before the pairing connection is reset below; the Art channel gets the token only when
    // it presents this same certificate.
    const std::string pairing_cert = pairing->connection->cert_sha256();
    // The token carries over only if the pairing channel received it; a token its connect message
    // hands out replaces it.
    std::string after_pairing = pairing->token_sent ? offered : std::string();
    if (auto handed = handed_out_token(pairing->connect_message)) after_pairing = *handed;
    // The pairing connection is closed before the Art channel opens, so one connection is held at
    // a time.
    pairing->connection->close_quietly();
    pairing->connection.reset();

    auto art = open_tv_channel(address, after_pairing, kArtChannel, "Art", options, pairing_cert);
    if (!art) return art.error();
    // The same rule as for pairing: the token counts only if it was sent, and a handed-out token
    // replaces it.
    std::string in_effect = art->token_sent ? after_pairing : std::string();
    if (auto handed = handed_out_token(art->connect_message)) in_effect = *handed;

    auto ready = await_art_event(*art->connection, "ms.channel.ready");
    if (!ready) return ready.error().with_context("the Art channel did not become ready");

    ArtSession session;
    // Read before the connection is moved into the session, after which art->connection is empty.
    session.cert_sha256 = art->connection->cert_sha256();
    session.connection = std::move(art->connection);
    session.address = address;
    session.token = in_effect;
    // Both flags need a token in effect: token_changed when it differs from the caller's, e.g. one
    // newly handed out; pin_changed when the certificate differs from the pinned one.
    session.token_changed = !in_effect.empty() && in_effect != token;
    session.pin_changed = !in_effect.empty() && session.cert_sha256 != options.pinned_cert_sha256;
    session.options = options;
    return session;
}

}  // namespace easelry::tv
