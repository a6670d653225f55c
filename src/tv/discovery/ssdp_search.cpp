/*
 * Finds devices on the local network over SSDP. One UDP socket sends an M-SEARCH for each search
 * target to each configured destination. It then listens until the listen time has passed and
 * keeps the sender of every answer whose text, read lossily as UTF-8 and lowercased, contains the
 * searched-for word. Any socket error ends the search with that error; a receive that times out
 * empty just loops again.
 */
#include "tv/discovery/ssdp_search.h"

#include <fmt/format.h>

#include "common/ascii.h"
#include "common/utf8.h"
#include "tv/discovery/udp_socket.h"

namespace easelry::tv {

namespace {
constexpr std::string_view kSearchTargets[] = {"ssdp:all", "urn:samsung.com:device:RemoteControlReceiver:1",
                                               "urn:dial-multiscreen-org:service:dial:1"};
}  // namespace

std::string ssdp_request(std::string_view search_target) {
    return fmt::format(
        "M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nMAN: \"ssdp:discover\"\r\nMX: 2\r\nST: {}\r\n\r\n",
        search_target);
}

Result<CandidateSet> ssdp_search(const DiscoveryOptions& options) {
    const DiscoveryTargets& targets = options.targets;
    const DiscoveryTimeouts& timeouts = options.timeouts;

    auto socket = UdpSocket::open(targets.bind_address, 0);
    if (!socket) return socket.error();
    // Limits how far the multicast M-SEARCH datagrams can travel.
    if (auto s = socket->set_multicast_ttl(2); !s) return s.error();

    for (auto target : kSearchTargets) {
        for (const auto& destination : targets.ssdp_destinations) {
            if (auto s = socket->send_to(ssdp_request(target), destination.address, destination.port); !s)
                return s.error().with_context(
                    fmt::format("M-SEARCH to {}:{}", destination.address.text(), destination.port));
        }
    }

    CandidateSet found;
    const auto start = timeouts.now();
    // The listen time is checked only between receives, so the loop can run past it by up to one
    // ssdp_receive wait.
    while (timeouts.now() - start < timeouts.ssdp_listen) {
        auto got = socket->receive(timeouts.ssdp_receive, kDiscoveryReceiveBuffer);
        if (!got) return got.error();
        // A sender that answers several times is kept once, because found is a set.
        if (*got && ascii_lower(utf8_lossy((*got)->bytes)).find("samsung") != std::string::npos)
            found.insert((*got)->sender);
    }
    return found;
}

}  // namespace easelry::tv
