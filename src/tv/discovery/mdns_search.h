#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.h"
#include "tv/discovery/discovery_options.h"

// The mDNS search: query bursts for the AirPlay and Samsung multiscreen services,
// answers that name a Samsung television become candidates.
namespace easelry::tv {

inline constexpr std::uint16_t kDnsTypePtr = 12;
inline constexpr std::uint16_t kDnsTypeAny = 255;

// One DNS query of one question; `unicast_response` sets the top bit of QCLASS.
std::string mdns_query_message(std::string_view service_name, std::uint16_t qtype, bool unicast_response);

class UdpSocket;
// One burst (four queries) from `socket` to every destination.
Status mdns_query(UdpSocket& socket, const DiscoveryTargets& targets, bool unicast_response);

// `text` is the answer already lower-cased.
bool is_samsung_candidate(std::string_view text);

// Whether a datagram from `source_port` is an mDNS answer naming a Samsung television.
bool is_samsung_mdns_answer(std::string_view bytes, std::uint16_t source_port, std::uint16_t answer_port);

Result<CandidateSet> mdns_discover(const DiscoveryOptions& options);

}  // namespace easelry::tv
