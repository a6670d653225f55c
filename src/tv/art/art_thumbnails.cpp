#include "tv/art/art_thumbnails.h"

#include <fmt/format.h>

#include "tv/art/art_messages.h"
#include "tv/art/d2d_conn_info.h"
#include "tv/art/d2d_ids.h"
#include "tv/art/d2d_session_link.h"

namespace easelry::tv {

using nlohmann::json;

namespace {

bool blank(std::string_view text) {
    for (char c : text) {
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v') return false;
    }
    return true;
}

json thumbnail_conn_info(const std::string& request_id) {
    json info = json::object();
    info["connection_id"] = d2d::fresh_connection_id();
    info["d2d_mode"] = "socket";
    info["id"] = request_id;
    return info;
}

// Sends the request, waits for the answer to it and reads the transfer it names.
Result<ThumbnailImages> request_transfer(ArtLink& session, const char* request, json data,
                                         const std::string& request_id, const ThumbnailTimeouts& timeouts) {
    const std::string failed = fmt::format("{} request failed", request);
    if (auto st = session.send_art_message(request, data, request_id); !st) return st.error().with_context(failed);
    auto answer = session.await_art_response(request_id, std::nullopt, timeouts.answer);
    if (!answer) return answer.error().with_context(failed);
    auto info = parse_conn_info(*answer);
    if (!info) return info.error().with_context("thumbnail response was invalid");
    auto images = open_thumbnail_socket(*info, session.address(), timeouts);
    if (!images) return images.error().with_context("thumbnail transfer failed");
    return images;
}

}  // namespace

json thumbnail_list_items(const std::vector<std::string>& content_ids) {
    json items = json::array();
    for (const auto& id : content_ids) items.push_back(json{{"content_id", id}});
    return items;
}

Result<ThumbnailImages> open_thumbnail_socket(const json& conn_info, std::string_view paired_address,
                                              const ThumbnailTimeouts& timeouts) {
    auto target = read_d2d_target(conn_info, "D2D thumbnail", false);
    if (!target) return target.error();
    auto socket = D2dSocket::connect(*target, paired_address, "D2D thumbnail", timeouts.socket);
    if (!socket) return socket.error();
    if (target->secured) {
        if (auto st = (*socket)->start_tls(); !st) return st.error();
    }
    auto images = read_thumbnail_frames(**socket, timeouts.max_transfer_bytes);
    (*socket)->close();
    return images;
}

Result<ThumbnailImages> get_thumbnail_list(ArtSession& session, const std::vector<std::string>& content_ids,
                                           const ThumbnailTimeouts& timeouts) {
    SessionLink link(session);
    return get_thumbnail_list(link, content_ids, timeouts);
}

Result<std::pair<std::string, std::string>> get_thumbnail(ArtSession& session, const std::string& content_id,
                                                          const ThumbnailTimeouts& timeouts) {
    SessionLink link(session);
    return get_thumbnail(link, content_id, timeouts);
}

Result<ThumbnailImages> get_thumbnail_list(ArtLink& session, const std::vector<std::string>& content_ids,
                                           const ThumbnailTimeouts& timeouts) {
    if (content_ids.empty()) return ThumbnailImages{};
    for (const auto& id : content_ids) {
        if (blank(id)) return Error("content ID list contains an empty value");
    }
    const std::string request_id = new_request_id();
    json data = json::object();
    data["conn_info"] = thumbnail_conn_info(request_id);
    data["content_id_list"] = thumbnail_list_items(content_ids);
    return request_transfer(session, "get_thumbnail_list", std::move(data), request_id, timeouts);
}

Result<std::pair<std::string, std::string>> get_thumbnail(ArtLink& session, const std::string& content_id,
                                                          const ThumbnailTimeouts& timeouts) {
    if (blank(content_id)) return Error("content ID cannot be empty");
    const std::string request_id = new_request_id();
    json data = json::object();
    data["conn_info"] = thumbnail_conn_info(request_id);
    data["content_id"] = content_id;
    auto images = request_transfer(session, "get_thumbnail", std::move(data), request_id, timeouts);
    if (!images) return images.error();
    for (auto& [file_id, image] : *images) {
        if (file_id == content_id) return std::pair{file_id, std::move(image)};
    }
    // Some televisions send the single thumbnail under another file id.
    if (images->size() == 1) return std::pair{content_id, std::move(images->front().second)};
    return Error(fmt::format("TV returned no thumbnail for {} from the per-item request", content_id));
}

}  // namespace easelry::tv
