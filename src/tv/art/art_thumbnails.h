#pragma once

#include <chrono>
#include <cstdint>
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

// [{"content_id": id}, ...] in the given order, ids untrimmed.
nlohmann::json thumbnail_list_items(const std::vector<std::string>& content_ids);

// Connects to the socket that conn_info names (at the paired television's address)
// and reads one transfer.
Result<ThumbnailImages> open_thumbnail_socket(const nlohmann::json& conn_info, std::string_view paired_address,
                                              const ThumbnailTimeouts& timeouts = {});

}  // namespace easelry::tv
