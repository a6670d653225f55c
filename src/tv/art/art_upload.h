#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "tv/art/art_artwork_requests.h"
#include "tv/art/art_session.h"
#include "tv/art/d2d_art_link.h"
#include "tv/art/d2d_socket.h"

// Puts one prepared JPEG on the television as a new artwork. The road depends on the
// Art API version: one binary WebSocket message on "0.97", else "send_image",
// "ready_to_use", the D2D socket and "image_added" (legacy D2D for majors 1 to 3).
namespace easelry::tv {

struct UploadTimeouts {
    std::chrono::milliseconds ready_to_use{std::chrono::seconds(35)};
    std::chrono::milliseconds image_added{std::chrono::seconds(35)};
    std::chrono::milliseconds legacy_image_added{std::chrono::seconds(8)};
    std::chrono::milliseconds websocket_image_added{std::chrono::seconds(35)};
    // Everything the recovery of a missing "image_added" waits for, in all: the fresh
    // connection, its content list and the pictures of the new artwork.
    std::chrono::milliseconds recovery{std::chrono::seconds(15)};
    D2dTimeouts socket;  // connect 5 s, each read or write 35 s
};

// Called once, right before the image is offered to the television, with the content
// ids it held before (null when they could not be read) and the "image_date" text the
// request carries (empty on the road that sends none); an error stops the upload with
// nothing sent.
using BeforeSend =
    std::function<Status(const std::vector<std::string>* inventory_before, const std::string& image_date)>;

// The picture the television sends for an artwork, fetched when asked; none when it
// sent none.
using ListedPicture = std::function<std::optional<std::string>()>;
// What the caller makes of an artwork new since the send.
enum class UploadVerdict {
    other,  // not this upload
    upload,
    // Listed as this upload, but its picture did not come, or the picture it came with
    // is not the one sent: nothing is named now.
    unchecked,
};
// Whether an artwork new since the send, as the television lists it, is this upload
// sent with `image_date`. `picture` fetches its thumbnail, for a caller that wants to
// see it.
using IsThisUpload =
    std::function<UploadVerdict(const TvArtwork& listed, const std::string& image_date, const ListedPicture& picture)>;

// What the caller hears of an upload on its way.
struct UploadHooks {
    BeforeSend before_send;
    // Called once, right before the image's bytes may reach the television: the
    // transfer socket connected, or the one WebSocket message goes out. An upload that
    // fails before it left the set nothing of the image to keep.
    std::function<void()> transfer_begins;
    // Called once the image is sent, when the wait for the television's "image_added"
    // begins.
    std::function<void()> awaiting_confirmation;
    // When "image_added" does not come, the recovery names the one new artwork this
    // says is the upload, where it leaves none unchecked; without it, none.
    IsThisUpload is_this_upload;
};

struct UploadOptions {
    UploadTimeouts timeouts;
    // The local time written as "image_date"; the system clock when empty.
    std::function<std::chrono::system_clock::time_point()> clock;
    UploadHooks hooks;
};

struct UploadedImage {
    std::string content_id;
    std::string transport;  // "Art API {} D2D socket" and the like, for the log
};

enum class UploadRoad { WebSocket, LegacyD2d, D2d };

// "0.97" exactly: WebSocket; major version 1, 2 or 3: legacy D2D; anything else: D2D.
UploadRoad upload_road(std::string_view api_version);

// The whole upload. After a recovery that reconnected, `session` is the fresh session.
Result<UploadedImage> upload_image(ArtSession& session, const std::filesystem::path& jpeg,
                                   const UploadOptions& options = {});
Result<UploadedImage> upload_image(ArtLink& session, const std::filesystem::path& jpeg,
                                   const UploadOptions& options = {});

// The Art API 0.97 road: 2-byte big-endian header length, the request envelope, the JPEG.
// `sent` is called once the message went out, before the wait for "image_added".
Result<std::string> upload_image_websocket(ArtLink& session, std::string_view image,
                                           std::chrono::milliseconds wait = std::chrono::seconds(35),
                                           const std::function<void()>& sent = {});

}  // namespace easelry::tv
