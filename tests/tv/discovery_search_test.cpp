#include <memory>
#include <stdexcept>

#include <gtest/gtest.h>

#include "data/log.h"
#include "discovery_test_support.h"
#include "fake_tv/fake_tv.h"
#include "support/temp_dir.h"
#include "tv/discovery/discover_tvs.h"
#include "tv/discovery/mdns_search.h"
#include "tv/discovery/ssdp_search.h"
#include "tv/discovery/subnet_scan.h"

namespace easelry::tv {
namespace {

using fake_tv::FakeTv;
using fake_tv::FakeTvOptions;
using testing::ip;
using testing::loopback_discovery;

// Discovery tests use 127.0.2.N, one set of addresses per test. The televisions of a
// test share one REST, one mDNS and one SSDP port, picked by the system for the first
// of them (discovery sends to one port on every host): fixed ports on fixed addresses
// would collide with the same test running at once in another build on this machine.
class Televisions {
public:
    FakeTv& start(const char* address, std::initializer_list<std::string_view> faults = {},
                  std::string name = "[TV] Samsung Frame (55)") {
        FakeTvOptions options;
        options.address = address;
        options.identity.name = std::move(name);
        options.rest_port = rest_port_;
        options.art_port = 0;
        options.mdns_port = mdns_port_;
        options.ssdp_port = ssdp_port_;
        for (auto f : faults) options.faults.emplace_back(f);
        auto& tv = *tvs_.emplace_back(std::make_unique<FakeTv>(options));
        auto started = tv.start();
        EXPECT_TRUE(started) << (started ? "" : started.error().text);
        if (started && tvs_.size() == 1) {
            rest_port_ = tv.rest_port();
            mdns_port_ = tv.mdns_port();
            ssdp_port_ = tv.ssdp_port();
        }
        return tv;
    }

    // loopback_discovery with the televisions' ports.
    DiscoveryOptions discovery(std::initializer_list<const char*> searched,
                               std::initializer_list<const char*> scan = {}) const {
        DiscoveryOptions o = loopback_discovery(searched, scan);
        for (auto& d : o.targets.mdns_destinations) d.port = mdns_port_;
        for (auto& d : o.targets.ssdp_destinations) d.port = ssdp_port_;
        o.targets.mdns_answer_port = mdns_port_;
        o.targets.rest_port = rest_port_;
        return o;
    }

private:
    std::uint16_t rest_port_ = 0;
    std::uint16_t mdns_port_ = 0;
    std::uint16_t ssdp_port_ = 0;
    std::vector<std::unique_ptr<FakeTv>> tvs_;
};

// Tests that read the log start it in a folder of their own and end it, so the next
// test in the process writes to its own.
class DiscoveryLogTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(log::init_log(dir / "easelry.log")); }
    void TearDown() override { log::reset_for_tests(); }
    std::string log_text() const { return easelry::testing::read_file(dir / "easelry.log"); }

    easelry::testing::TempDir dir;
};

std::vector<std::string> texts(const std::vector<Ipv4Address>& list) {
    std::vector<std::string> out;
    for (const auto& a : list) out.push_back(a.text());
    return out;
}

TEST(MdnsDiscover, FindsTheTelevisionsThatAnswerAndSendsBurstsInOrder) {
    Televisions tvs;
    auto& a = tvs.start("127.0.2.1");
    tvs.start("127.0.2.2");
    tvs.start("127.0.2.3", {"mdns-silent"});
    auto options = tvs.discovery({"127.0.2.1", "127.0.2.2", "127.0.2.3", "127.0.2.4"});
    ASSERT_TRUE(testing::only_loopback(options));

    auto found = mdns_discover(options);
    ASSERT_TRUE(found) << found.error().text;
    EXPECT_EQ(*found, (CandidateSet{ip("127.0.2.1"), ip("127.0.2.2")}));

    // Two bursts of four queries, each with the unicast-response bit.
    auto queries = a.mdns_queries();
    ASSERT_EQ(queries.size(), 8u);
    for (std::size_t i = 0; i < queries.size(); ++i) {
        static const char* names[] = {"_airplay._tcp.local", "_airplay._tcp.local", "_samsungmsf._tcp.local",
                                      "_samsungmsf._tcp.local"};
        auto type = i % 2 == 0 ? kDnsTypePtr : kDnsTypeAny;
        EXPECT_EQ(queries[i], mdns_query_message(names[i % 4], type, true)) << i;
    }
}

TEST(SsdpSearch, FindsTheTelevisionsThatAnswer) {
    Televisions tvs;
    auto& a = tvs.start("127.0.2.11");
    tvs.start("127.0.2.12", {"ssdp-silent"});
    auto options = tvs.discovery({"127.0.2.11", "127.0.2.12", "127.0.2.13"});

    auto found = ssdp_search(options);
    ASSERT_TRUE(found) << found.error().text;
    EXPECT_EQ(*found, CandidateSet{ip("127.0.2.11")});
    EXPECT_EQ(a.ssdp_requests(),
              (std::vector<std::string>{ssdp_request("ssdp:all"),
                                        ssdp_request("urn:samsung.com:device:RemoteControlReceiver:1"),
                                        ssdp_request("urn:dial-multiscreen-org:service:dial:1")}));
}

TEST(SubnetRestScan, KeepsOnlyHostsThatNameSamsung) {
    Televisions tvs;
    auto& samsung = tvs.start("127.0.2.21");
    tvs.start("127.0.2.22", {"rest-not-samsung"}, "Media box");
    tvs.start("127.0.2.23", {"rest-not-found"});
    auto options = tvs.discovery({}, {"127.0.2.21", "127.0.2.22", "127.0.2.23", "127.0.2.24"});
    options.targets.scan_workers = 2;
    EXPECT_EQ(subnet_rest_scan(std::nullopt, options), CandidateSet{ip("127.0.2.21")});

    // Without private networks the scan probes nothing at all.
    options.targets.scan_hosts.reset();
    EXPECT_TRUE(subnet_rest_scan(ip("127.0.2.21"), options).empty());
    EXPECT_EQ(samsung.rest_requests(), 1);
}

using DiscoverTvs = DiscoveryLogTest;

TEST_F(DiscoverTvs, FindsTwoTelevisionsAndPutsTheSavedOneFirst) {
    Televisions televisions;
    televisions.start("127.0.2.31");
    auto& b = televisions.start("127.0.2.32", {"mdns-silent"}, "[TV] Samsung Bedroom");
    // .33 is no television: found by nothing, probed by the scan only.
    auto options = televisions.discovery({"127.0.2.31", "127.0.2.32", "127.0.2.33"}, {"127.0.2.31", "127.0.2.33"});
    ASSERT_TRUE(testing::only_loopback(options));

    auto candidates = discover_tvs("127.0.2.32", options);
    EXPECT_EQ(texts(candidates), (std::vector<std::string>{"127.0.2.32", "127.0.2.31"}));

    auto tvs = probe_candidates(candidates, "127.0.2.32", options);
    ASSERT_EQ(tvs.size(), 2u);
    EXPECT_EQ(tvs[0], (DiscoveredTv{"127.0.2.32", "[TV] Samsung Bedroom", b.identity().model_name, "on", true, true,
                                    FrameTvSupport::Yes}));
    EXPECT_EQ(tvs[1].address, "127.0.2.31");
    EXPECT_FALSE(tvs[1].is_saved);
    EXPECT_TRUE(tvs[1].reachable);

    // Counts are per search: .31 answered all three, .32 only SSDP.
    const std::string log_text = this->log_text();
    EXPECT_NE(log_text.find("[INFO] mDNS discovery found 1 candidate(s)"), std::string::npos) << log_text;
    EXPECT_NE(log_text.find("[INFO] SSDP discovery found 2 candidate(s)"), std::string::npos) << log_text;
    EXPECT_NE(log_text.find("[INFO] Local subnet REST scan found 1 Samsung TV(s)"), std::string::npos) << log_text;
}

TEST_F(DiscoverTvs, NoAnswers) {
    auto options = loopback_discovery({"127.0.2.41"});
    // No valid saved address: nothing at all, and the user is told so.
    for (const char* saved : {"", "127.0.2.41 ", "127.0.2.041"}) {
        EXPECT_TRUE(discover_tvs(saved, options).empty()) << saved;
    }
    auto none = discover_and_probe("", options);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().text, "No Samsung TVs answered mDNS. Enter the IP manually");

    // A valid saved address is always a candidate, listed even when it does not answer.
    auto saved_only = discover_and_probe("127.0.2.42", options);
    ASSERT_TRUE(saved_only);
    EXPECT_EQ(*saved_only,
              (std::vector<DiscoveredTv>{{"127.0.2.42", "", "", "", true, false, FrameTvSupport::NotReported}}));
}

TEST_F(DiscoverTvs, ASearchThatFailsContributesNothing) {
    Televisions tvs;
    tvs.start("127.0.2.61");
    auto options = tvs.discovery({});
    // Port 0 cannot be sent to: both UDP searches fail at their first send.
    options.targets.mdns_destinations = {{ip("127.0.2.61"), 0}};
    options.targets.ssdp_destinations = {{ip("127.0.2.61"), 0}};
    // The scan's thread ends abnormally.
    options.targets.scan_hosts.reset();
    options.targets.find_local_address = [](const std::optional<Ipv4Address>&) -> std::optional<Ipv4Address> {
        throw std::runtime_error("no route");
    };

    EXPECT_EQ(texts(discover_tvs("127.0.2.61", options)), std::vector<std::string>{"127.0.2.61"});
    const std::string log_text = this->log_text();
    EXPECT_NE(log_text.find("[ERROR] mDNS discovery was unavailable: mDNS query to 127.0.2.61:0: "), std::string::npos)
        << log_text;
    EXPECT_NE(log_text.find("[ERROR] SSDP discovery was unavailable: M-SEARCH to 127.0.2.61:0: "), std::string::npos)
        << log_text;
    EXPECT_NE(log_text.find("[ERROR] Local subnet discovery worker stopped unexpectedly"), std::string::npos)
        << log_text;
}

TEST(ProbeCandidates, ListsEveryCandidateInOrder) {
    Televisions televisions;
    televisions.start("127.0.2.51");
    televisions.start("127.0.2.52", {"rest-not-samsung"}, "Media box");
    auto options = televisions.discovery({});
    auto tvs = probe_candidates({ip("127.0.2.53"), ip("127.0.2.52"), ip("127.0.2.51")}, "127.0.2.51", options);
    ASSERT_EQ(tvs.size(), 3u);
    EXPECT_EQ(tvs[0].address, "127.0.2.53");
    EXPECT_FALSE(tvs[0].reachable);
    // A device that answers without naming Samsung is listed like any other.
    EXPECT_EQ(tvs[1].name, "Media box");
    EXPECT_TRUE(tvs[1].reachable);
    EXPECT_FALSE(tvs[1].is_saved);
    EXPECT_TRUE(tvs[2].is_saved);
    EXPECT_TRUE(tvs[2].reachable);
}

}  // namespace
}  // namespace easelry::tv
