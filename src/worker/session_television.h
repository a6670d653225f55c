#pragma once

#include <functional>
#include <optional>
#include <string>

#include "tv/art/art_session.h"
#include "tv/art/art_thumbnails.h"
#include "tv/art/art_upload.h"
#include "worker/job_television.h"

// The jobs' television over the worker's session slot: the slot's upkeep (reuse,
// health check, reconnect) is handed in, the requests go to the Art session in it.
namespace easelry::worker {

struct SessionUpkeep {
    // Both leave the live session for the address in the slot.
    std::function<Status(const std::string& address)> ensure;
    std::function<Status(const std::string& address)> open_fresh;
};

class SessionTelevision final : public JobTelevision {
public:
    SessionTelevision(std::optional<tv::ArtSession>& slot, SessionUpkeep upkeep, tv::UploadOptions upload = {},
                      tv::ThumbnailTimeouts thumbnails = {});

    Status ensure_session(const std::string& address) override;
    Status open_fresh_session(const std::string& address) override;
    void close_session() override;
    std::string identity() const override;
    Result<tv::UploadedImage> upload_image(const std::filesystem::path& jpeg) override;
    Status select_image_verified(const std::string& content_id) override;
    Status delete_image_list(const std::string& content_id) override;
    Result<std::vector<tv::TvArtwork>> load_tv_inventory() override;
    Result<std::string> get_current_artwork() override;
    Result<std::vector<ThumbnailBytes>> get_thumbnail_list(const std::vector<std::string>& content_ids) override;
    Result<ThumbnailBytes> get_thumbnail(const std::string& content_id) override;
    Status get_thumbnails(const std::vector<std::string>& content_ids, std::size_t in_flight,
                          const tv::ThumbnailSink& each) override;

private:
    std::optional<tv::ArtSession>& slot_;
    SessionUpkeep upkeep_;
    tv::UploadOptions upload_;
    tv::ThumbnailTimeouts thumbnails_;
};

}  // namespace easelry::worker
