#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

// The fake television's faults, all in one model. kFaults lists every fault once;
// adding a fault is one line there and a check where its service decides an answer.
// Tests, the services and the fake-tv program name faults by the names listed; a name
// that is not listed, or a fault used as another kind, does not compile.
namespace easelry::fake_tv {

enum class FaultKind {
    flag,      // on or off
    requests,  // on for the Art requests named (by their "request" member)
    number,    // a count
    text,      // a text
};

struct FaultInfo {
    std::string_view name;
    FaultKind kind;
    std::string_view description;
};

inline constexpr FaultInfo kFaults[] = {
    // REST (the device description) and discovery.
    {"rest-not-found", FaultKind::flag, "REST answers HTTP/1.1 404 Not Found"},
    {"rest-chunked", FaultKind::flag, "REST sends its body with chunked transfer coding"},
    {"rest-invalid-json", FaultKind::flag, "REST sends a body that is not JSON"},
    {"rest-not-samsung", FaultKind::flag, "REST describes a device that does not name Samsung"},
    {"rest-stall", FaultKind::flag, "REST reads the request and never answers"},
    {"rest-close", FaultKind::flag, "REST closes the connection without answering"},
    {"rest-oversize", FaultKind::flag, "REST sends a body larger than 1 MiB"},
    {"mdns-silent", FaultKind::flag, "mDNS queries get no answer"},
    {"ssdp-silent", FaultKind::flag, "SSDP M-SEARCH requests get no answer"},
    {"mdns-group-answers", FaultKind::flag,
     "mDNS answers to queries on the group go to the group, also where a unicast answer was asked for"},

    // The Art WebSocket: pairing and the channel events.
    {"art-refuse-pairing", FaultKind::flag, "the pairing channel answers \"ms.channel.unauthorized\""},
    {"art-no-token", FaultKind::flag, "no token is handed out to a client without a known one"},
    {"art-token-as-number", FaultKind::flag, "the token is handed out as a JSON number"},
    {"art-malformed-connect", FaultKind::flag, "\"ms.channel.connect\" is broken JSON (with the token in it)"},
    {"art-stall-connect", FaultKind::flag, "\"ms.channel.connect\" is never sent"},
    {"art-chatter", FaultKind::flag, "while connecting stalls, unrelated channel events every few milliseconds"},
    {"art-unanswered-close", FaultKind::flag, "the pairing channel leaves the client's Close unanswered"},
    {"art-channel-timeout", FaultKind::flag, "the Art channel sends \"ms.channel.timeOut\" instead of connecting"},
    {"art-never-ready", FaultKind::flag, "the Art channel never sends \"ms.channel.ready\""},
    {"art-silent", FaultKind::flag, "the Art channel takes requests and answers none of them"},
    {"art-old-firmware", FaultKind::flag, "answers carry \"id\" and \"target_client_id\", the old event names"},
    {"art-inner-as-object", FaultKind::flag, "inner messages as JSON objects instead of pretty-printed JSON text"},
    {"art-unrelated-events", FaultKind::number, "this many Art events go before each answer"},
    {"art-display-lag", FaultKind::number, "current-artwork reads before a selection shows (-1: it never shows)"},
    {"art-latency-ms", FaultKind::number, "each Art request is answered this many milliseconds after it came"},
    {"art-one-at-a-time", FaultKind::flag,
     "answers wait for the ones before them (else waiting requests are answered together)"},

    // The Art requests, each fault for the requests named.
    {"art-error", FaultKind::requests, "answered with an \"error\" event"},
    {"art-error-code", FaultKind::text, "the \"error_code\" of those error events (default \"-1\")"},
    {"art-stall", FaultKind::requests, "never answered"},
    {"art-malformed", FaultKind::requests, "answered with text that is not JSON"},
    {"art-drop", FaultKind::requests, "the socket is closed instead of answering"},
    {"art-close", FaultKind::requests, "a WebSocket close (1000, \"bye\") instead of an answer"},
    {"art-binary", FaultKind::requests, "answered in a binary frame with bytes around the JSON"},
    {"art-ping", FaultKind::requests, "a ping goes before the answer"},
    {"art-stale", FaultKind::requests, "an answer with another request id goes first"},
    {"art-stale-error", FaultKind::requests, "an error of another request goes first"},

    // Uploads and thumbnails over D2D.
    {"d2d-no-image-added", FaultKind::flag, "an upload is not announced with \"image_added\""},
    {"d2d-foreign-image-added", FaultKind::flag,
     "before an upload is announced, \"image_added\" of MY_F0999, another request's upload, carrying that "
     "request's id"},
    {"d2d-stall-after-image", FaultKind::flag,
     "after \"ready_to_use\" the set stops answering: the upload's stream is read, then no \"image_added\", no "
     "Art answer, and new connections stall in the TLS handshake"},
    {"d2d-conn-info-object", FaultKind::flag, "\"conn_info\" as a JSON object with a numeric port, not as text"},
    {"d2d-conn-info-ip", FaultKind::text, "\"conn_info\" names this address instead of the television's"},
    {"d2d-thumbnail-other-id", FaultKind::flag, "\"get_thumbnail\" frames name another file id"},
    {"d2d-file-lengh", FaultKind::flag, "thumbnail headers say \"fileLengh\""},
    {"d2d-thumbnail-frames", FaultKind::number, "the thumbnail socket closes after this many frames"},
};

// The position of `name` in kFaults; a name not listed there does not compile.
consteval std::size_t fault_index(std::string_view name, FaultKind kind) {
    for (std::size_t i = 0; i < std::size(kFaults); ++i) {
        if (kFaults[i].name != name) continue;
        if (kFaults[i].kind != kind) throw "the fault is of another kind";
        return i;
    }
    throw "no fault of this name is listed in kFaults";
}

// A fault of one kind, named by a literal: FlagFault("rest-stall").
template <FaultKind Kind>
class FaultOf {
public:
    consteval FaultOf(const char* name) : index_(fault_index(name, Kind)) {}
    std::size_t index() const { return index_; }
    std::string_view name() const { return kFaults[index_].name; }
    bool operator==(const FaultOf&) const = default;

private:
    std::size_t index_;
};
using FlagFault = FaultOf<FaultKind::flag>;
using RequestFault = FaultOf<FaultKind::requests>;
using NumberFault = FaultOf<FaultKind::number>;
using TextFault = FaultOf<FaultKind::text>;

// The faults in force; shared by every service of one television, any thread.
class FaultModel {
public:
    void set(FlagFault fault, bool on = true);
    // On for these requests only (replaces the earlier ones), or for one more.
    void set_requests(RequestFault fault, std::vector<std::string> requests);
    void add_request(RequestFault fault, std::string request);
    void set_number(NumberFault fault, std::int64_t value);
    void set_text(TextFault fault, std::string value);
    void clear_all();

    bool on(FlagFault fault) const;
    bool on_for(RequestFault fault, std::string_view request) const;
    std::optional<std::int64_t> number(NumberFault fault) const;
    std::optional<std::string> text(TextFault fault) const;

    // A fault as the fake-tv program takes it: "NAME" (a flag), "NAME=REQUEST,..."
    // (requests), "NAME=N" (a number), "NAME=TEXT" (a text).
    Status apply(std::string_view spec);
    // The faults in force, one spec each, in kFaults order.
    std::vector<std::string> active() const;

private:
    struct Value {
        bool flag = false;
        std::set<std::string, std::less<>> requests;
        std::optional<std::int64_t> number;
        std::optional<std::string> text;
    };
    mutable std::mutex lock_;
    std::map<std::size_t, Value> values_;
};

}  // namespace easelry::fake_tv
