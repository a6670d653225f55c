#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "fake_tv/artwork_store.h"
#include "fake_tv/fake_tv.h"
#include "fake_tv/faults.h"
#include "fake_tv/tls_cert.h"

// The fake television's Art WebSocket endpoint (TLS, port 8002 style): the pairing
// channel, the Art channel with its requests and events, and its faults.
namespace easelry::fake_tv {

struct FakeHandshake {
    std::string channel;
    std::string name;
    std::string token;  // percent-decoded; empty when none was sent
    std::string target;
    bool had_user_agent = false;
    bool had_sni = false;                   // the client named a server in its TLS hello
    std::vector<std::string> header_names;  // lower case, in arrival order
};

class ArtServer {
public:
    // Inner messages to send for one request; request_id/id are filled in when missing.
    using RequestHandler = std::function<std::vector<nlohmann::json>(const nlohmann::json& request)>;
    using BinaryHandler = std::function<std::vector<nlohmann::json>(std::string_view payload)>;

    struct Options {
        std::string address = "127.0.0.1";
        std::uint16_t port = 0;               // 0: chosen by the system
        std::shared_ptr<ArtworkStore> store;  // made when empty
        std::shared_ptr<FaultModel> faults;   // made when empty; a FakeTv's own when it runs there
        std::optional<TlsIdentity> identity;  // made when empty
        std::string api_version = "4.3.4.0";
        // Members of the "get_device_info" answer besides "event".
        nlohmann::json device_info = {{"name", "Fake Frame"},
                                      {"modelName", "QE55LS03BAUXXU"},
                                      {"FrameTVSupport", "true"},
                                      {"PowerState", "on"},
                                      {"type", "Samsung SmartTV"}};
        std::function<void(const std::string&)> request_log;  // one line per request, no tokens
    };

    explicit ArtServer(Options options);  // listens at once; throws when it cannot bind
    ~ArtServer();
    ArtServer(const ArtServer&) = delete;
    ArtServer& operator=(const ArtServer&) = delete;

    const std::string& address() const;
    std::uint16_t port() const;
    ArtworkStore& store();
    std::shared_ptr<ArtworkStore> shared_store();

    std::string certificate_sha256() const;
    void set_identity(TlsIdentity identity);  // for connections accepted afterwards

    // The faults this endpoint shows ("art-..." and "d2d-..." in fake_tv/faults.h).
    FaultModel& faults();

    void add_known_token(std::string token);
    std::string granted_token() const;
    void set_granted_token(std::string token);

    void set_request_handler(std::string request, RequestHandler handler);
    void set_binary_handler(BinaryHandler handler);
    // Answers `request` with these text frames as they stand (whole messages, not inner
    // ones), "@request_id@" in each replaced by the request's id.
    void set_raw_answer(std::string request, std::vector<std::string> frames);
    // Sends an inner Art event to every open Art channel; any thread.
    void send_art_event(const nlohmann::json& inner);
    // From now on as a set whose process stopped: requests are taken and none answered,
    // no event goes out, and new connections stall before the TLS handshake ends.
    void stop_answering();

    std::vector<nlohmann::json> requests() const;  // request objects in arrival order
    std::vector<std::string> request_names() const;
    std::vector<FakeHandshake> handshakes() const;
    int pongs_received() const;
    int connections_accepted() const;  // TCP connections, also those that never finished a handshake
    int requests_before_ready() const;

    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The Art endpoint as a service of a FakeTv: its address, its art port, its
// identity and its seeded artworks.
class ArtService : public FakeTvService {
public:
    ArtService() = default;
    std::string_view name() const override { return "Art"; }
    Status start(FakeTv& tv) override;
    void stop() override;
    ArtServer* server() { return server_.get(); }

private:
    std::unique_ptr<ArtServer> server_;
};

// The Art endpoint of `tv`, or nullptr when none was added and started.
ArtServer* art_server_of(FakeTv& tv);

}  // namespace easelry::fake_tv
