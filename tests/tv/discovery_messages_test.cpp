/*
 * Checks the parts of television discovery that need no socket: the bytes of mDNS queries and of
 * the SSDP M-SEARCH request, and the test that decides whether an mDNS packet counts as a Samsung
 * answer. It also checks the private /24 networks and host list a subnet scan covers, the order in
 * which candidates are tried, and the default ports, groups and time windows. Each test compares a
 * built value against the expected literal.
 */
#include <gtest/gtest.h>

#include "discovery_test_support.h"
#include "tv/discovery/discover_tvs.h"
#include "tv/discovery/mdns_search.h"
#include "tv/discovery/ssdp_search.h"
#include "tv/discovery/subnet_scan.h"

namespace easelry::tv {
namespace {

using testing::ip;

TEST(MdnsQueryMessage, HasTheWireLayout) {
    // The explicit lengths 37 and 40 are needed because the expected strings hold NUL bytes that
    // would otherwise end them; the second call shows that a name with a trailing dot is accepted.
    std::string airplay = mdns_query_message("_airplay._tcp.local", kDnsTypePtr, true);
    EXPECT_EQ(airplay, std::string("\0\0\0\0\0\x01\0\0\0\0\0\0"
                                   "\x08_airplay\x04_tcp\x05local\0"
                                   "\0\x0c\x80\x01",
                                   37));
    EXPECT_EQ(mdns_query_message("_samsungmsf._tcp.local.", kDnsTypeAny, false),
              std::string("\0\0\0\0\0\x01\0\0\0\0\0\0"
                          "\x0b_samsungmsf\x04_tcp\x05local\0"
                          "\0\xff\0\x01",
                          40));
}

TEST(SsdpRequest, IsTheFiveLines) {
    EXPECT_EQ(
        ssdp_request("ssdp:all"),
        "M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nMAN: \"ssdp:discover\"\r\nMX: 2\r\nST: ssdp:all\r\n\r\n");
}

TEST(MdnsAnswerFilter, Table) {
    const std::string response_head("\0\0\x84\0\0\0\0\x01\0\0\0\0", 12);
    const std::string query_head("\0\0\0\0\0\x01\0\0\0\0\0\0", 12);
    struct Case {
        const char* label;
        std::string bytes;
        std::uint16_t port;
        bool counts;
    } cases[] = {
        {"manufacturer", response_head + "\x14manufacturer=Samsung", 5353, true},
        {"upper case", response_head + "MANUFACTURER=SAMSUNG", 5353, true},
        {"msf service", response_head + "x._samsungmsf._tcp.local", 5353, true},
        {"smart tv", response_head + "Samsung SmartTV", 5353, true},
        {"samsung with airplay", response_head + "Samsung Frame._airplay._tcp", 5353, true},
        {"samsung alone", response_head + "Samsung Frame", 5353, false},
        {"airplay alone", response_head + "Living room._airplay._tcp", 5353, false},
        {"invalid UTF-8 around", response_head + "\xff\xfe manufacturer=samsung \xc3", 5353, true},
        {"other source port", response_head + "manufacturer=samsung", 5354, false},
        {"a query", query_head + "manufacturer=samsung", 5353, false},
        {"eleven bytes", std::string("\0\0\x84manufactu", 11), 5353, false},
    };
    // A packet counts only if it comes from the expected source port, carries a response head
    // rather than a query head, and holds a Samsung mark anywhere in its bytes in any letter case.
    // The mark is manufacturer=samsung, the _samsungmsf service, Samsung SmartTV, or Samsung
    // together with _airplay; either of the last two words alone is not enough. Invalid UTF-8
    // around the mark does no harm, and eleven bytes never count.
    for (const auto& c : cases) EXPECT_EQ(is_samsung_mdns_answer(c.bytes, c.port, 5353), c.counts) << c.label;
}

TEST(SubnetScanNetworks, Table) {
    struct Case {
        std::optional<Ipv4Address> saved, local;
        std::vector<Network24> networks;
    } cases[] = {
        {ip("192.168.1.60"), ip("192.168.1.7"), {{192, 168, 1}}},
        {ip("192.168.2.60"), ip("10.0.0.7"), {{10, 0, 0}, {192, 168, 2}}},
        {ip("172.20.3.4"), std::nullopt, {{172, 20, 3}}},
        {std::nullopt, ip("172.31.0.9"), {{172, 31, 0}}},
        {ip("127.0.0.1"), ip("8.8.4.4"), {}},
        {std::nullopt, std::nullopt, {}},
    };
    for (const auto& c : cases) {
        // Each private address, saved or local, adds its /24; a shared /24 appears once, and
        // loopback or public addresses add none.
        auto networks = scan_networks(c.saved, c.local);
        EXPECT_EQ(std::vector<Network24>(networks.begin(), networks.end()), c.networks);
    }
    auto hosts = scan_hosts({{10, 0, 0}, {192, 168, 2}});
    // Every network gives hosts .1 to .254, one network after another, so two networks give 508
    // and index 254 starts the second.
    ASSERT_EQ(hosts.size(), 508u);
    EXPECT_EQ(hosts.front(), ip("10.0.0.1"));
    EXPECT_EQ(hosts[253], ip("10.0.0.254"));
    EXPECT_EQ(hosts[254], ip("192.168.2.1"));
}

TEST(OrderCandidates, SavedAddressChangesPlacesWithTheFirst) {
    auto text = [](const std::vector<Ipv4Address>& list) {
        std::vector<std::string> out;
        for (const auto& a : list) out.push_back(a.text());
        return out;
    };
    EXPECT_EQ(text(order_candidates({ip("192.168.1.30"), ip("192.168.1.20"), ip("192.168.1.60")}, ip("192.168.1.60"))),
              (std::vector<std::string>{"192.168.1.60", "192.168.1.30", "192.168.1.20"}));
    CandidateSet found = {ip("192.168.1.30"), ip("192.168.1.20"), ip("192.168.1.60"), ip("10.0.0.5")};
    EXPECT_EQ(text(order_candidates(found, ip("192.168.1.60"))),
              (std::vector<std::string>{"192.168.1.60", "192.168.1.20", "192.168.1.30", "10.0.0.5"}));
    EXPECT_EQ(text(order_candidates(found, std::nullopt)),
              (std::vector<std::string>{"10.0.0.5", "192.168.1.20", "192.168.1.30", "192.168.1.60"}));
    // Numeric order, not text order: 9 before 10.
    EXPECT_EQ(text(order_candidates({ip("10.0.0.10"), ip("10.0.0.9")}, std::nullopt)),
              (std::vector<std::string>{"10.0.0.9", "10.0.0.10"}));
}

// Tests shorten every window; the defaults must stay the real network's.
TEST(DiscoveryDefaults, AreTheTelevisionNetworksValues) {
    using std::chrono::milliseconds;
    // The mDNS bursts start at 0, 1, 3, 5 and 7 seconds, all inside the 9-second listen window,
    // and subnet scanning stays off until scan_hosts is given.
    DiscoveryOptions o;
    ASSERT_EQ(o.targets.mdns_destinations.size(), 1u);
    EXPECT_EQ(o.targets.mdns_destinations[0].address.text(), "224.0.0.251");
    EXPECT_EQ(o.targets.mdns_destinations[0].port, 5353);
    EXPECT_EQ(o.targets.mdns_answer_port, 5353);
    ASSERT_TRUE(o.targets.mdns_listener);
    EXPECT_EQ(o.targets.mdns_listener->port, 5353);
    EXPECT_EQ(o.targets.mdns_group.text(), "224.0.0.251");
    ASSERT_EQ(o.targets.ssdp_destinations.size(), 1u);
    EXPECT_EQ(o.targets.ssdp_destinations[0].address.text(), "239.255.255.250");
    EXPECT_EQ(o.targets.ssdp_destinations[0].port, 1900);
    EXPECT_EQ(o.targets.rest_port, 8001);
    EXPECT_FALSE(o.targets.scan_hosts);
    EXPECT_EQ(o.targets.scan_workers, 32u);
    EXPECT_EQ(o.timeouts.mdns_listen, milliseconds(9000));
    EXPECT_EQ(o.timeouts.mdns_bursts,
              (std::vector<milliseconds>{milliseconds(0), milliseconds(1000), milliseconds(3000), milliseconds(5000),
                                         milliseconds(7000)}));
    EXPECT_EQ(o.timeouts.mdns_receive, milliseconds(100));
    EXPECT_EQ(o.timeouts.ssdp_listen, milliseconds(5000));
    EXPECT_EQ(o.timeouts.ssdp_receive, milliseconds(250));
    EXPECT_EQ(o.timeouts.scan_probe.connect, milliseconds(650));
    EXPECT_EQ(o.timeouts.scan_probe.io, milliseconds(650));
    EXPECT_EQ(o.timeouts.candidate_probe.connect, milliseconds(1500));
    EXPECT_EQ(o.timeouts.candidate_probe.io, milliseconds(1500));
    // kDeviceSummaryProbeTimeouts stands apart from the options and allows more time than either
    // discovery probe.
    EXPECT_EQ(kDeviceSummaryProbeTimeouts.connect, milliseconds(4000));
    EXPECT_EQ(kDeviceSummaryProbeTimeouts.io, milliseconds(5000));
}

}  // namespace
}  // namespace easelry::tv
