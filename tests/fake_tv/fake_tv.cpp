/*
 * Plays the television's REST, mDNS and SSDP side for tests. start refuses any address not on the
 * loopback interface, applies the fault specs, starts the REST server, optionally the discovery
 * responder, then each added service in order; stop undoes them in reverse. The servers call back
 * into rest_answer, mdns_answer and ssdp_answers. These build raw HTTP or DNS bytes from the
 * options' identity, address and the live REST port, and change behaviour by named faults.
 * Discovery queries are recorded under lock_, and every request is logged through redact_tokens.
 */
#include "fake_tv/fake_tv.h"

#include <algorithm>
#include <regex>

#ifndef _WIN32
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#endif

#include <fmt/format.h>
#include <boost/asio/ip/address_v4.hpp>

#include "fake_tv/discovery_responder.h"
#include "fake_tv/rest_server.h"

namespace easelry::fake_tv {

namespace {

constexpr std::string_view kAirplayService = "_airplay._tcp.local";
constexpr std::string_view kSamsungMsfService = "_samsungmsf._tcp.local";
constexpr std::string_view kRemoteControlTarget = "urn:samsung.com:device:RemoteControlReceiver:1";
constexpr std::string_view kDialTarget = "urn:dial-multiscreen-org:service:dial:1";

// Only ASCII letters change; other bytes, UTF-8 included, pass through as they are.
std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Big-endian, as DNS wants: 0x8400 gives the bytes 0x84 then 0x00.
void put_u16(std::string& out, unsigned v) {
    out += static_cast<char>((v >> 8) & 0xFF);
    out += static_cast<char>(v & 0xFF);
}

// High half first, so the whole value is big-endian too.
void put_u32(std::string& out, std::uint32_t v) {
    put_u16(out, v >> 16);
    put_u16(out, v & 0xFFFF);
}

// A dotted name as DNS labels; labels are cut at 63 bytes.
std::string dns_name(std::string_view name) {
    // Empty labels from doubled or trailing dots are skipped. "tv-127-0-0-1.local" gives \x0c
    // "tv-127-0-0-1" \x05 "local" \x00, and an empty name gives the root's single zero byte.
    std::string out;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t dot = name.find('.', start);
        std::string_view label =
            name.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (label.size() > 63) label = label.substr(0, 63);
        if (!label.empty()) {
            out += static_cast<char>(label.size());
            out.append(label);
        }
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    out += '\0';
    return out;
}

struct Question {
    std::string name;      // lower-cased
    bool unicast = false;  // the unicast-response bit of its class
};

// The first question of a DNS query, or nothing when it is no plain query.
std::optional<Question> first_question(std::string_view message) {
    // 12 is the fixed DNS header size; the question starts right after it.
    if (message.size() < 12) return std::nullopt;
    if ((static_cast<unsigned char>(message[2]) & 0x80) != 0) return std::nullopt;  // a response
    // QDCOUNT sits at bytes 4 and 5; only the first question is read, whatever the count.
    unsigned qdcount = (static_cast<unsigned char>(message[4]) << 8) | static_cast<unsigned char>(message[5]);
    if (qdcount == 0) return std::nullopt;
    std::string name;
    std::size_t pos = 12;
    while (true) {
        if (pos >= message.size()) return std::nullopt;
        auto len = static_cast<unsigned char>(message[pos++]);
        if (len == 0) break;
        // Lengths above 63 include compression pointers (top bits 0xC0), so a compressed name is
        // refused rather than followed.
        if (len > 63 || pos + len > message.size()) return std::nullopt;
        if (!name.empty()) name += '.';
        name.append(message.substr(pos, len));
        pos += len;
    }
    // QTYPE and QCLASS take four bytes after the name; message[pos + 2] is QCLASS's high byte,
    // whose top bit is the mDNS unicast-response request.
    if (pos + 4 > message.size()) return std::nullopt;
    return Question{lower(name), (static_cast<unsigned char>(message[pos + 2]) & 0x80) != 0};
}

// 127.0.0.0/8, or an address of another network the loopback interface carries (only a
// test's own network namespace has one).
bool on_loopback_interface(const boost::asio::ip::address_v4& ip) {
    if (ip.is_loopback()) return true;
    bool found = false;
#ifndef _WIN32
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    for (const ifaddrs* i = list; i && !found; i = i->ifa_next) {
        if (!(i->ifa_flags & IFF_LOOPBACK) || !i->ifa_addr || !i->ifa_netmask || i->ifa_addr->sa_family != AF_INET)
            continue;
        const auto address = ntohl(reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr);
        const auto mask = ntohl(reinterpret_cast<const sockaddr_in*>(i->ifa_netmask)->sin_addr.s_addr);
        found = (ip.to_uint() & mask) == (address & mask);
    }
    freeifaddrs(list);
#endif
    return found;
}

// Content-Length is the body's byte count, and Connection: close tells the client the body ends
// with the connection.
std::string http_answer(std::string_view status, std::string_view body) {
    return fmt::format(
        "HTTP/1.1 {}\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: {}\r\n"
        "Connection: close\r\n\r\n{}",
        status, body.size(), body);
}

// Bodies are cut into 100-byte chunks with hexadecimal sizes: a 250-byte body gives chunks of
// 64;fake=1, 64 and 32, then the terminating 0. An empty body gives only the terminating chunk.
std::string chunked_answer(std::string_view body) {
    std::string out =
        "HTTP/1.1 200 OK\r\nContent-Type: application/json; charset=utf-8\r\nTransfer-Encoding: chunked\r\n"
        "Connection: close\r\n\r\n";
    bool first = true;
    for (std::size_t pos = 0; pos < body.size(); pos += 100) {
        std::string_view part = body.substr(pos, 100);
        // The first size line carries an extension, as some servers send.
        out += fmt::format("{:x}{}\r\n", part.size(), first ? ";fake=1" : "");
        out.append(part);
        out += "\r\n";
        first = false;
    }
    out += "0\r\n\r\n";
    return out;
}

}  // namespace

struct FakeTv::Servers {
    explicit Servers(FakeTv& tv) : rest(tv), discovery(tv) {}
    RestServer rest;
    DiscoveryResponder discovery;
    bool discovery_running = false;
};

FakeTv::FakeTv(FakeTvOptions options)
    : options_(std::move(options)),
      faults_(std::make_shared<FaultModel>()),
      servers_(std::make_unique<Servers>(*this)) {}

FakeTv::~FakeTv() { stop(); }

// Refuses any address that is not on the loopback interface, so the fake never serves on a real
// network.
Status FakeTv::start() {
    boost::system::error_code ec;
    auto ip = boost::asio::ip::make_address_v4(options_.address, ec);
    if (ec || !on_loopback_interface(ip))
        return Error(fmt::format("the fake television serves only on loopback addresses, not {}", options_.address));
    for (const auto& spec : options_.faults)
        if (auto applied = faults_->apply(spec); !applied) return applied;
    if (auto s = servers_->rest.start(options_.address, options_.rest_port); !s) return s;
    if (options_.serve_discovery) {
        if (auto s = servers_->discovery.start(options_.address, options_.mdns_port, options_.ssdp_port,
                                               options_.join_groups);
            !s) {
            // stop also stops the REST server that already started.
            stop();
            return s;
        }
        servers_->discovery_running = true;
    }
    // started_services_ counts the services that started, so stop stops exactly those, last first.
    // A failing service is not counted, and its error gets the service's name as context.
    for (; started_services_ < services_.size(); ++started_services_) {
        if (auto s = services_[started_services_]->start(*this); !s) {
            stop();
            return s.error().with_context(services_[started_services_]->name());
        }
    }
    return success();
}

void FakeTv::stop() {
    while (started_services_ > 0) services_[--started_services_]->stop();
    servers_->discovery.stop();
    servers_->discovery_running = false;
    servers_->rest.stop();
}

std::uint16_t FakeTv::rest_port() const { return servers_->rest.port(); }
std::uint16_t FakeTv::mdns_port() const { return servers_->discovery.mdns_port(); }
std::uint16_t FakeTv::ssdp_port() const { return servers_->discovery.ssdp_port(); }

void FakeTv::add_service(std::unique_ptr<FakeTvService> service) { services_.push_back(std::move(service)); }

void FakeTv::log_request(std::string_view line) const {
    if (options_.request_log) options_.request_log(redact_tokens(line));
}

// With rest-not-samsung set, type and description become generic. uri carries the live REST port,
// so it is only meaningful once REST is running.
nlohmann::json FakeTv::device_description() const {
    const FakeTvIdentity& id = options_.identity;
    bool samsung = !faults_->on("rest-not-samsung");
    std::string type = samsung ? "Samsung SmartTV" : "Media Renderer";
    nlohmann::json device = {
        {"FrameTVSupport", id.frame_tv_support ? "true" : "false"},
        {"OS", "Tizen"},
        {"PowerState", id.power_state},
        {"TokenAuthSupport", "true"},
        {"description", samsung ? "Samsung DTV RCR" : "Network display"},
        {"duid", id.device_id},
        {"id", id.device_id},
        {"ip", options_.address},
        {"model", id.model},
        {"modelName", id.model_name},
        {"name", id.name},
        {"networkType", "wired"},
        {"resolution", "3840x2160"},
        {"type", type},
    };
    return {
        {"device", device},    {"id", id.device_id},
        {"name", id.name},     {"remote", "1.0"},
        {"type", type},        {"uri", fmt::format("http://{}:{}/api/v2/", options_.address, rest_port())},
        {"version", "2.0.25"},
    };
}

RestAnswer FakeTv::rest_answer(const RestRequest& request) {
    // Counted before any fault is checked, so stalled and closed requests count too.
    ++rest_requests_;
    RestAnswer out;
    std::string status = "200";
    // Faults are checked in order: stall and close win even over a wrong method or path.
    // rest-close leaves bytes empty with stall unset, and status only feeds the log.
    if (faults_->on("rest-stall")) {
        out.stall = true;
        status = "held";
    } else if (faults_->on("rest-close")) {
        status = "closed";
    } else if (request.method != "GET" || (request.target != "/api/v2/" && request.target != "/api/v2")) {
        out.bytes = http_answer("404 Not Found", R"({"error":"not found"})");
        status = "404";
    } else if (faults_->on("rest-not-found")) {
        out.bytes = http_answer("404 Not Found", R"({"error":"not found"})");
        status = "404";
    } else if (faults_->on("rest-invalid-json")) {
        out.bytes = http_answer("200 OK", R"({"device": {"name": )");
    } else {
        nlohmann::json description = device_description();
        // About 1.1 MB of spaces pushes the body past that size.
        if (faults_->on("rest-oversize")) description["padding"] = std::string(1100 * 1024, ' ');
        std::string body = description.dump();
        out.bytes = faults_->on("rest-chunked") ? chunked_answer(body) : http_answer("200 OK", body);
        status = faults_->on("rest-chunked") ? "200 chunked" : "200";
    }
    log_request(fmt::format("REST {} {} from {} -> {}", request.method, request.target, request.peer, status));
    return out;
}

std::optional<MdnsAnswer> FakeTv::mdns_answer(std::string_view query, const std::string& peer) {
    {
        std::lock_guard guard(lock_);
        // Every query is recorded, including those that get no answer and non-queries.
        mdns_queries_.emplace_back(query);
    }
    auto question = first_question(query);
    // Only the AirPlay and Samsung MSF service names get an answer; the comparison is on the
    // lower-cased name.
    if (!question || (question->name != kAirplayService && question->name != kSamsungMsfService) ||
        faults_->on("mdns-silent")) {
        log_request(fmt::format("mDNS query {} from {} -> ignored", question ? question->name : "?", peer));
        return std::nullopt;
    }
    // The service's instance named as the set, on a host whose address and REST port it
    // gives, with the set's maker and model.
    const FakeTvIdentity& id = options_.identity;
    std::string service = dns_name(question->name);
    // The instance is one label with the set's name cut to 63 bytes, followed by the service's
    // labels, uncompressed.
    std::string instance_label = id.name.substr(0, 63);
    std::string instance;
    instance += static_cast<char>(instance_label.size());
    instance += instance_label;
    instance += service;
    std::string host = options_.address;
    std::replace(host.begin(), host.end(), '.', '-');
    host = dns_name("tv-" + host + ".local");

    std::string out;
    put_u16(out, 0);       // id
    put_u16(out, 0x8400);  // a response, authoritative
    // The question is not echoed; the answer holds exactly the four records written below.
    put_u16(out, 0);       // questions
    put_u16(out, 4);       // answers
    put_u16(out, 0);
    put_u16(out, 0);
    auto record = [&out](const std::string& name, unsigned type, const std::string& data) {
        out += name;
        put_u16(out, type);
        put_u16(out, 1);  // IN
        // TTL in seconds, the same for all four records.
        put_u32(out, 4500);
        put_u16(out, static_cast<unsigned>(data.size()));
        out += data;
    };
    record(service, 12, instance);  // PTR
    std::string srv;
    put_u16(srv, 0);  // priority
    put_u16(srv, 0);  // weight
    // SRV points at the REST port, not a port of the queried service.
    put_u16(srv, rest_port());
    srv += host;
    record(instance, 33, srv);
    std::string txt;
    for (const std::string& entry :
         {std::string("manufacturer=Samsung"), "model=" + id.model_name, "deviceid=" + id.device_id}) {
        // Each TXT string is prefixed by its length and cut at 255 bytes, the most one byte can
        // state.
        txt += static_cast<char>(std::min<std::size_t>(entry.size(), 255));
        txt.append(entry.substr(0, 255));
    }
    record(instance, 16, txt);
    std::string a;
    // to_uint is host order and put_u32 writes it big-endian, giving the A record's network byte
    // order.
    put_u32(a, boost::asio::ip::make_address_v4(options_.address).to_uint());
    record(host, 1, a);
    log_request(fmt::format("mDNS query {} from {} -> answered", question->name, peer));
    // Unicast only when the question asked for it and mdns-group-answers is off; the responder
    // then sends to the sender instead of the group.
    return MdnsAnswer{std::move(out), question->unicast && !faults_->on("mdns-group-answers")};
}

std::vector<std::string> FakeTv::ssdp_answers(std::string_view request, const std::string& peer) {
    {
        std::lock_guard guard(lock_);
        ssdp_requests_.emplace_back(request);
    }
    std::vector<std::string> out;
    std::string target;
    // The request line must match exactly. The ST pattern needs a preceding CRLF, so it finds ST
    // on any header line and ignores case in both name and value matching.
    if (request.starts_with("M-SEARCH * HTTP/1.1\r\n")) {
        static const std::regex st_line(R"(\r\nST:[ \t]*([^\r\n]*)\r\n)", std::regex::icase);
        std::match_results<std::string_view::const_iterator> m;
        if (std::regex_search(request.begin(), request.end(), m, st_line)) target = m[1].str();
    }
    std::string answered_target;
    // ssdp:all is answered as the remote-control receiver. DIAL is answered as itself, and any
    // other target gets nothing.
    if (target == "ssdp:all" || target == kRemoteControlTarget) answered_target = kRemoteControlTarget;
    else if (target == kDialTarget) answered_target = kDialTarget;
    if (answered_target.empty() || faults_->on("ssdp-silent")) {
        log_request(fmt::format("SSDP M-SEARCH {} from {} -> ignored", target.empty() ? "?" : target, peer));
        return out;
    }
    // LOCATION: the set's device description on its REST port.
    out.push_back(
        fmt::format("HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=1800\r\nEXT:\r\nLOCATION: http://{}:{}/api/v2/\r\n"
                    "SERVER: SHP, UPnP/1.0, Samsung UPnP SDK/1.0\r\nST: {}\r\nUSN: {}::{}\r\n\r\n",
                    options_.address, rest_port(), answered_target, options_.identity.device_id, answered_target));
    log_request(fmt::format("SSDP M-SEARCH {} from {} -> answered", target, peer));
    return out;
}

std::vector<std::string> FakeTv::mdns_queries() const {
    std::lock_guard guard(lock_);
    // A copy taken under the lock, so callers can read it while the discovery thread keeps
    // appending.
    return mdns_queries_;
}

std::vector<std::string> FakeTv::ssdp_requests() const {
    std::lock_guard guard(lock_);
    return ssdp_requests_;
}

// Both forms are matched case-insensitively. "?token=abc&x=1" becomes "?token=<redacted>&x=1", and
// {"token": 12345} becomes {"token": "<redacted>"}, a number turned into a quoted string.
std::string redact_tokens(std::string_view text) {
    static const std::regex query_token(R"((token=)[^&\s"']*)", std::regex::icase);
    static const std::regex json_token(R"(("token"\s*:\s*)("(\\.|[^"\\])*"|[0-9A-Za-z.+-]+))", std::regex::icase);
    std::string out = std::regex_replace(std::string(text), query_token, "$1<redacted>");
    return std::regex_replace(out, json_token, "$1\"<redacted>\"");
}

}  // namespace easelry::fake_tv
