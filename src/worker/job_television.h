#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "common/result.h"
#include "tv/art/art_artwork_requests.h"
#include "tv/art/art_device_summary.h"
#include "tv/art/art_thumbnails.h"
#include "tv/art/art_upload.h"
#include "tv/device/discovered_tv.h"

// The television as every command and job of the worker reaches it, on the worker's
// one session slot. The worker's implementation (session_television.h) keeps the slot
// (reuse, health check, reconnect with the saved token); tests drive the jobs with a
// scripted television.
namespace easelry::worker {

// (file id, image bytes) as the television sent them.
using ThumbnailBytes = std::pair<std::string, std::string>;

// A connection that paired, as the window hears of it.
struct PairedTelevision {
    tv::DeviceSummary device;
    std::string status;  // "Authorized, new token saved", ...
    // The records named another television than this one (tv_identity.h).
    bool different_tv = false;
    // The library's "on TV" marks now follow another television, or earlier records
    // were matched to this one: the library view must be rebuilt.
    bool marks_changed = false;
};

class JobTelevision {
public:
    virtual ~JobTelevision() = default;

    // The televisions that answer on the local network, probed; fails with
    // tv::kNoTvsAnsweredText when no search found anything.
    virtual Result<std::vector<tv::DiscoveredTv>> discover(const std::string& saved_address) = 0;
    // Connects to `address` and pairs; on success the slot holds the new session, the
    // settings hold its address, token and certificate pin (saved), and its
    // television is the one the library's marks follow.
    virtual Result<PairedTelevision> connect(const std::string& address) = 0;
    // The port the Art channel is opened at, for the activity text.
    virtual std::uint16_t art_port() const = 0;

    // A live session for `address` in the slot: the slot's own after a health check,
    // else a new connection with the saved token.
    virtual Status ensure_session(const std::string& address) = 0;
    // The slot's session when it was opened for `address` (no check), else a new one.
    virtual Status open_fresh_session(const std::string& address) = 0;
    // Empties the slot, closing its session.
    virtual void close_session() = 0;
    // The identity of the television the slot's session is open to (the SHA-256 of
    // its Art certificate); empty when the slot is empty. Upload records, cached
    // thumbnails and deletions belong to it.
    virtual std::string identity() const = 0;
    // The address the slot's session was opened for; empty when the slot is empty.
    virtual std::string address() const = 0;

    // These work on the slot's session and fail when the slot is empty.
    // `hooks` hear when the image is about to go out and when its transfer begins
    // (tv::UploadHooks).
    virtual Result<tv::UploadedImage> upload_image(const std::filesystem::path& jpeg, const tv::UploadHooks& hooks) = 0;
    virtual Status select_image_verified(const std::string& content_id) = 0;
    virtual Status change_matte(const std::string& content_id, const std::string& matte_id) = 0;
    virtual Status delete_image_list(const std::string& content_id) = 0;
    virtual Result<std::vector<tv::TvArtwork>> load_tv_inventory() = 0;
    virtual Result<std::string> get_current_artwork() = 0;
    virtual Result<std::vector<ThumbnailBytes>> get_thumbnail_list(const std::vector<std::string>& content_ids) = 0;
    virtual Result<ThumbnailBytes> get_thumbnail(const std::string& content_id) = 0;
    // One request per id with up to `in_flight` waiting at once (tv::get_thumbnails).
    virtual Status get_thumbnails(const std::vector<std::string>& content_ids, std::size_t in_flight,
                                  const tv::ThumbnailSink& each) = 0;
    // Art Mode; the answers come back as the television's text (compact JSON for the
    // settings).
    virtual Result<std::string> set_art_mode(bool on) = 0;
    virtual Result<std::string> get_art_mode() = 0;
    virtual Result<std::string> get_art_mode_settings() = 0;
    virtual Result<std::string> set_art_mode_setting(const std::string& name, const std::string& value) = 0;
};

}  // namespace easelry::worker
