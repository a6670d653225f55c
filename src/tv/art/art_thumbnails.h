#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "tv/art/art_session.h"
#include "tv/art/d2d_art_link.h"
#include "tv/art/d2d_socket.h"
#include "tv/art/d2d_thumbnail_reader.h"

// Thumbnails of the television's artworks, asked for with an Art request and sent by
// the television as frames on a D2D socket.
namespace easelry::tv {

struct ThumbnailTimeouts {
    std::chrono::milliseconds answer{std::chrono::seconds(35)};
    D2dTimeouts socket;  // connect 5 s, each read 35 s
    std::uint64_t max_transfer_bytes = kMaxThumbnailTransferBytes;
    // The whole transfer, however its reads go: the largest one at the floor rate with
    // time to spare.
    std::chrono::milliseconds whole{std::chrono::minutes(5)};
};

// Several thumbnails in one transfer, as the television sent them (num order).
Result<ThumbnailImages> get_thumbnail_list(ArtSession& session, const std::vector<std::string>& content_ids,
                                           const ThumbnailTimeouts& timeouts = {});
Result<ThumbnailImages> get_thumbnail_list(ArtLink& session, const std::vector<std::string>& content_ids,
                                           const ThumbnailTimeouts& timeouts = {});

// One thumbnail, named by the requested id.
Result<std::pair<std::string, std::string>> get_thumbnail(ArtSession& session, const std::string& content_id,
                                                          const ThumbnailTimeouts& timeouts = {});
Result<std::pair<std::string, std::string>> get_thumbnail(ArtLink& session, const std::string& content_id,
                                                          const ThumbnailTimeouts& timeouts = {});

// Gets each thumbnail or its own failure as its transfer ends; false stops the sending.
using ThumbnailSink = std::function<bool(const std::string& content_id, Result<std::string> image)>;

// One "get_thumbnail" per id, in the order given, with up to `in_flight` requests
// waiting at once (a television that answers one at a time just queues them). A
// refusal or a failed transfer is that id's failure. Once `each` says stop, nothing
// more is sent and the requests already sent are finished. A channel that times out
// or fails ends the whole call with its error; the ids not handed to `each` are left.
Status get_thumbnails(ArtSession& session, const std::vector<std::string>& content_ids, std::size_t in_flight,
                      const ThumbnailTimeouts& timeouts, const ThumbnailSink& each);

// [{"content_id": id}, ...] in the given order, ids untrimmed.
nlohmann::json thumbnail_list_items(const std::vector<std::string>& content_ids);

// Connects to the socket that conn_info names (at the paired television's address)
// and reads one transfer.
Result<ThumbnailImages> open_thumbnail_socket(const nlohmann::json& conn_info, std::string_view paired_address,
                                              const ThumbnailTimeouts& timeouts = {});

}  // namespace easelry::tv
