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

    Result<tv::UploadedImage> upload_image(const std::filesystem::path& jpeg,
                                           const tv::BeforeSend& before_send) override;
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
    // Puts the new session in the slot, in place of any other, and settles which
    // television it reaches.
    SettledTelevision take_session(tv::ArtSession session);
    WorkerState& worker_;
};

}  // namespace easelry::worker
