#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "common/result.h"
#include "tv/art/art_artwork_requests.h"
#include "tv/art/art_thumbnails.h"
#include "tv/art/art_upload.h"

// The television work of the upload, thumbnail and rotation jobs, on the worker's one
// session slot. The worker's implementation keeps the slot (reuse, health check,
// reconnect with the saved token); tests drive the jobs with a scripted television.
namespace easelry::worker {

// (file id, image bytes) as the television sent them.
using ThumbnailBytes = std::pair<std::string, std::string>;

class JobTelevision {
public:
    virtual ~JobTelevision() = default;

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

    // These work on the slot's session and fail when the slot is empty.
    virtual Result<tv::UploadedImage> upload_image(const std::filesystem::path& jpeg) = 0;
    virtual Status select_image_verified(const std::string& content_id) = 0;
    virtual Status delete_image_list(const std::string& content_id) = 0;
    virtual Result<std::vector<tv::TvArtwork>> load_tv_inventory() = 0;
    virtual Result<std::string> get_current_artwork() = 0;
    virtual Result<std::vector<ThumbnailBytes>> get_thumbnail_list(const std::vector<std::string>& content_ids) = 0;
    virtual Result<ThumbnailBytes> get_thumbnail(const std::string& content_id) = 0;
    // One request per id with up to `in_flight` waiting at once (tv::get_thumbnails).
    virtual Status get_thumbnails(const std::vector<std::string>& content_ids, std::size_t in_flight,
                                  const tv::ThumbnailSink& each) = 0;
};

}  // namespace easelry::worker
