#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "fake_tv/faults.h"

// A fake Art-Mode television for tests and manual runs. It listens on one loopback
// address; each service (REST, discovery, the Art channel and D2D) is a server that
// does the transport and asks the FakeTv what to answer; every fault of every service
// is one entry of the fault model (fake_tv/faults.h).
namespace easelry::fake_tv {

// What the television says about itself, over REST and the Art channel.
struct FakeTvIdentity {
    std::string name = "[TV] Samsung Frame (55)";
    std::string model_name = "QE55LS03BAUXXU";
    std::string model = "22_PONTUSM_FTV";
    std::string power_state = "on";
    bool frame_tv_support = true;
    std::string device_id = "uuid:5f2e6d1a-8c3b-4e7a-9a1d-000000000001";
    std::string art_api_version = "4.3.4.0";
};

struct FakeTvOptions {
    // An address of the loopback interface: 127.0.0.0/8, or inside a test's network
    // namespace another network its loopback carries.
    std::string address = "127.0.0.1";
    // 0 picks a free port. The television's own ports are the defaults; give each
    // test its own 127.0.0.N so they never collide.
    std::uint16_t rest_port = 8001;
    std::uint16_t art_port = 8002;
    std::uint16_t mdns_port = 5353;
    std::uint16_t ssdp_port = 1900;
    bool serve_discovery = true;  // answer mDNS and SSDP queries sent to the address
    // Also join the groups, as a set on a network does (fake_tv/discovery_responder.h):
    // for a network namespace of the test's own, whose loopback carries multicast.
    bool join_groups = false;
    FakeTvIdentity identity;
    int seeded_artworks = 0;  // artworks the store starts with
    // Faults in force from the start, as FaultModel::apply takes them ("rest-stall",
    // "art-error=get_content_list", ...).
    std::vector<std::string> faults;
    // One line per answered request; tokens are already removed. Empty: no log.
    std::function<void(const std::string&)> request_log;
};

class FakeTv;

// A server plugged in beside REST and discovery (Art channel, D2D). FakeTv starts
// the services in the order they were added, after REST and discovery, and stops
// them in reverse order.
class FakeTvService {
public:
    virtual ~FakeTvService() = default;
    virtual std::string_view name() const = 0;
    virtual Status start(FakeTv& tv) = 0;
    virtual void stop() = 0;
};

// An HTTP request as the REST server read it.
struct RestRequest {
    std::string method;
    std::string target;
    std::string peer;  // "address:port"
};

// An mDNS answer, and whether its query asked for it by unicast (the top bit of the
// question's class).
struct MdnsAnswer {
    std::string bytes;
    bool unicast = false;
};

// How the REST server answers one request.
struct RestAnswer {
    std::string bytes;   // the whole answer, header included
    bool stall = false;  // hold the connection open without answering
};

class FakeTv {
public:
    explicit FakeTv(FakeTvOptions options = {});
    ~FakeTv();
    FakeTv(const FakeTv&) = delete;
    FakeTv& operator=(const FakeTv&) = delete;

    // Binds every service on the options' address; fails for an address that is not the
    // loopback interface's.
    Status start();
    // Closes every socket; held connections end. Safe to call twice.
    void stop();

    const FakeTvOptions& options() const { return options_; }
    const std::string& address() const { return options_.address; }
    const FakeTvIdentity& identity() const { return options_.identity; }
    // The ports actually bound (after start; 0 when the service is not running).
    std::uint16_t rest_port() const;
    std::uint16_t mdns_port() const;
    std::uint16_t ssdp_port() const;

    void add_service(std::unique_ptr<FakeTvService> service);
    template <class T>
    T* find_service() {
        for (auto& s : services_)
            if (auto* p = dynamic_cast<T*>(s.get())) return p;
        return nullptr;
    }

    // The faults of every service of this television (fake_tv/faults.h).
    FaultModel& faults() { return *faults_; }
    const FaultModel& faults() const { return *faults_; }
    std::shared_ptr<FaultModel> shared_faults() { return faults_; }

    // Logs one answered request through options().request_log, tokens removed.
    void log_request(std::string_view line) const;

    // The answers; the servers call these and only move bytes.
    nlohmann::json device_description() const;
    RestAnswer rest_answer(const RestRequest& request);
    std::optional<MdnsAnswer> mdns_answer(std::string_view query, const std::string& peer);
    std::vector<std::string> ssdp_answers(std::string_view request, const std::string& peer);

    // What arrived, for tests.
    int rest_requests() const { return rest_requests_.load(); }
    std::vector<std::string> mdns_queries() const;
    std::vector<std::string> ssdp_requests() const;

private:
    FakeTvOptions options_;
    mutable std::mutex lock_;
    std::shared_ptr<FaultModel> faults_;
    std::vector<std::string> mdns_queries_;
    std::vector<std::string> ssdp_requests_;
    std::atomic<int> rest_requests_{0};
    struct Servers;
    std::unique_ptr<Servers> servers_;
    std::vector<std::unique_ptr<FakeTvService>> services_;
    std::size_t started_services_ = 0;
};

// `text` with the value after every "token=" and of every JSON "token" member
// replaced by "<redacted>", so no log line ever carries a pairing token.
std::string redact_tokens(std::string_view text);

}  // namespace easelry::fake_tv
