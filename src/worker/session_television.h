#pragma once

#include <cstdint>
#include <string>

#include "common/result.h"
#include "tv/art/art_session.h"
#include "worker/job_television.h"
#include "worker/tv_identity.h"
#include "worker/worker_state.h"

// The worker's television: its one Art session, reused while it answers, replaced by
// a connection that offers the saved token when it does not or when another address
// is asked for. The settings learn the address, token and certificate only from a
// connection that succeeded, so a mistyped address never costs the pairing. Every
// request goes to the session in the slot.
namespace easelry::worker {

class SessionTelevision : public JobTelevision {
public:
    explicit SessionTelevision(WorkerState& worker);

    Result<std::vector<tv::DiscoveredTv>> discover(const std::string& saved_address) override;
    Result<PairedTelevision> connect(const std::string& address) override;
    std::uint16_t art_port() const override;

    // The slot's session after a version request as health check, else open_fresh_session.
    Status ensure_session(const std::string& address) override;
    // On failure the slot keeps what it held. A save that changed the worker's settings
    // is handed to the window as SettingsSaved.
    Status open_fresh_session(const std::string& address) override;
    // Drops the slot's session (its socket closes without a closing handshake).
    void close_session() override;
    std::string identity() const override;
    std::string address() const override;

    Result<tv::UploadedImage> upload_image(const std::filesystem::path& jpeg, const tv::UploadHooks& hooks) override;
    Status select_image_verified(const std::string& content_id) override;
    Status change_matte(const std::string& content_id, const std::string& matte_id) override;
    Status delete_image_list(const std::string& content_id) override;
    Result<std::vector<tv::TvArtwork>> load_tv_inventory() override;
    Result<std::string> get_current_artwork() override;
    Result<std::vector<ThumbnailBytes>> get_thumbnail_list(const std::vector<std::string>& content_ids) override;
    Result<ThumbnailBytes> get_thumbnail(const std::string& content_id) override;
    Status get_thumbnails(const std::vector<std::string>& content_ids, std::size_t in_flight,
                          const tv::ThumbnailSink& each) override;
    Result<std::string> set_art_mode(bool on) override;
    Result<std::string> get_art_mode() override;
    Result<std::string> get_art_mode_settings() override;
    Result<std::string> set_art_mode_setting(const std::string& name, const std::string& value) override;

private:
    struct Paired {
        tv::ArtSession session;
        tv::DeviceSummary device;
        std::string status;             // "Authorized, new token saved", ...
        bool settings_changed = false;  // the save changed the worker's settings
    };
    // Connects and pairs; on success stores address, token and certificate pin in the
    // worker's settings and saves them. The saved token is offered only to the address
    // it was saved with, or to the television its certificate pin names.
    Result<Paired> pair_and_save_token(const std::string& address);
    // Stores the address, token and certificate pin of `session` in the worker's
    // settings and saves them; true when they changed.
    Result<bool> save_pairing(const tv::ArtSession& session, const std::string& address);
    // Puts the new session in the slot, in place of any other, and settles which
    // television it reaches.
    SettledTelevision take_session(tv::ArtSession session);
    // Settles the television of the session in the slot. A settle under way when
    // another starts (a reconnect while earlier records are matched) answers for both.
    SettledTelevision settle_slot();
    // What a road other than connect() tells the window after it settled a session,
    // as Connect does: the settings it saved, the library reloaded when the marks
    // changed, OtherTelevision when it is another set. Nothing while a settle is
    // under way: the outer one tells.
    void report_settled(const SettledTelevision& settled, bool settings_changed);
    // A request that reconnected on its own (the verified display, the upload's
    // recovery) may have put a session to another set, or with another token, in the
    // slot: it is settled like any new session. Fails when it reached another set.
    Status settle_if_replaced(const std::string& identity_before, const std::string& token_before);
    WorkerState& worker_;
    int settling_ = 0;
};

}  // namespace easelry::worker
