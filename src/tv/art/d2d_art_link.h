#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "tv/art/art_artwork_requests.h"
#include "tv/art/art_messages.h"

// What the upload and the thumbnail transfer need of the Art session: send a request,
// wait for its answer or for an event by name, and for the upload's recovery a fresh
// session that can take the old one's place.
namespace easelry::tv {

class ArtLink {
public:
    virtual ~ArtLink() = default;

    // The paired television's own address; D2D sockets go nowhere else.
    virtual std::string address() const = 0;
    // The Art API version kept for the session's life; empty until it was read.
    virtual std::string api_version() const = 0;
    virtual void set_api_version(std::string version) = 0;
    // Asks the television for its Art API version.
    virtual Result<std::string> get_api_version() = 0;

    // The request in the Art envelope, with "request", "id" and "request_id" added.
    virtual Status send_art_message(std::string_view request, const nlohmann::json& data,
                                    std::string_view request_id) = 0;
    // One binary WebSocket message.
    virtual Status send_binary(std::string_view payload) = 0;
    // The answer to `request_id` and/or the awaited event; the inner Art message.
    virtual Result<nlohmann::json> await_art_response(const std::optional<std::string>& request_id,
                                                      const std::optional<std::string>& awaited_event,
                                                      std::chrono::milliseconds timeout) = 0;
    // The awaited event or the answer to `request_id`, whichever comes first.
    virtual Result<EventOrAnswer> await_event_or_answer(const std::string& request_id, const std::string& awaited_event,
                                                        std::chrono::milliseconds timeout) = 0;
    // The television's content list as records (tv::load_tv_inventory).
    virtual Result<std::vector<TvArtwork>> load_tv_inventory() = 0;

    // A new session to the same television with the same token; every wait of it ends
    // by `until` until it takes this session's place.
    virtual Result<std::unique_ptr<ArtLink>> connect_fresh(std::chrono::steady_clock::time_point until) = 0;
    // `fresh` (made by connect_fresh) takes this session's place, its waits back to their
    // own limits; the old one is closed.
    virtual void replace_with(std::unique_ptr<ArtLink> fresh) = 0;
};

}  // namespace easelry::tv
