/*
 * Tests the TV page through the real window, shell and worker, against a fake television that each
 * test starts on its own loopback address with an Art service attached. The fixture starts the
 * fake in its constructor. options() then points the shell's discovery, REST and Art settings at
 * the ports the fake reports. SetUp can write a saved TV address into the settings before the
 * window starts. Helpers wait for start-up and for jobs to end, scroll and click controls, read
 * InfoRow values and the banner tone, and filter the Art requests the fake recorded. Subclasses
 * change only the saved address and whether a search reaches the fake.
 */
#include <QFont>
#include <QFontMetricsF>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "app/window_fixture.h"
#include "data/settings.h"
#include "fake_tv/art_server.h"
#include "fake_tv/fake_tv.h"
#include "main/window/page_status.h"
#include "main/window/theme.h"
#include "tv/discovery_test_support.h"
#include "worker/tv_fixture.h"

namespace easelry::testing {
namespace {

using nlohmann::json;

// The TV page through the real window, shell and worker, against a whole fake
// television (REST, discovery and the Art channel) on a loopback address of its own.
class TvPageAppTest : public WindowTest {
protected:
    // tv is built from fake_options() in the initializer list, and the Art service is added before
    // start() so the started fake serves it. A failed start throws, so the test fails before SetUp
    // runs. art can only be looked up once the fake has started.
    TvPageAppTest() : tv(fake_options()) {
        tv.add_service(std::make_unique<fake_tv::ArtService>());
        auto started = tv.start();
        if (!started) throw std::runtime_error(started.error().text);
        art = fake_tv::art_server_of(tv);
    }

    // Every port is 0. options() does not assume fixed ports; it reads back the ones the fake
    // reports through tv.rest_port(), tv.mdns_port(), tv.ssdp_port() and art->port().
    fake_tv::FakeTvOptions fake_options() {
        fake_tv::FakeTvOptions o;
        o.address = worker::testing::test_loopback_address();
        o.rest_port = 0;
        o.art_port = 0;
        o.mdns_port = 0;
        o.ssdp_port = 0;
        return o;
    }

    // Depends on tv having started in the constructor, because it reads the ports the fake bound.
    // The discovery settings are replaced by a loopback configuration with no targets. Only when
    // answering is true are the mDNS and SSDP destinations aimed at the fake, so with answering
    // false a search has nowhere to send. Both discovery and the Art settings get the fake's REST
    // port.
    shell::ShellOptions options() override {
        shell::ShellOptions o = WindowTest::options();
        const char* address = tv.address().c_str();
        o.worker.discovery = tv::testing::loopback_discovery({});
        if (answering) {
            o.worker.discovery.targets.mdns_destinations = {{tv::testing::ip(address), tv.mdns_port()}};
            o.worker.discovery.targets.ssdp_destinations = {{tv::testing::ip(address), tv.ssdp_port()}};
        }
        o.worker.discovery.targets.rest_port = tv.rest_port();
        o.worker.art.port = art->port();
        o.worker.art.rest_port = tv.rest_port();
        o.worker.art.timeouts = short_art_timeouts();
        return o;
    }

    // The settings must be written before WindowTest::SetUp so that start-up finds tv_ip and
    // connects to it. With saved_address empty, nothing is written and start-up has no television
    // to connect to.
    void SetUp() override {
        if (!saved_address.empty()) {
            data::Settings settings = data::default_settings();
            settings.tv_ip = saved_address;
            save_settings_before_start(settings);
        }
        WindowTest::SetUp();
    }

    // Waits for start-up's own commands (a saved television's connection, then the
    // library scan) to end.
    void settle_start() {
        // The text alone does not show the job has ended, so idle() also waits for busy to clear.
        // Both waits allow four times kWait because start-up may run a connection before the scan.
        QTRY_COMPARE_WITH_TIMEOUT(facade().statusText(), QString("Collections are up to date"), kWait * 4);
        idle();
    }
    // Waits for the running job to end.
    void idle() { QTRY_VERIFY_WITH_TIMEOUT(!facade().busy(), kWait * 4); }

    // Treated as a Flickable by the helpers below, which read and set its contentY, contentHeight
    // and height.
    QQuickItem* page() { return window().property("page").value<QQuickItem*>(); }

    // Scrolls the page until the control is in view, then clicks it.
    void click_on_page(const QString& name) {
        QQuickItem* item = find(name);
        ASSERT_NE(item, nullptr) << name.toStdString();
        QQuickItem* flick = page();
        // top is the control's y in the page's visible frame: a negative value is above the view,
        // and a value past the page's height is below it.
        const qreal top = item->mapToItem(flick, QPointF(0, 0)).y();
        const qreal content_y = flick->property("contentY").toReal();
        // Kept within the page's bounds: past them the page would spring back and,
        // still moving, take the click for itself.
        const qreal last = std::max<qreal>(0, flick->property("contentHeight").toReal() - flick->height());
        if (top < 0 || top + item->height() > flick->height())
            flick->setProperty("contentY", std::clamp<qreal>(content_y + top - flick->height() / 2, 0, last));
        click(name);
    }

    // The value an InfoRow of the page shows.
    QString row_value(const QString& label) {
        // Searches every descendant of the page and takes the first whose label matches and that
        // has a value property, so a plain label item with the same text is skipped. With no match
        // it records a non-fatal failure and returns an empty string.
        const auto rows = page()->findChildren<QQuickItem*>();
        for (QQuickItem* row : rows)
            if (row->property("label").toString() == label && row->property("value").isValid())
                return row->property("value").toString();
        ADD_FAILURE() << "no row " << label.toStdString();
        return {};
    }

    // The tone the status banner shows.
    int banner_tone() {
        // The first descendant that has a tone property is taken as the banner. With none, it
        // records a failure and returns -1.
        for (QQuickItem* item : page()->findChildren<QQuickItem*>())
            if (item->property("tone").isValid()) return item->property("tone").toInt();
        ADD_FAILURE() << "no status banner";
        return -1;
    }

    // Looks the item up by its objectName and returns null when the page has no such child.
    QQuickItem* named(const char* object_name) { return page()->findChild<QQuickItem*>(object_name); }

    // Keeps the Art requests the fake recorded, in the order they arrived, whose "request" field
    // equals name. An entry without that field reads as "" and so never matches. The tests index
    // [0] and [1] relying on this order.
    std::vector<json> requests(const std::string& name) {
        std::vector<json> out;
        for (const auto& r : art->requests())
            if (r.value("request", "") == name) out.push_back(r);
        return out;
    }

    // Discovery asks the fake; false: nothing answers a search.
    bool answering = true;
    // The television address saved before start-up; start-up connects to it.
    std::string saved_address;
    // Declared after answering and saved_address, so it is constructed before the subclass
    // constructors set those two fields.
    fake_tv::FakeTv tv;
    // Points at the Art server held by tv, and stays null until the constructor body has started
    // the fake.
    fake_tv::ArtServer* art = nullptr;
};

// With no saved address, start-up only scans the library, so every row still shows its
// placeholder. Connect is offered instead of Reconnect, and the list of found televisions is
// hidden.
TEST_F(TvPageAppTest, AFreshPageShowsTheWindowsDefaults) {
    settle_start();
    EXPECT_EQ(row_value("Reachable"), "Not checked");
    EXPECT_EQ(row_value("Authentication"), "Not connected");
    EXPECT_EQ(row_value("Device name"), "Unknown");
    EXPECT_EQ(row_value("Model"), "Unknown");
    EXPECT_EQ(row_value("Art API"), "Not checked  |  Version Unknown");
    EXPECT_EQ(row_value("Art Mode"), "Unknown");
    EXPECT_EQ(row_value("Last error"), "None");
    EXPECT_EQ(row_value("TV response"), "Not queried");
    ASSERT_NE(find("Connect"), nullptr);
    EXPECT_EQ(find("Reconnect"), nullptr);
    EXPECT_FALSE(named("discoveredTvs")->isVisible());
}

TEST_F(TvPageAppTest, ButtonsAndInputsSitWhereTheLayoutPutsThem) {
    settle_start();
    // The expected widths are measured with the theme's sans font at 13 px, Medium weight.
    QFont label_font(shell::Theme::instance()->property("fontSans").toString());
    label_font.setPixelSize(13);
    label_font.setWeight(QFont::Medium);
    const QFontMetricsF metrics(label_font);
    for (const char* label : {"Find TV", "Connect", "Enter Art Mode", "Exit Art Mode", "Read supported settings"}) {
        QQuickItem* button = find(label);
        ASSERT_NE(button, nullptr) << label;
        EXPECT_EQ(button->height(), 32) << label;
        // A text button is its label's advance, rounded up, plus 48. Example: an advance of 52.3
        // gives 53 + 48 = 101.
        EXPECT_EQ(button->width(), std::ceil(metrics.horizontalAdvance(label)) + 48) << label;
    }
    for (const char* hint : {"Apply the brightness value", "Apply the motion sensitivity", "Apply the sleep timer"}) {
        QQuickItem* button = find(hint);
        ASSERT_NE(button, nullptr) << hint;
        EXPECT_EQ(button->width(), 32) << hint;
        EXPECT_EQ(button->height(), 32) << hint;
    }
    QQuickItem* card = named("controlsCard");
    ASSERT_NE(card, nullptr);
    // All three inputs start at x = 174 inside controlsCard, each with its own width.
    for (auto [name, width] : {std::pair{"Brightness", 64}, {"Motion sensitivity", 70}, {"Sleep after", 90}}) {
        QQuickItem* input = find(name);
        ASSERT_NE(input, nullptr) << name;
        EXPECT_EQ(input->mapToItem(card, QPointF(0, 0)).x(), 174) << name;
        EXPECT_EQ(input->width(), width) << name;
    }
}

TEST_F(TvPageAppTest, FindTvListsTheTelevisionAndItsConnectPairs) {
    settle_start();
    click("Find TV");
    // Busy and the Working status are already set when click() returns, before the search has
    // answered.
    EXPECT_TRUE(facade().busy());
    EXPECT_EQ(facade().statusText(), "Searching the local network");
    EXPECT_EQ(facade().statusKind(), shell::StatusKind::Working);
    EXPECT_EQ(banner_tone(), shell::StatusKind::Working);
    ASSERT_NE(find("Working"), nullptr) << "the busy bar";

    QTRY_COMPARE_WITH_TIMEOUT(facade().statusText(), QString("Found 1 Samsung TV. Choose one to connect."), kWait * 4);
    EXPECT_EQ(facade().discoveredTvs()->count(), 1);
    // Each found television gets a button named "Connect to <name>, <address>", built from the
    // fake's identity.
    const QString row_button =
        QStringLiteral("Connect to %1, %2")
            .arg(QString::fromStdString(tv.identity().name), QString::fromStdString(tv.address()));
    QTRY_VERIFY_WITH_TIMEOUT(find(row_button) != nullptr, kWait);
    // The row's Connect stays disabled until the search has finished.
    QTRY_VERIFY_WITH_TIMEOUT(!facade().busy(), kWait * 4);
    QTRY_VERIFY_WITH_TIMEOUT(find(row_button)->isEnabled(), kWait);
    // Listing alone must not open the Art channel: the fake has seen no handshake yet.
    EXPECT_TRUE(art->handshakes().empty()) << "a search never connects";

    click(row_button);
    // Clicking the row copies its address into the address field straight away, before the
    // connection ends.
    EXPECT_EQ(facade().tvAddress().toStdString(), tv.address());
    QTRY_VERIFY_WITH_TIMEOUT(facade().tvConnected(), kWait * 4);
    QTRY_VERIFY_WITH_TIMEOUT(!facade().busy(), kWait * 4);
    EXPECT_EQ(row_value("Device name").toStdString(), tv.identity().name);
    EXPECT_EQ(row_value("Model").toStdString(), tv.identity().model_name);
    EXPECT_EQ(row_value("Reachable"), "Yes, Art WebSocket connected");
    EXPECT_EQ(facade().statusText(), "Connected to the Art Mode API");
    EXPECT_EQ(banner_tone(), shell::StatusKind::Done);
    QTRY_VERIFY_WITH_TIMEOUT(find("Reconnect") != nullptr, kWait);
    EXPECT_FALSE(named("discoveredTvs")->isVisible()) << "connecting empties the list";

    // The fake paired: it handed out a token, and the program keeps it.
    ASSERT_FALSE(art->handshakes().empty());
    EXPECT_FALSE(art->granted_token().empty());
    // The settings file written under the test's data folder holds the token that the fake
    // granted.
    EXPECT_EQ(data::load_settings(data::DataPaths::under(data_folder().path()))->token, art->granted_token());
}

TEST_F(TvPageAppTest, ATypedAddressConnectsOnEnter) {
    settle_start();
    QQuickItem* field = find("TV address");
    ASSERT_NE(field, nullptr);
    field->forceActiveFocus();
    // Spaces are typed around the address, and the field keeps them as typed. The connection still
    // succeeds, so the connect path accepts the padded text.
    for (char c : " " + tv.address() + " ") QTest::keyClick(static_cast<QWindow*>(&window()), c);
    EXPECT_EQ(facade().tvAddress().toStdString(), " " + tv.address() + " ");
    QTest::keyClick(static_cast<QWindow*>(&window()), Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(facade().tvConnected(), kWait * 4);
    idle();
    EXPECT_EQ(facade().statusText(), "Connected to the Art Mode API");
    EXPECT_FALSE(art->handshakes().empty());
    EXPECT_TRUE(field->isEnabled());
}

class SavedTvTest : public TvPageAppTest {
protected:
    // The fake's own address is saved, so start-up connects to a television that answers.
    SavedTvTest() { saved_address = tv.address(); }
};

TEST_F(SavedTvTest, ArtModeAndSettingsReachTheTelevision) {
    // Start-up connects to the saved television.
    settle_start();
    ASSERT_TRUE(facade().tvConnected());
    QQuickItem* illustration = named("illustration");
    ASSERT_NE(illustration, nullptr);
    EXPECT_TRUE(illustration->property("connected").toBool());

    // Each switch waits for idle() before the next click so that the two requests go out as
    // separate jobs, in order.
    click_on_page("Exit Art Mode");
    QTRY_COMPARE_WITH_TIMEOUT(facade().artModeState(), QString("off"), kWait * 4);
    EXPECT_FALSE(illustration->property("artMode").toBool());
    idle();
    click_on_page("Enter Art Mode");
    QTRY_COMPARE_WITH_TIMEOUT(facade().artModeState(), QString("on"), kWait * 4);
    EXPECT_TRUE(illustration->property("artMode").toBool());
    auto switched = requests("set_artmode_status");
    ASSERT_EQ(switched.size(), 2u);
    EXPECT_EQ(switched[0].value("value", ""), "off");
    EXPECT_EQ(switched[1].value("value", ""), "on");
    idle();

    // "Off" -> "5" -> "15" -> "30" with the keyboard, then apply.
    QQuickItem* sleep = find("Sleep after");
    ASSERT_NE(sleep, nullptr);
    sleep->forceActiveFocus();
    // Three Down presses move the choice from "Off" to "30". The timer goes to the television as
    // set_motion_timer with the string "30".
    for (int i = 0; i < 3; ++i) QTest::keyClick(static_cast<QWindow*>(&window()), Qt::Key_Down);
    EXPECT_EQ(facade().sleepTimer(), "30");
    click_on_page("Apply the sleep timer");
    QTRY_COMPARE_WITH_TIMEOUT(facade().statusText(), QString("Art Mode settings response received"), kWait * 4);
    auto timer = requests("set_motion_timer");
    ASSERT_EQ(timer.size(), 1u);
    EXPECT_EQ(timer[0].value("value", ""), "30");
    idle();

    // A brightness that is no number is refused before anything is sent.
    QQuickItem* brightness = find("Brightness");
    ASSERT_NE(brightness, nullptr);
    brightness->forceActiveFocus();
    // Ctrl+A selects the field's current text, so the typed characters replace it instead of being
    // appended.
    QTest::keyClick(static_cast<QWindow*>(&window()), Qt::Key_A, Qt::ControlModifier);
    for (char c : std::string("abc")) QTest::keyClick(static_cast<QWindow*>(&window()), c);
    EXPECT_EQ(facade().brightness(), "abc");
    click_on_page("Apply the brightness value");
    // Validation is synchronous: status and error are set as the click returns, no job starts and
    // the fake receives nothing.
    EXPECT_EQ(facade().statusText(), "Input required");
    EXPECT_EQ(facade().lastError(), "Brightness must be a whole number from 0 to 10");
    EXPECT_FALSE(facade().busy());
    EXPECT_TRUE(requests("set_brightness").empty());
}

TEST_F(SavedTvTest, BrightnessMotionAndTheSupportedSettingsGoThroughThePage) {
    settle_start();
    ASSERT_TRUE(facade().tvConnected());

    click_on_page("Read supported settings");
    QTRY_COMPARE_WITH_TIMEOUT(facade().statusText(), QString("Art Mode settings response received"), kWait * 4);
    EXPECT_EQ(requests("get_artmode_settings").size(), 1u);
    EXPECT_TRUE(row_value("TV response").contains("motion_sensitivity")) << row_value("TV response").toStdString();
    idle();

    QQuickItem* brightness = find("Brightness");
    ASSERT_NE(brightness, nullptr);
    brightness->forceActiveFocus();
    QTest::keyClick(static_cast<QWindow*>(&window()), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(static_cast<QWindow*>(&window()), '7');
    EXPECT_EQ(facade().brightness(), "7");
    click_on_page("Apply the brightness value");
    QTRY_COMPARE_WITH_TIMEOUT(requests("set_brightness").size(), size_t(1), kWait * 4);
    // Brightness is sent as the JSON number 7, while motion sensitivity below is sent as the
    // string "3".
    EXPECT_EQ(requests("set_brightness")[0].value("value", json()), json(7));
    idle();

    // "2" -> "3" with the keyboard, then apply.
    QQuickItem* motion = find("Motion sensitivity");
    ASSERT_NE(motion, nullptr);
    motion->forceActiveFocus();
    QTest::keyClick(static_cast<QWindow*>(&window()), Qt::Key_Down);
    EXPECT_EQ(facade().motionSensitivity(), "3");
    click_on_page("Apply the motion sensitivity");
    QTRY_COMPARE_WITH_TIMEOUT(requests("set_motion_sensitivity").size(), size_t(1), kWait * 4);
    EXPECT_EQ(requests("set_motion_sensitivity")[0].value("value", ""), "3");
    idle();
    EXPECT_EQ(facade().statusText(), "Art Mode settings response received");
    EXPECT_EQ(facade().lastError(), "None");
}

TEST_F(SavedTvTest, TheSensorBoxGoesBackWhenTheTelevisionRefusesIt) {
    settle_start();
    ASSERT_TRUE(facade().tvConnected());
    // From here on the fake answers set_brightness_sensor_setting with its "art-error" fault. The
    // request is still recorded, which lets the test see what was sent.
    art->faults().set_requests("art-error", {"set_brightness_sensor_setting"});
    QQuickItem* box = find("Brightness sensor");
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isEnabled());
    click_on_page("Brightness sensor");
    QTRY_COMPARE_WITH_TIMEOUT(facade().statusText(), QString("Art Mode setting failed"), kWait * 4);
    // The click turned it on and sent that; the refusal turned it back off.
    auto sent = requests("set_brightness_sensor_setting");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].value("value", ""), "on");
    // The checkbox and the facade both fall back to off after the refusal, though the request sent
    // was "on".
    EXPECT_FALSE(facade().brightnessSensor());
    EXPECT_FALSE(box->property("checked").toBool());
}

class SavedTvUnreachableTest : public TvPageAppTest {
protected:
    // answering is false, so a search has no targets. The saved address is a second loopback
    // address, different from the one the fake uses.
    SavedTvUnreachableTest() {
        answering = false;
        saved_address = worker::testing::test_loopback_address(1);
    }
};

TEST_F(SavedTvUnreachableTest, OnlyTheSavedTelevisionIsListed) {
    // The saved address has nothing listening: start-up's connection fails first.
    const std::string& saved = saved_address;
    // The library scan after it keeps the failure shown.
    QTRY_COMPARE_WITH_TIMEOUT(facade().statusText(), QString("Connection failed"), kWait * 4);
    idle();
    // Still shown after idle(), so the library scan that follows start-up has not replaced the
    // failure on this page.
    EXPECT_EQ(facade().statusText(), QString("Connection failed"));
    EXPECT_FALSE(facade().tvConnected());
    click("Find TV");
    QTRY_COMPARE_WITH_TIMEOUT(facade().statusText(),
                              QString("No Samsung TV responded. The saved TV is currently unreachable."), kWait * 4);
    // A search with no answers ends as Idle, not Failed, and the only row it lists is built from
    // the saved address.
    EXPECT_EQ(facade().statusKind(), shell::StatusKind::Idle);
    ASSERT_EQ(facade().discoveredTvs()->count(), 1);
    const shell::TvListItem& row = facade().discoveredTvs()->rows()[0];
    EXPECT_EQ(row.name, "Saved TV");
    EXPECT_EQ(row.details.toStdString(), "Previously selected  |  Currently unreachable  |  " + saved);
    QTRY_VERIFY_WITH_TIMEOUT(find(QStringLiteral("Connect to Saved TV, %1").arg(QString::fromStdString(saved))), kWait);
}

// Start-up with the saved set off: its failed connection stays the TV page's, and the
// first scan tells Collections its own outcome; once the user connects to a set that
// answers, no page says the connection failed.
TEST_F(SavedTvUnreachableTest, AFailedStartUpConnectionIsTheTvPagesAndGoesWithTheNextConnection) {
    QTRY_COMPARE_WITH_TIMEOUT(facade().statusText(), QString("Connection failed"), kWait * 4);
    // Each page keeps its own status: Collections shows the scan's result while the TV page keeps
    // the failure.
    QTRY_COMPARE_WITH_TIMEOUT(facade().statusOf(shell::Pages::Collections)->text(),
                              QString("Collections are up to date"), kWait * 4);
    idle();
    EXPECT_EQ(facade().statusOf(shell::Pages::Tv)->text(), "Connection failed");
    click("Collections");
    QTRY_COMPARE_WITH_TIMEOUT(facade().shownPage(), shell::Pages::Collections, kWait);
    QTRY_VERIFY_WITH_TIMEOUT(find("Ready") != nullptr, kWait);
    EXPECT_EQ(find("Connection failed"), nullptr);

    click("TV");
    QTRY_COMPARE_WITH_TIMEOUT(facade().shownPage(), shell::Pages::Tv, kWait);
    QQuickItem* field = find("TV address");
    ASSERT_NE(field, nullptr);
    // The field holds the saved address, so it is cleared through the facade first; otherwise the
    // typed address would be appended to it.
    facade().setTvAddress(QString());
    field->forceActiveFocus();
    for (char c : tv.address()) QTest::keyClick(static_cast<QWindow*>(&window()), c);
    QTest::keyClick(static_cast<QWindow*>(&window()), Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(facade().tvConnected(), kWait * 4);
    idle();
    QTRY_VERIFY_WITH_TIMEOUT(find("Connected to the Art Mode API") != nullptr, kWait);
    // After a successful connection, no page's status still reads "Connection failed".
    for (int page = 0; page < shell::Pages::kPageCount; ++page)
        EXPECT_NE(facade().statusOf(page)->text(), "Connection failed") << page;
    click("Collections");
    QTRY_COMPARE_WITH_TIMEOUT(facade().shownPage(), shell::Pages::Collections, kWait);
    QTRY_VERIFY_WITH_TIMEOUT(find("Ready") != nullptr, kWait);
    EXPECT_EQ(find("Connection failed"), nullptr);
}

// No saved address and the default answering = true, so start-up does not connect and a search
// would reach the fake.
class NoSavedTvTest : public TvPageAppTest {};

// A connection TV Art's refresh asked for that fails is told on the TV page too, with
// its cause, in place of the prompt to enter an address the user has entered.
TEST_F(NoSavedTvTest, AConnectionTvArtAskedForThatFailsIsToldOnTheTvPage) {
    settle_start();
    QTRY_VERIFY_WITH_TIMEOUT(find("Enter a TV IP or use Find TV") != nullptr, kWait);
    QQuickItem* field = find("TV address");
    ASSERT_NE(field, nullptr);
    field->forceActiveFocus();
    // The unreachable second loopback address is typed but not submitted with Return. The
    // connection happens only when the TV Art page asks for one.
    for (char c : worker::testing::test_loopback_address(1)) QTest::keyClick(static_cast<QWindow*>(&window()), c);

    click("TV Art");
    QTRY_COMPARE_WITH_TIMEOUT(facade().shownPage(), shell::Pages::TvArt, kWait);
    QTRY_COMPARE_WITH_TIMEOUT(facade().statusOf(shell::Pages::TvArt)->text(), QString("Connection failed"), kWait * 4);
    idle();
    click("TV");
    QTRY_COMPARE_WITH_TIMEOUT(facade().shownPage(), shell::Pages::Tv, kWait);
    const shell::PageStatus& tv_page = *facade().statusOf(shell::Pages::Tv);
    QTRY_VERIFY_WITH_TIMEOUT(find("Connection failed") != nullptr, kWait);
    EXPECT_EQ(find("Enter a TV IP or use Find TV"), nullptr);
    EXPECT_EQ(tv_page.tone(), shell::StatusKind::Failed);
    // The cause is not empty, matches the TV Art page's cause, and is itself shown as text on the
    // TV page.
    EXPECT_FALSE(tv_page.cause().isEmpty());
    EXPECT_EQ(tv_page.cause(), facade().statusOf(shell::Pages::TvArt)->cause());
    EXPECT_NE(find(tv_page.cause()), nullptr);
}

}  // namespace
}  // namespace easelry::testing
