#include <chrono>
#include <cstdio>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "data/log.h"
#include "fake_tv/fake_tv.h"
#include "support/network_namespace.h"
#include "support/temp_dir.h"
#include "tv/discovery/discover_tvs.h"

// Discovery as the user starts it, with its own targets, ports and windows, inside the
// private network this program runs in (support/network_namespace.h): three
// televisions on the real ports, each found by one search alone.
namespace easelry::tv {

void PrintTo(const DiscoveredTv& tv, std::ostream* os) {
    *os << fmt::format("{{{}, \"{}\", \"{}\", saved {}, reachable {}}}", tv.address, tv.name, tv.model, tv.is_saved,
                       tv.reachable);
}

namespace {

using Clock = std::chrono::steady_clock;

// The sets that answer only mDNS and only SSDP sit on 127.0.0.0/8, which the scan never
// probes (it is no private network); the one that answers nothing but its REST port
// sits in the namespace's private /24, which the scan covers.
constexpr const char* kMdnsTv = "127.0.0.2";
constexpr const char* kSsdpTv = "127.0.0.3";
constexpr const char* kRestTv = "192.168.51.4";

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

class DiscoveryInNamespace : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(log::init_log(dir / "easelry.log")); }
    void TearDown() override { log::reset_for_tests(); }

    // `mdns_faults` for the set that answers mDNS.
    void start_televisions(std::vector<std::string> mdns_faults = {}) {
        mdns_faults.push_back("ssdp-silent");
        start(kMdnsTv, "[TV] Living Room", "QE55LS03BAUXXU", std::move(mdns_faults));
        start(kSsdpTv, "[TV] Bedroom", "QE43LS03BAUXXU", {"mdns-silent"});
        start(kRestTv, "[TV] Studio", "QE65LS03BAUXXU", {}, false);
    }

    // Discovery with every default, as the worker runs it; says how long each step took.
    std::vector<DiscoveredTv> discover(std::string_view saved) {
        const auto started = Clock::now();
        auto candidates = discover_tvs(saved);
        const auto searched = Clock::now();
        auto tvs = probe_candidates(candidates, saved);
        const auto probed = Clock::now();
        report(fmt::format("searches {:.2f} s, candidate probes {:.2f} s, whole discovery {:.2f} s",
                           seconds(searched - started), seconds(probed - searched), seconds(probed - started)));
        return tvs;
    }

    void report(const std::string& timing) {
        RecordProperty("timing", timing);
        std::printf("In the namespace: %s (mDNS listens 9 s, SSDP 5 s)\n", timing.c_str());
    }

    // Each search found this many, and none failed.
    void expect_found_by_each_search(int count) {
        const std::string log = easelry::testing::read_file(dir / "easelry.log");
        for (const char* line :
             {"[INFO] mDNS discovery found {} candidate(s)", "[INFO] SSDP discovery found {} candidate(s)",
              "[INFO] Local subnet REST scan found {} Samsung TV(s)"})
            EXPECT_NE(log.find(fmt::format(fmt::runtime(line), count)), std::string::npos) << line << "\n" << log;
        EXPECT_EQ(log.find("[ERROR]"), std::string::npos) << log;
    }

    std::vector<std::unique_ptr<fake_tv::FakeTv>> televisions;
    easelry::testing::TempDir dir;

private:
    void start(const char* address, std::string name, std::string model, std::vector<std::string> faults,
               bool discovery = true) {
        fake_tv::FakeTvOptions o;
        o.address = address;
        o.identity.name = std::move(name);
        o.identity.model_name = std::move(model);
        o.faults = std::move(faults);
        o.serve_discovery = o.join_groups = discovery;
        auto& tv = *televisions.emplace_back(std::make_unique<fake_tv::FakeTv>(std::move(o)));
        auto started = tv.start();
        ASSERT_TRUE(started) << started.error().text;
    }
};

DiscoveredTv listed(const fake_tv::FakeTv& tv, bool saved = false) {
    return {tv.address(), tv.identity().name, tv.identity().model_name, "on", saved, true, FrameTvSupport::Yes};
}

TEST_F(DiscoveryInNamespace, EachSearchFindsItsTelevision) {
    start_televisions();
    // No saved address: the local address comes from the default route.
    const auto tvs = discover("");
    EXPECT_EQ(tvs,
              (std::vector<DiscoveredTv>{listed(*televisions[0]), listed(*televisions[1]), listed(*televisions[2])}));
    expect_found_by_each_search(1);
}

TEST_F(DiscoveryInNamespace, TheSavedTelevisionComesFirstAndTheGroupIsHeard) {
    // The mDNS answers come only on the group, so only the shared listener hears them.
    start_televisions({"mdns-group-answers"});
    const auto tvs = discover(kRestTv);
    EXPECT_EQ(tvs, (std::vector<DiscoveredTv>{listed(*televisions[2], true), listed(*televisions[1]),
                                              listed(*televisions[0])}));
    expect_found_by_each_search(1);
}

TEST_F(DiscoveryInNamespace, NothingAnswers) {
    const auto started = Clock::now();
    auto found = discover_and_probe("");
    report(fmt::format("nothing found after {:.2f} s", seconds(Clock::now() - started)));
    ASSERT_FALSE(found);
    EXPECT_EQ(found.error().text, "No Samsung TVs answered mDNS. Enter the IP manually");
    expect_found_by_each_search(0);
}

}  // namespace
}  // namespace easelry::tv
