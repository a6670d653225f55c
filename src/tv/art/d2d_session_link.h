#pragma once

#include <memory>

#include "tv/art/art_session.h"
#include "tv/art/d2d_art_link.h"

// The paired Art session as the upload and the thumbnail transfer use it.
namespace easelry::tv {

class SessionLink : public ArtLink {
public:
    // Works on the caller's session; a recovery replaces it in place.
    explicit SessionLink(ArtSession& session);
    // Owns a session (a fresh one made for a recovery).
    explicit SessionLink(std::unique_ptr<ArtSession> owned);

    std::string address() const override;
    std::string api_version() const override;
    void set_api_version(std::string version) override;
    Result<std::string> get_api_version() override;
    Status send_art_message(std::string_view request, const nlohmann::json& data, std::string_view request_id) override;
    Status send_binary(std::string_view payload) override;
    Result<nlohmann::json> await_art_response(const std::optional<std::string>& request_id,
                                              const std::optional<std::string>& awaited_event,
                                              std::chrono::milliseconds timeout) override;
    Result<EventOrAnswer> await_event_or_answer(const std::string& request_id, const std::string& awaited_event,
                                                std::chrono::milliseconds timeout) override;
    Result<std::vector<TvArtwork>> load_tv_inventory() override;
    Result<std::unique_ptr<ArtLink>> connect_fresh(std::chrono::steady_clock::time_point until) override;
    void replace_with(std::unique_ptr<ArtLink> fresh) override;

private:
    std::unique_ptr<ArtSession> owned_;
    ArtSession* session_;
};

}  // namespace easelry::tv
