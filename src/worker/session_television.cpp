#include "worker/session_television.h"

#include "tv/art/art_artwork_requests.h"

namespace easelry::worker {

namespace {

Error no_session() { return Error("No Art session is open"); }

}  // namespace

SessionTelevision::SessionTelevision(std::optional<tv::ArtSession>& slot, SessionUpkeep upkeep,
                                     tv::UploadOptions upload, tv::ThumbnailTimeouts thumbnails)
    : slot_(slot), upkeep_(std::move(upkeep)), upload_(std::move(upload)), thumbnails_(thumbnails) {}

Status SessionTelevision::ensure_session(const std::string& address) { return upkeep_.ensure(address); }

Status SessionTelevision::open_fresh_session(const std::string& address) { return upkeep_.open_fresh(address); }

void SessionTelevision::close_session() { slot_.reset(); }

std::string SessionTelevision::identity() const { return slot_ ? slot_->cert_sha256 : std::string(); }

Result<tv::UploadedImage> SessionTelevision::upload_image(const std::filesystem::path& jpeg) {
    if (!slot_) return no_session();
    return tv::upload_image(*slot_, jpeg, upload_);
}

Status SessionTelevision::select_image_verified(const std::string& content_id) {
    if (!slot_) return no_session();
    auto shown = tv::select_image_verified(*slot_, content_id);
    if (!shown) return shown.error();
    return success();
}

Status SessionTelevision::delete_image_list(const std::string& content_id) {
    if (!slot_) return no_session();
    return tv::delete_image_list(*slot_, content_id);
}

Result<std::vector<tv::TvArtwork>> SessionTelevision::load_tv_inventory() {
    if (!slot_) return no_session();
    return tv::load_tv_inventory(*slot_);
}

Result<std::string> SessionTelevision::get_current_artwork() {
    if (!slot_) return no_session();
    return tv::get_current_artwork(*slot_);
}

Result<std::vector<ThumbnailBytes>> SessionTelevision::get_thumbnail_list(const std::vector<std::string>& content_ids) {
    if (!slot_) return no_session();
    return tv::get_thumbnail_list(*slot_, content_ids, thumbnails_);
}

Result<ThumbnailBytes> SessionTelevision::get_thumbnail(const std::string& content_id) {
    if (!slot_) return no_session();
    return tv::get_thumbnail(*slot_, content_id, thumbnails_);
}

Status SessionTelevision::get_thumbnails(const std::vector<std::string>& content_ids, std::size_t in_flight,
                                         const tv::ThumbnailSink& each) {
    if (!slot_) return no_session();
    return tv::get_thumbnails(*slot_, content_ids, in_flight, thumbnails_, each);
}

}  // namespace easelry::worker
