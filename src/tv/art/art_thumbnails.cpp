/*
 * Requests artwork thumbnails on the Art channel and reads the images, which the television
 * streams on a separate D2D socket named in its answer. Each request carries a conn_info with a
 * fresh connection id and the request id. The answer is parsed by transfer_of, and
 * open_thumbnail_socket reads the socket to its end. get_thumbnail_list asks for several ids in
 * one transfer and get_thumbnail asks for one; the ArtSession overloads wrap the session in a
 * SessionLink first. get_thumbnails keeps several single requests waiting at once and matches each
 * answer to its content id by its position in the waiting list.
 */
#include "tv/art/art_thumbnails.h"

#include <algorithm>
#include <cstddef>

#include <fmt/format.h>

#include "tv/art/art_messages.h"
#include "tv/art/d2d_conn_info.h"
#include "tv/art/d2d_ids.h"
#include "tv/art/d2d_session_link.h"

namespace easelry::tv {

using nlohmann::json;

namespace {

// True for empty text and for text made only of ASCII whitespace, so both "" and " \t" are
// rejected as content ids; any other id is passed on untrimmed.
bool blank(std::string_view text) {
    for (char c : text) {
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v') return false;
    }
    return true;
}

// Every call makes a new connection id. The "id" is the same request id the message is sent under.
json thumbnail_conn_info(const std::string& request_id) {
    json info = json::object();
    info["connection_id"] = d2d::fresh_connection_id();
    info["d2d_mode"] = "socket";
    info["id"] = request_id;
    return info;
}

// Reads the transfer that an answer names.
Result<ThumbnailImages> transfer_of(const json& answer, std::string_view address, const ThumbnailTimeouts& timeouts) {
    // Each stage adds its own context, so the error shows whether the answer or the socket
    // transfer failed.
    auto info = parse_conn_info(answer);
    if (!info) return info.error().with_context("thumbnail response was invalid");
    auto images = open_thumbnail_socket(*info, address, timeouts);
    if (!images) return images.error().with_context("thumbnail transfer failed");
    return images;
}

// Sends the request, waits for the answer to it and reads the transfer it names.
Result<ThumbnailImages> request_transfer(ArtLink& session, const char* request, json data,
                                         const std::string& request_id, const ThumbnailTimeouts& timeouts) {
    const std::string failed = fmt::format("{} request failed", request);
    if (auto st = session.send_art_message(request, data, request_id); !st) return st.error().with_context(failed);
    // No event name is given, so this wait ends only on the answer to request_id or on
    // timeouts.answer.
    auto answer = session.await_art_response(request_id, std::nullopt, timeouts.answer);
    if (!answer) return answer.error().with_context(failed);
    // The socket is opened at the paired television's address.
    return transfer_of(*answer, session.address(), timeouts);
}

json single_thumbnail_data(const std::string& content_id, const std::string& request_id) {
    json data = json::object();
    data["conn_info"] = thumbnail_conn_info(request_id);
    data["content_id"] = content_id;
    return data;
}

// The image of `content_id` in a single-id transfer.
Result<std::pair<std::string, std::string>> single_image(ThumbnailImages images, const std::string& content_id) {
    // An exact match wins. For example, images [("a",…),("b",…)] with content_id "b" return the
    // image filed as "b".
    for (auto& [file_id, image] : images) {
        if (file_id == content_id) return std::pair{file_id, std::move(image)};
    }
    // Some televisions send the single thumbnail under another file id.
    if (images.size() == 1) return std::pair{content_id, std::move(images.front().second)};
    // This is reached when nothing arrived, or when several images arrived and none carries the
    // requested id.
    return Error(fmt::format("TV returned no thumbnail for {} from the per-item request", content_id));
}

}  // namespace

json thumbnail_list_items(const std::vector<std::string>& content_ids) {
    json items = json::array();
    for (const auto& id : content_ids) items.push_back(json{{"content_id", id}});
    return items;
}

Result<ThumbnailImages> open_thumbnail_socket(const json& conn_info, std::string_view paired_address,
                                              const ThumbnailTimeouts& timeouts) {
    // A failure to read the target, connect or start TLS returns before any frame is read.
    auto target = read_d2d_target(conn_info, "D2D thumbnail", false);
    if (!target) return target.error();
    auto socket = D2dSocket::connect(*target, paired_address, "D2D thumbnail", timeouts.socket);
    if (!socket) return socket.error();
    // TLS starts on the already connected socket and only when the target is marked secured.
    if (target->secured) {
        if (auto st = (*socket)->start_tls(); !st) return st.error();
    }
    (*socket)->limit_reads_to(timeouts.whole);
    auto images = read_thumbnail_frames(**socket, timeouts.max_transfer_bytes);
    (*socket)->close();
    return images;
}

Result<ThumbnailImages> get_thumbnail_list(ArtSession& session, const std::vector<std::string>& content_ids,
                                           const ThumbnailTimeouts& timeouts) {
    // The link wraps the session only for the length of this call.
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
    // An empty list returns no images and sends nothing to the television.
    if (content_ids.empty()) return ThumbnailImages{};
    for (const auto& id : content_ids) {
        // A single blank id fails the whole list before any message is sent.
        if (blank(id)) return Error("content ID list contains an empty value");
    }
    // One request id names both the message and its conn_info, which lets the answer be matched to
    // this request.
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
    auto images =
        request_transfer(session, "get_thumbnail", single_thumbnail_data(content_id, request_id), request_id, timeouts);
    if (!images) return images.error();
    return single_image(std::move(*images), content_id);
}

Status get_thumbnails(ArtSession& session, const std::vector<std::string>& content_ids, std::size_t in_flight,
                      const ThumbnailTimeouts& timeouts, const ThumbnailSink& each) {
    constexpr std::string_view kFailed = "get_thumbnail request failed";
    struct Waiting {
        std::string content_id;
        std::string request_id;
    };
    std::vector<Waiting> waiting;
    std::size_t next = 0;
    bool stopping = false;
    while (true) {
        // Sends more requests until in_flight are waiting; an in_flight of 0 counts as 1. With
        // in_flight 3 and five ids, ids 0 to 2 go out first, and each answer frees a slot for the
        // next id.
        while (!stopping && next < content_ids.size() && waiting.size() < std::max<std::size_t>(in_flight, 1)) {
            const std::string& id = content_ids[next++];
            if (blank(id)) {
                // A blank id is reported at once without taking a slot. If the sink answers false,
                // nothing more is sent.
                stopping = !each(id, Error("content ID cannot be empty"));
                continue;
            }
            Waiting w{id, new_request_id()};
            if (auto st =
                    send_art_message(session, "get_thumbnail", single_thumbnail_data(id, w.request_id), w.request_id);
                !st) {
                // A failed send ends the whole call; requests already sent are not awaited.
                return st.error().with_context(kFailed);
            }
            waiting.push_back(std::move(w));
        }
        // The call ends once nothing is waiting: either every id was handed out and answered, or
        // stopping was set and the waiting requests have drained.
        if (waiting.empty()) return success();
        std::vector<std::string> request_ids;
        for (const auto& w : waiting) request_ids.push_back(w.request_id);
        // answer->index points into request_ids, which is built in the same order as waiting.
        auto answer = await_any_answer(session, request_ids, timeouts.answer);
        if (!answer) return answer.error().with_context(kFailed);
        // The content id is moved out before its entry is erased.
        const std::string id = std::move(waiting[answer->index].content_id);
        waiting.erase(waiting.begin() + static_cast<std::ptrdiff_t>(answer->index));
        // Every branch below overwrites this placeholder.
        Result<std::pair<std::string, std::string>> image = Error();
        // A refusal of this one request is that id's failure; the loop goes on with the others.
        if (!answer->answer) {
            image = answer->answer.error().with_context(kFailed);
        } else if (auto images = transfer_of(*answer->answer, session.address, timeouts)) {
            image = single_image(std::move(*images), id);
        } else {
            image = images.error();
        }
        // The file id is dropped, so the sink gets only the bytes or the error. A false return
        // stops sending, but the loop keeps draining the requests still waiting.
        if (!each(id, image ? Result<std::string>(std::move(image->second)) : Result<std::string>(image.error())))
            stopping = true;
    }
}

}  // namespace easelry::tv
