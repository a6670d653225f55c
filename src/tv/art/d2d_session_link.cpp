/*
 * Adapts an ArtSession to ArtLink by forwarding each call to the free tv:: functions on the
 * session it points to, either the caller's or one it owns. connect_fresh opens a second channel
 * with the same address and token, whose waits end by the given deadline. replace_with moves that
 * fresh session into the pointed-to session, so the caller's own ArtSession object becomes the new
 * connection.
 */
#include "tv/art/d2d_session_link.h"

#include "tv/art/art_artwork_requests.h"
#include "tv/art/art_messages.h"
#include "tv/art/art_mode_requests.h"

namespace easelry::tv {

SessionLink::SessionLink(ArtSession& session) : session_(&session) {}

// owned_ is declared before session_, so it is filled first and get() reads the moved-in pointer.
SessionLink::SessionLink(std::unique_ptr<ArtSession> owned) : owned_(std::move(owned)), session_(owned_.get()) {}

std::string SessionLink::address() const { return session_->address; }

std::string SessionLink::api_version() const { return session_->api_version; }

void SessionLink::set_api_version(std::string version) { session_->api_version = std::move(version); }

Result<std::string> SessionLink::get_api_version() { return tv::get_api_version(*session_); }

Status SessionLink::send_art_message(std::string_view request, const nlohmann::json& data,
                                     std::string_view request_id) {
    return tv::send_art_message(*session_, request, data, request_id);
}

Status SessionLink::send_binary(std::string_view payload) {
    // A session marked broken returns its stored error before the connection is looked at.
    if (session_->broken) return *session_->broken;
    if (!session_->connection) return Error("the Art connection is closed");
    return session_->connection->write_binary(payload);
}

Result<nlohmann::json> SessionLink::await_art_response(const std::optional<std::string>& request_id,
                                                       const std::optional<std::string>& awaited_event,
                                                       std::chrono::milliseconds timeout) {
    AwaitedEvents awaited;
    // An absent event passes an empty list of awaited events.
    if (awaited_event) awaited.push_back(*awaited_event);
    return tv::await_art_response(*session_, request_id, awaited, timeout);
}

Result<EventOrAnswer> SessionLink::await_event_or_answer(const std::string& request_id,
                                                         const std::string& awaited_event,
                                                         std::chrono::milliseconds timeout) {
    return tv::await_event_or_answer(*session_, request_id, awaited_event, timeout);
}

Result<std::vector<TvArtwork>> SessionLink::load_tv_inventory() { return tv::load_tv_inventory(*session_); }

Result<std::unique_ptr<ArtLink>> SessionLink::connect_fresh(std::chrono::steady_clock::time_point until) {
    // The token now in effect belongs to the certificate this session saw, also when
    // the session was paired anew after a certificate change.
    ArtConnectOptions options = session_->options;
    // The fingerprint is pinned only when both a token and a recorded fingerprint exist; otherwise
    // the copied options keep their own pin.
    if (!session_->token.empty() && !session_->cert_sha256.empty()) options.pinned_cert_sha256 = session_->cert_sha256;
    options.timeouts.until = until;
    auto fresh = connect_art_channel(session_->address, session_->token, options);
    if (!fresh) return fresh.error();
    // Once connected, the fresh session's stored options get back the old pin and lose the
    // deadline, so a later connect_fresh from it starts from the same options as this one.
    fresh->options.pinned_cert_sha256 = session_->options.pinned_cert_sha256;
    fresh->options.timeouts.until.reset();
    return std::unique_ptr<ArtLink>(new SessionLink(std::make_unique<ArtSession>(std::move(*fresh))));
}

void SessionLink::replace_with(std::unique_ptr<ArtLink> fresh) {
    // Only a SessionLink can take the place; any other ArtLink is dropped here and this session
    // stays as it was.
    auto* link = dynamic_cast<SessionLink*>(fresh.get());
    if (!link) return;
    // Moving the fresh session in drops the old connection, which closes it.
    *session_ = std::move(*link->session_);
    // The deadline set through `until` is lifted from the connection that now serves this session.
    if (session_->connection) session_->connection->set_until(std::nullopt);
}

}  // namespace easelry::tv
