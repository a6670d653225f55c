/*
 * Keeps the worker's one Art session in the worker state's slot and sends every request through
 * it. A connection goes through pair_and_save_token, which decides whether to offer the saved
 * token, connects once more when the device summary left the session broken, and records address,
 * token and pin through save_pairing. take_session then replaces the slot's session and settles
 * which television it reaches. The upload and the verified display record the identity and token
 * first and call settle_if_replaced afterwards. The settling_ counter keeps a settle nested inside
 * another from reporting to the window twice.
 */
#include "worker/session_television.h"

#include <utility>

#include <fmt/format.h>

#include "data/log.h"
#include "data/settings.h"
#include "tv/art/art_artwork_requests.h"
#include "tv/art/art_mode_requests.h"
#include "tv/discovery/discover_tvs.h"
#include "worker/library_reload.h"
#include "worker/tv_identity.h"

namespace easelry::worker {

namespace {

// The outcome of a request whose answer is not needed.
template <class T>
Status as_status(const Result<T>& result) {
    // A success's value is dropped; a failure keeps its error.
    if (result) return success();
    return result.error();
}

// A request on the slot's session; fails at once when the slot is empty.
template <class Request>
auto on_session(std::optional<tv::ArtSession>& slot, Request&& request) -> decltype(request(*slot)) {
    // The error converts into whatever Result the request returns, so every request below fails
    // the same way when no session is open.
    if (!slot) return Error("No Art session is open");
    return request(*slot);
}

}  // namespace

SessionTelevision::SessionTelevision(WorkerState& worker) : worker_(worker) {}

Result<std::vector<tv::DiscoveredTv>> SessionTelevision::discover(const std::string& saved_address) {
    return tv::discover_and_probe(saved_address, worker_.options.discovery);
}

Result<PairedTelevision> SessionTelevision::connect(const std::string& address) {
    // Unlike open_fresh_session, this always makes a new connection, even when the slot already
    // reaches this address, and it hands the settle's flags back to the caller instead of passing
    // them to report_settled.
    auto paired = pair_and_save_token(address);
    if (!paired) return paired.error();
    const SettledTelevision settled = take_session(std::move(paired->session));
    return PairedTelevision{.device = std::move(paired->device),
                            .status = std::move(paired->status),
                            .different_tv = settled.different_tv,
                            .marks_changed = settled.marks_changed};
}

std::uint16_t SessionTelevision::art_port() const { return worker_.options.art.port; }

Status SessionTelevision::ensure_session(const std::string& address) {
    // Only a session to the same address gets the health check; a session to another address is
    // replaced by open_fresh_session.
    if (worker_.session && worker_.session->address == address) {
        auto version = tv::get_api_version(*worker_.session);
        if (!version) {
            log::info(fmt::format("Art WebSocket health check failed, reconnecting with the saved token: {}",
                                  version.error().text));
            close_session();
        }
    }
    // A session that answered is kept, because open_fresh_session returns at once for its address;
    // after close_session the slot is empty and a new connection is made.
    return open_fresh_session(address);
}

Status SessionTelevision::open_fresh_session(const std::string& address) {
    if (worker_.session && worker_.session->address == address) return success();
    log::info(fmt::format("Opening a fresh Art WebSocket at {}:{} with the saved token", address, art_port()));
    auto paired = pair_and_save_token(address);
    if (!paired) return paired.error();
    report_settled(take_session(std::move(paired->session)), paired->settings_changed);
    return success();
}

Result<SessionTelevision::Paired> SessionTelevision::pair_and_save_token(const std::string& address) {
    data::Settings& settings = worker_.settings;
    // A token belongs to the television it came from, known by the certificate it is
    // pinned to: offered at any address, it is sent only after that television's
    // certificate showed in the handshake. A token saved before pins existed goes
    // only to the address it was saved with.
    const bool pinned = !settings.tv_cert_sha256.empty();
    // Without a pin, asking for any address other than the saved one offers neither the token nor
    // a pin; with a pin, every address gets both, and the token goes out only after that
    // certificate shows in the handshake.
    const bool offer = pinned || settings.tv_ip == address;
    const std::string offered = offer ? settings.token : std::string();
    tv::ArtConnectOptions options = worker_.options.art;
    options.pinned_cert_sha256 = offer ? settings.tv_cert_sha256 : std::string();

    auto connected = tv::connect_art_channel(address, offered, options);
    if (!connected) return connected.error();
    tv::ArtSession session = std::move(*connected);

    // A channel that accepts the connection and then answers nothing is no connection:
    // nothing is saved from it.
    tv::DeviceSummary device = tv::read_device_info(session);
    if (!device.art_answered) {
        return Error(fmt::format("The TV accepted the connection, but its Art channel does not answer: {}",
                                 device.first_art_error));
    }
    // A summary request that timed out leaves a session that is not asked again; the
    // channel answered the others, so one more connection takes its place.
    if (session.broken) {
        log::info(
            fmt::format("The Art channel left a request of the device summary unanswered, connecting once more: {}",
                        session.broken->text));
        tv::ArtConnectOptions again = options;
        // The retry offers the token the broken session ended with, pinned to the certificate just
        // seen only when both token and certificate are known.
        if (!session.token.empty() && !session.cert_sha256.empty()) again.pinned_cert_sha256 = session.cert_sha256;
        auto fresh = tv::connect_art_channel(address, session.token, again);
        if (!fresh) return fresh.error();
        // The flags of the first connection are kept, so a token or pin gained on it still shows
        // in the status and is still saved below.
        fresh->token_changed = fresh->token_changed || session.token_changed;
        fresh->pin_changed = fresh->pin_changed || session.pin_changed;
        // The stored options carry the first connection's pin, and the api_version comes from the
        // first session.
        fresh->options.pinned_cert_sha256 = options.pinned_cert_sha256;
        fresh->api_version = session.api_version;
        session = std::move(*fresh);
    }

    // This is worked out before save_pairing rewrites the settings, since afterwards the saved
    // address or pin would match this session.
    const bool same_tv = pinned ? session.cert_sha256 == settings.tv_cert_sha256 : settings.tv_ip == address;
    auto changed = save_pairing(session, address);
    if (!changed) return changed.error();

    Paired paired;
    // A new token comes first; a saved token that was offered and reached the same set counts as
    // authenticated; anything else reads as no token.
    if (session.token_changed) paired.status = "Authorized, new token saved";
    else if (!offered.empty() && same_tv) paired.status = "Authenticated with saved token";
    else paired.status = "Connected, TV did not provide a token";
    paired.settings_changed = *changed;
    paired.device = std::move(device);
    paired.session = std::move(session);
    return paired;
}

Result<bool> SessionTelevision::save_pairing(const tv::ArtSession& session, const std::string& address) {
    data::Settings& settings = worker_.settings;
    const bool pinned = !settings.tv_cert_sha256.empty();
    const bool same_tv = pinned ? session.cert_sha256 == settings.tv_cert_sha256 : settings.tv_ip == address;
    // The copy taken before any change lets the return say whether anything changed.
    const data::Settings before = settings;
    settings.tv_ip = address;
    // A session without a token keeps the saved token only on the same set; for another set, the
    // token and the pin are both cleared before update_certificate_pin records this session's
    // certificate.
    if (!session.token.empty()) settings.token = session.token;
    else if (!same_tv) settings.token.clear();
    if (!same_tv) settings.tv_cert_sha256.clear();
    tv::update_certificate_pin(session, settings);
    // The settings are changed in memory before the save, so on a failed save the worker's
    // settings still hold the new values while the error is returned.
    if (auto saved = data::save_settings(worker_.paths.settings_file, settings); !saved) {
        return Error(fmt::format("Connected, but could not save authorization token: {}", saved.error().text));
    }
    return settings != before;
}

SettledTelevision SessionTelevision::take_session(tv::ArtSession session) {
    // The old session is dropped even when the new one reaches the same set.
    close_session();
    worker_.session.emplace(std::move(session));
    return settle_slot();
}

SettledTelevision SessionTelevision::settle_slot() {
    // The Done guard lowers settling_ on every way out of settle_television, so report_settled
    // sees depth 0 again once the outermost settle returns.
    ++settling_;
    struct Done {
        int& depth;
        ~Done() { --depth; }
    } done{settling_};
    return settle_television(worker_, *this);
}

void SessionTelevision::report_settled(const SettledTelevision& settled, bool settings_changed) {
    // SettingsSaved is posted even inside a nested settle; only the library reload and
    // OtherTelevision wait for the outer one.
    if (settings_changed) post_worker_event(worker_.context, WorkerEvent::SettingsSaved{worker_.settings, true});
    if (settling_ > 0) return;
    // The marks the window shows follow the set now connected before the job goes on.
    if (settled.marks_changed) reload_library(worker_);
    if (settled.different_tv) post_worker_event(worker_.context, WorkerEvent::OtherTelevision{});
}

Status SessionTelevision::settle_if_replaced(const std::string& identity_before, const std::string& token_before) {
    if (!worker_.session) return success();
    const tv::ArtSession& now = *worker_.session;
    // The same certificate and the same token mean the request kept its session, or came back to
    // the same set with the same token: there is nothing to settle.
    if (now.cert_sha256 == identity_before && now.token == token_before) return success();
    log::info("A request reconnected on its own: settling the TV it reached");
    // A failed save is logged and counts as no change of settings; the settle still runs.
    auto changed = save_pairing(now, now.address);
    if (!changed) log::error(changed.error().text);
    report_settled(settle_slot(), changed && *changed);
    // The same certificate as before means the same set, even with a new token, so the request's
    // own outcome stands.
    if (identity() == identity_before) return success();
    // What the request then saw tells nothing about the set it began on.
    return Error(fmt::format("The TV at {} answered as another TV after reconnecting", address()));
}

void SessionTelevision::close_session() { worker_.session.reset(); }

std::string SessionTelevision::identity() const {
    return worker_.session ? worker_.session->cert_sha256 : std::string();
}

std::string SessionTelevision::address() const { return worker_.session ? worker_.session->address : std::string(); }

Result<tv::UploadedImage> SessionTelevision::upload_image(const std::filesystem::path& jpeg,
                                                          const tv::UploadHooks& hooks) {
    // Taken before the request so that settle_if_replaced can tell whether the upload put another
    // session in the slot.
    const std::string identity_before = identity();
    const std::string token_before = worker_.session ? worker_.session->token : std::string();
    tv::UploadOptions options = worker_.options.upload;
    options.hooks = hooks;
    // The date sent with the image is the worker's local time, as its records' are.
    if (!options.clock) options.clock = [this] { return worker_.clock().system_now(); };
    auto uploaded = on_session(worker_.session, [&](auto& s) { return tv::upload_image(s, jpeg, options); });
    // The recovery's content list came from the set reached, not the one sent to.
    if (Status same = settle_if_replaced(identity_before, token_before); !same)
        return same.error().with_context("The upload's result is unknown");
    return uploaded;
}

Status SessionTelevision::select_image_verified(const std::string& content_id) {
    const std::string identity_before = identity();
    const std::string token_before = worker_.session ? worker_.session->token : std::string();
    Status shown =
        on_session(worker_.session, [&](auto& s) { return as_status(tv::select_image_verified(s, content_id)); });
    // Another set's artwork of that id is not the one asked for.
    if (Status same = settle_if_replaced(identity_before, token_before); !same)
        return same.error().with_context(fmt::format("Selecting {}", content_id));
    // The same set answered, so the display's own outcome is returned.
    return shown;
}

Status SessionTelevision::change_matte(const std::string& content_id, const std::string& matte_id) {
    // These requests record no identity beforehand and are not followed by settle_if_replaced;
    // they go to whatever session is in the slot.
    return on_session(worker_.session, [&](auto& s) { return as_status(tv::change_matte(s, content_id, matte_id)); });
}

Status SessionTelevision::delete_image_list(const std::string& content_id) {
    // delete_image_list already returns a Status, so no as_status is needed here.
    return on_session(worker_.session, [&](auto& s) { return tv::delete_image_list(s, content_id); });
}

Result<std::vector<tv::TvArtwork>> SessionTelevision::load_tv_inventory() {
    return on_session(worker_.session, [](auto& s) { return tv::load_tv_inventory(s); });
}

Result<std::string> SessionTelevision::get_current_artwork() {
    return on_session(worker_.session, [](auto& s) { return tv::get_current_artwork(s); });
}

Result<std::vector<ThumbnailBytes>> SessionTelevision::get_thumbnail_list(const std::vector<std::string>& content_ids) {
    return on_session(worker_.session,
                      [&](auto& s) { return tv::get_thumbnail_list(s, content_ids, worker_.options.thumbnails); });
}

Result<ThumbnailBytes> SessionTelevision::get_thumbnail(const std::string& content_id) {
    return on_session(worker_.session,
                      [&](auto& s) { return tv::get_thumbnail(s, content_id, worker_.options.thumbnails); });
}

Status SessionTelevision::get_thumbnails(const std::vector<std::string>& content_ids, std::size_t in_flight,
                                         const tv::ThumbnailSink& each) {
    return on_session(worker_.session, [&](auto& s) {
        return tv::get_thumbnails(s, content_ids, in_flight, worker_.options.thumbnails, each);
    });
}

Result<std::string> SessionTelevision::set_art_mode(bool on) {
    return on_session(worker_.session, [&](auto& s) { return tv::set_artmode_status(s, on); });
}

Result<std::string> SessionTelevision::get_art_mode() {
    return on_session(worker_.session, [](auto& s) { return tv::get_artmode_status(s); });
}

Result<std::string> SessionTelevision::get_art_mode_settings() {
    return on_session(worker_.session, [](auto& s) { return tv::get_artmode_settings(s); });
}

Result<std::string> SessionTelevision::set_art_mode_setting(const std::string& name, const std::string& value) {
    return on_session(worker_.session, [&](auto& s) { return tv::set_artmode_setting(s, name, value); });
}

}  // namespace easelry::worker
