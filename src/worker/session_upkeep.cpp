#include "worker/session_upkeep.h"

#include <fmt/format.h>

#include "data/log.h"
#include "data/settings.h"
#include "tv/art/art_artwork_requests.h"
#include "tv/art/art_mode_requests.h"
#include "worker/tv_identity.h"

namespace easelry::worker {

Result<tv::ArtSession*> ensure_art_session(WorkerState& worker, const std::string& address) {
    if (worker.session && worker.session->address == address) {
        auto version = tv::get_api_version(*worker.session);
        if (!version) {
            log::info(fmt::format("Art WebSocket health check failed, reconnecting with the saved token: {}",
                                  version.error().text));
            close_session(worker);
        }
    }
    return open_fresh_art_session(worker, address);
}

Result<tv::ArtSession*> open_fresh_art_session(WorkerState& worker, const std::string& address) {
    if (worker.session && worker.session->address == address) return &*worker.session;
    log::info(
        fmt::format("Opening a fresh Art WebSocket at {}:{} with the saved token", address, worker.options.art.port));
    auto paired = pair_and_save_token(worker, address);
    if (!paired) return paired.error();
    close_session(worker);
    worker.session.emplace(std::move(paired->session));
    settle_television(worker);
    if (paired->settings_changed) post_worker_event(worker.context, WorkerEvent::SettingsSaved{worker.settings, true});
    return &*worker.session;
}

Result<PairedSession> pair_and_save_token(WorkerState& worker, const std::string& address) {
    data::Settings& settings = worker.settings;
    // A token belongs to the television it came from, known by the certificate it is
    // pinned to: offered at any address, it is sent only after that television's
    // certificate showed in the handshake. A token saved before pins existed goes
    // only to the address it was saved with.
    const bool pinned = !settings.tv_cert_sha256.empty();
    const bool offer = pinned || settings.tv_ip == address;
    const std::string offered = offer ? settings.token : std::string();
    tv::ArtConnectOptions options = worker.options.art;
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
        if (!session.token.empty() && !session.cert_sha256.empty()) again.pinned_cert_sha256 = session.cert_sha256;
        auto fresh = tv::connect_art_channel(address, session.token, again);
        if (!fresh) return fresh.error();
        fresh->token_changed = fresh->token_changed || session.token_changed;
        fresh->pin_changed = fresh->pin_changed || session.pin_changed;
        fresh->options.pinned_cert_sha256 = options.pinned_cert_sha256;
        fresh->api_version = session.api_version;
        session = std::move(*fresh);
    }

    const bool same_tv = pinned ? session.cert_sha256 == settings.tv_cert_sha256 : settings.tv_ip == address;
    const data::Settings before = settings;
    settings.tv_ip = address;
    if (!session.token.empty()) settings.token = session.token;
    else if (!same_tv) settings.token.clear();
    if (!same_tv) settings.tv_cert_sha256.clear();
    tv::update_certificate_pin(session, settings);
    if (auto saved = data::save_settings(worker.paths.settings_file, settings); !saved) {
        return Error(fmt::format("Connected, but could not save authorization token: {}", saved.error().text));
    }

    PairedSession paired;
    if (session.token_changed) paired.status = "Authorized, new token saved";
    else if (!offered.empty() && same_tv) paired.status = "Authenticated with saved token";
    else paired.status = "Connected, TV did not provide a token";
    paired.settings_changed = settings != before;
    paired.device = std::move(device);
    paired.session = std::move(session);
    return paired;
}

void close_session(WorkerState& worker) { worker.session.reset(); }

}  // namespace easelry::worker
