/*
 * Searches for Samsung televisions over mDNS. mdns_query_message builds a single-question DNS
 * query, and mdns_query sends one per service and type to every destination. mdns_discover sends
 * bursts at the scheduled offsets from an ephemeral socket asking for unicast answers, and from
 * the shared listener when that could be opened and joined. It polls both sockets until the
 * listening window ends. Each datagram that passes is_samsung_mdns_answer adds its sender to the
 * set, and duplicates collapse.
 */
#include "tv/discovery/mdns_search.h"

#include <optional>

#include <fmt/format.h>

#include "common/ascii.h"
#include "common/utf8.h"
#include "tv/discovery/udp_socket.h"

namespace easelry::tv {

namespace {

constexpr std::string_view kServices[] = {"_airplay._tcp.local", "_samsungmsf._tcp.local"};

void put_u16(std::string& out, std::uint16_t v) {
    out += static_cast<char>(v >> 8);
    out += static_cast<char>(v & 0xFF);
}

}  // namespace

std::string mdns_query_message(std::string_view service_name, std::uint16_t qtype, bool unicast_response) {
    while (!service_name.empty() && service_name.back() == '.') service_name.remove_suffix(1);
    std::string out;
    put_u16(out, 0);  // id
    put_u16(out, 0);  // a standard query
    put_u16(out, 1);  // one question
    // No answer, authority or additional records.
    put_u16(out, 0);
    put_u16(out, 0);
    put_u16(out, 0);
    std::size_t start = 0;
    // Each label is written as its length followed by its bytes: "_airplay._tcp.local" gives 8
    // "_airplay", 4 "_tcp", 5 "local", and then the terminating zero.
    while (start <= service_name.size()) {
        std::size_t dot = service_name.find('.', start);
        std::string_view label = service_name.substr(start, dot == std::string_view::npos ? dot : dot - start);
        out += static_cast<char>(label.size());
        out.append(label);
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    out += '\0';
    put_u16(out, qtype);
    // The top bit of QCLASS asks for a unicast answer; the low part is class 1, IN.
    put_u16(out, unicast_response ? 0x8001 : 0x0001);
    return out;
}

Status mdns_query(UdpSocket& socket, const DiscoveryTargets& targets, bool unicast_response) {
    for (const auto& destination : targets.mdns_destinations) {
        for (auto service : kServices) {
            for (auto qtype : {kDnsTypePtr, kDnsTypeAny}) {
                auto sent = socket.send_to(mdns_query_message(service, qtype, unicast_response), destination.address,
                                           destination.port);
                // The first failed send ends the burst with the destination named in the error.
                if (!sent)
                    return sent.error().with_context(
                        fmt::format("mDNS query to {}:{}", destination.address.text(), destination.port));
            }
        }
    }
    return success();
}

bool is_samsung_candidate(std::string_view text) {
    auto has = [&](std::string_view needle) { return text.find(needle) != std::string_view::npos; };
    return has("manufacturer=samsung") || has("_samsungmsf._tcp") || has("samsung smarttv") ||
           (has("samsung") && has("_airplay._tcp"));
}

bool is_samsung_mdns_answer(std::string_view bytes, std::uint16_t source_port, std::uint16_t answer_port) {
    // A DNS header takes 12 bytes, so a datagram must be longer than that before it is considered.
    if (source_port != answer_port || bytes.size() <= 11) return false;
    // The top bit of byte 2 is the DNS QR flag.
    if ((static_cast<unsigned char>(bytes[2]) & 0x80) == 0) return false;  // a query, not an answer
    return is_samsung_candidate(ascii_lower(utf8_lossy(bytes)));
}

Result<CandidateSet> mdns_discover(const DiscoveryOptions& options) {
    const DiscoveryTargets& targets = options.targets;
    const DiscoveryTimeouts& timeouts = options.timeouts;

    auto a = UdpSocket::open(targets.bind_address, 0);
    if (!a) return a.error();
    // A TTL of 1 keeps the multicast queries on the local link.
    if (auto s = a->set_multicast_ttl(1); !s) return s.error();

    // The shared listener is a bonus: without it the ephemeral socket still hears
    // the unicast answers.
    std::optional<UdpSocket> b;
    if (targets.mdns_listener) {
        auto opened = UdpSocket::open(targets.mdns_listener->address, targets.mdns_listener->port, true);
        // The listener is kept only if it both opens and joins the group; otherwise b stays empty.
        if (opened && opened->join_group(targets.mdns_group, Ipv4Address{{0, 0, 0, 0}})) b = std::move(*opened);
    }

    CandidateSet found;
    auto consider = [&](const std::optional<Datagram>& d) {
        if (d && is_samsung_mdns_answer(d->bytes, d->sender_port, targets.mdns_answer_port)) found.insert(d->sender);
    };

    const auto start = timeouts.now();
    std::size_t next_burst = 0;
    while (timeouts.now() - start < timeouts.mdns_listen) {
        // At most one burst is sent per pass, once the elapsed time reaches its offset: with
        // offsets 0, 1000, 3000 and so on, the second goes out on the first pass after 1000 ms.
        if (next_burst < timeouts.mdns_bursts.size() && timeouts.now() - start >= timeouts.mdns_bursts[next_burst]) {
            if (auto s = mdns_query(*a, targets, true); !s) return s.error();
            // Failures on the shared listener are ignored, unlike those on the ephemeral socket,
            // which end the search.
            if (b) (void)mdns_query(*b, targets, false);
            ++next_burst;
        }
        auto got = a->receive(timeouts.mdns_receive, kDiscoveryReceiveBuffer);
        if (!got) return got.error();
        consider(*got);
        if (b) {
            auto shared = b->receive(timeouts.mdns_receive, kDiscoveryReceiveBuffer);
            if (!shared) return shared.error();
            consider(*shared);
        }
    }
    return found;
}

}  // namespace easelry::tv
