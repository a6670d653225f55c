#include <QTest>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/window_fixture.h"
#include "fake_tv/art_server.h"
#include "fake_tv/fake_tv.h"
#include "support/network_namespace.h"

// "Find TV" through the whole window with every target, port and time-out of the
// program's own, inside the private network this program runs in
// (support/network_namespace.h): three televisions, each found by one search alone.
namespace easelry::testing {
namespace {

// Discovery listens for 9 s; a loaded machine may take much longer, never a cause to fail.
constexpr int kDiscoveryWait = 60000;

class FindTvInNamespace : public WindowTest {
protected:
    FindTvInNamespace() {
        start("127.0.0.2", "[TV] Living Room", {"ssdp-silent"});
        start("127.0.0.3", "[TV] Bedroom", {"mdns-silent"});
        // Found by the scan of the namespace's private /24 alone; the one this test pairs with.
        art = fake_tv::art_server_of(start("192.168.51.4", "[TV] Studio", {}, false));
    }

    // `discovery` false: a set that answers on its REST port and its Art channel only.
    fake_tv::FakeTv& start(const char* address, std::string name, std::vector<std::string> faults,
                           bool discovery = true) {
        fake_tv::FakeTvOptions o;
        o.address = address;
        o.identity.name = std::move(name);
        o.faults = std::move(faults);
        o.serve_discovery = o.join_groups = discovery;
        auto& tv = *televisions.emplace_back(std::make_unique<fake_tv::FakeTv>(std::move(o)));
        if (!discovery) tv.add_service(std::make_unique<fake_tv::ArtService>());
        if (auto started = tv.start(); !started) throw std::runtime_error(started.error().text);
        return tv;
    }

    std::vector<std::unique_ptr<fake_tv::FakeTv>> televisions;
    fake_tv::ArtServer* art = nullptr;
};

TEST_F(FindTvInNamespace, ListsTheThreeAndConnectPairsWithTheChosenOne) {
    QTRY_COMPARE_WITH_TIMEOUT(facade().statusText(), QString("Collections are up to date"), kWait * 4);
    QTRY_VERIFY_WITH_TIMEOUT(!facade().busy(), kWait * 4);

    click("Find TV");
    QTRY_COMPARE_WITH_TIMEOUT(facade().statusText(), QString("Found 3 Samsung TVs. Choose one to connect."),
                              kDiscoveryWait);
    std::vector<std::pair<QString, QString>> rows;
    for (const auto& row : facade().discoveredTvs()->rows()) rows.emplace_back(row.name, row.address);
    EXPECT_EQ(rows, (std::vector<std::pair<QString, QString>>{{"[TV] Living Room", "127.0.0.2"},
                                                              {"[TV] Bedroom", "127.0.0.3"},
                                                              {"[TV] Studio", "192.168.51.4"}}));
    EXPECT_TRUE(art->handshakes().empty()) << "a search never connects";

    const QString row_button = QStringLiteral("Connect to [TV] Studio, 192.168.51.4");
    QTRY_VERIFY_WITH_TIMEOUT(!facade().busy(), kWait * 4);
    QTRY_VERIFY_WITH_TIMEOUT(find(row_button) && find(row_button)->isEnabled(), kWait);
    click(row_button);
    EXPECT_EQ(facade().tvAddress(), QString("192.168.51.4"));
    QTRY_VERIFY_WITH_TIMEOUT(facade().tvConnected(), kWait * 4);
    QTRY_VERIFY_WITH_TIMEOUT(!facade().busy(), kWait * 4);
    EXPECT_EQ(facade().statusText(), "Connected to the Art Mode API");
    EXPECT_EQ(facade().tvDeviceName(), "[TV] Studio");
    // It paired: the set handed out a token.
    EXPECT_FALSE(art->handshakes().empty());
    EXPECT_FALSE(art->granted_token().empty());
}

}  // namespace
}  // namespace easelry::testing
