/*
 * Tests for the television page handlers: how a discovered television becomes a list row, how a
 * discovery result sets status, error and activity log, and how find, connect, row selection and
 * Art Mode setting requests are checked before any command reaches the worker. Handlers are driven
 * through the window facade's request methods and worker events, and the queued commands are read
 * back through the fixture's sent and only_sent helpers. Later reads in a test rely on sent
 * returning only what was queued since the previous read.
 */
#include <QAbstractItemModelTester>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "main/handlers/tv_handlers.h"
#include "main/list_rows.h"
#include "main/worker_events.h"
#include "shell/handler_fixture.h"

namespace easelry::shell {
namespace {

using tv::DiscoveredTv;
using tv::FrameTvSupport;
using worker::WorkerCommand;
using worker::WorkerEvent;

// A blank name falls back to a default, and a saved television gets a leading "Saved" part. An
// unreachable one loses model, Frame and power parts and is never marked as a Frame, even when it
// reported Frame support.
TEST(BuildTvRows, DetailsNameAndFlagsFollowWhatTheTelevisionSaid) {
    struct Case {
        DiscoveredTv tv;
        const char* name;
        const char* details;
        bool is_frame;
        bool reachable;
    };
    // Each television is built from address, name, model, power state, saved, reachable and Frame
    // support, in that order. The fourth case is saved and unreachable, so its name becomes "Saved
    // TV" while the fifth, not saved, gets the generic fallback.
    const std::vector<Case> cases = {
        {{"127.0.0.5", "Frame", "QE55", "on", false, true, FrameTvSupport::Yes},
         "Frame",
         "QE55  |  The Frame  |  on  |  127.0.0.5",
         true,
         true},
        {{"127.0.0.5", "  ", " ", "", true, true, FrameTvSupport::NotReported},
         "Samsung TV",
         "Saved  |  Model not reported  |  Frame support not reported  |  Power state unknown  |  127.0.0.5",
         false,
         true},
        // Text around a model is kept; only a blank one counts as missing.
        {{"127.0.0.5", " Den ", " QE65 ", "standby", false, true, FrameTvSupport::No},
         " Den ",
         " QE65   |  Not a Frame  |  standby  |  127.0.0.5",
         false,
         true},
        {{"127.0.0.6", "Frame", "QE55", "on", true, false, FrameTvSupport::Yes},
         "Saved TV",
         "Previously selected  |  Currently unreachable  |  127.0.0.6",
         false,
         false},
        {{"127.0.0.7", "Frame", "", "", false, false, FrameTvSupport::Yes},
         "Samsung TV",
         "Discovery response received  |  Currently unreachable  |  127.0.0.7",
         false,
         false},
    };
    // The address is expected back unchanged, and the details text is streamed with the flag
    // checks so a failure names its case.
    for (const auto& c : cases) {
        TvListItem row = build_tv_rows(c.tv);
        EXPECT_EQ(row.name, c.name);
        EXPECT_EQ(row.details, c.details);
        EXPECT_EQ(row.address.toStdString(), c.tv.address);
        EXPECT_EQ(row.is_frame, c.is_frame) << c.details;
        EXPECT_EQ(row.reachable, c.reachable) << c.details;
    }
}

// The tester is declared after window, so it is built after the facade and destroyed before it. In
// Fatal mode it aborts on any model signal that does not match the row changes a discovery result
// makes.
struct DiscoveryEvents : ::testing::Test {
    WindowFacade window{nullptr};
    ShellContext shared{&window};
    QAbstractItemModelTester tester{window.discoveredTvs(), QAbstractItemModelTester::FailureReportingMode::Fatal};
    void apply(WorkerEvent e) { apply_worker_event(window, shared, e); }
};

// Three results are applied in turn, checking status, error, busy flag, list and log after each
// one.
TEST_F(DiscoveryEvents, TheResultTellsWhatAnsweredAndListsEveryRow) {
    DiscoveredTv frame{"127.0.0.5", "Frame", "QE55", "on", false, true, FrameTvSupport::Yes};
    DiscoveredTv saved{"127.0.0.6", "", "", "", true, false, FrameTvSupport::NotReported};
    window.setLastError("earlier");
    window.setBusy(true);

    // A result with a reachable television clears busy, resets the earlier error to "None" and
    // marks the status Done.
    apply(WorkerEvent::DiscoveryFinished{{frame}});
    EXPECT_FALSE(window.busy());
    EXPECT_EQ(window.statusText(), "Found 1 Samsung TV. Choose one to connect.");
    EXPECT_EQ(window.statusKind(), StatusKind::Done);
    EXPECT_EQ(window.lastError(), "None");
    ASSERT_EQ(window.discoveredTvs()->count(), 1);

    // Duplicates are not merged: the same television twice counts as 2 found and gives two rows.
    // The saved, unreachable one adds its own sentence and a third row.
    apply(WorkerEvent::DiscoveryFinished{{frame, frame, saved}});
    EXPECT_EQ(window.statusText(),
              "Found 2 Samsung TVs. The saved TV is currently unreachable. Choose one to connect.");
    EXPECT_EQ(window.discoveredTvs()->count(), 3);
    EXPECT_EQ(window.discoveredTvs()->rows()[2].name, "Saved TV");

    window.setLastError("earlier");
    // The log is emptied so the expected text below holds only this round's lines.
    window.setActivityLog("");
    // With only an unreachable saved television nothing counts as found, so the status stays Idle
    // and the earlier error is kept. The log gets the status line, then one "Discovered" line per
    // row.
    apply(WorkerEvent::DiscoveryFinished{{saved}});
    EXPECT_EQ(window.statusText(), "No Samsung TV responded. The saved TV is currently unreachable.");
    EXPECT_EQ(window.statusKind(), StatusKind::Idle);
    EXPECT_EQ(window.lastError(), "earlier");
    EXPECT_EQ(window.activityLog(),
              "No Samsung TV responded. The saved TV is currently unreachable.\n"
              "Discovered Saved TV: Previously selected  |  Currently unreachable  |  127.0.0.6");
}

// Searching empties the old rows and marks the window busy. Surrounding spaces are trimmed from
// the address before it is sent as the saved address.
TEST_F(HandlerFixture, FindTvEmptiesTheListAndSearchesFromTheTrimmedAddress) {
    window.discoveredTvs()->set_rows({TvListItem{.details = "", .address = "127.0.0.5", .name = "Frame"}});
    window.setTvAddress(" 127.0.0.5 ");
    window.findTv();
    EXPECT_EQ(window.discoveredTvs()->count(), 0);
    EXPECT_TRUE(window.busy());
    EXPECT_EQ(window.statusText(), "Searching the local network");
    EXPECT_EQ(only_sent<WorkerCommand::Discover>().saved_address, "127.0.0.5");

    // No address: the search still runs, with nothing to mark as saved.
    window.setTvAddress("");
    // The first search is still marked busy here, yet a second Discover is queued and read.
    window.findTv();
    EXPECT_EQ(only_sent<WorkerCommand::Discover>().saved_address, "");
}

// The refused addresses are a host name, an octet over 255, an address with a port, three octets
// and one with a space inside. The same check guards connecting, Art Mode, reading settings and
// applying a setting, so none of the four requests may queue anything.
TEST_F(HandlerFixture, OnlyAnIpv4AddressReachesTheWorker) {
    for (const char* address : {"tv.local", "127.0.0.256", "127.0.0.1:8002", "127.0.0", "12 7.0.0.1"}) {
        window.setTvAddress(address);
        window.connectTv();
        window.setArtMode(true);
        window.readArtSettings();
        window.applyArtSetting("brightness", "5");
        EXPECT_TRUE(sent().empty()) << address;
        EXPECT_FALSE(window.busy());
        EXPECT_EQ(window.statusText(), "Input required");
        EXPECT_EQ(window.lastError(), "The TV address must be an IPv4 address such as 192.168.1.80");
    }
    // An empty address gets its own message rather than the IPv4 format message.
    window.setTvAddress("");
    window.connectTv();
    EXPECT_EQ(window.lastError(), "Enter the TV IPv4 address first");
    // A valid address queues exactly one command and shows the approval prompt.
    window.setTvAddress("127.0.0.8");
    window.connectTv();
    EXPECT_EQ(window.statusText(), "Connecting, approve Easelry on the TV if prompted");
    EXPECT_EQ(sent().size(), 1u);
}

// Only row numbers from 0 to count minus one are used. The refused numbers are past the end or
// negative, and each leaves the address, busy flag and queue unchanged.
TEST_F(HandlerFixture, UsingADiscoveredTvConnectsToItsRowOnly) {
    window.discoveredTvs()->set_rows({TvListItem{.details = "", .address = "127.0.0.5", .name = "Frame"},
                                      TvListItem{.details = "", .address = "127.0.0.6", .name = "Saved TV"}});
    window.setTvAddress("127.0.0.9");
    for (int row : {2, 7, -1, -3}) {
        window.useDiscoveredTv(row);
        EXPECT_EQ(window.lastError(), "That discovered TV is no longer available in the list") << row;
        EXPECT_EQ(window.tvAddress(), "127.0.0.9");
        EXPECT_FALSE(window.busy());
    }
    EXPECT_TRUE(sent().empty());

    // Choosing a row copies its address into the address field, and the status names the row.
    window.useDiscoveredTv(1);
    EXPECT_EQ(window.tvAddress(), "127.0.0.6");
    EXPECT_TRUE(window.busy());
    EXPECT_EQ(window.statusText(), "Connecting to Saved TV");
    EXPECT_EQ(only_sent<WorkerCommand::Connect>().address, "127.0.0.6");

    // While that job runs another row is refused and nothing changes.
    window.useDiscoveredTv(0);
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(window.tvAddress(), "127.0.0.6");
    EXPECT_EQ(window.statusText(), "Connecting to Saved TV");
    EXPECT_TRUE(window.busy());
}

// Each case gives the value expected on the queued command, or null with the refusal message
// expected instead.
TEST_F(HandlerFixture, SettingValuesAreCheckedBeforeAnythingIsQueued) {
    struct Case {
        const char* key;
        const char* value;
        const char* sent;  // nullptr: refused with `error`
        const char* error;
    };
    // Brightness values are trimmed and normalised, so " 07 " is sent as "7". A thirteen-character
    // digit string is refused even though its value is 5. Sensitivity is not trimmed, so " 2" is
    // refused. Timer and sensor words, and setting names, must match case exactly. Unknown names
    // are quoted in the error.
    const std::vector<Case> cases = {
        {"brightness", "0", "0", nullptr},
        {"brightness", " 07 ", "7", nullptr},
        {"brightness", "10", "10", nullptr},
        {"brightness", "11", nullptr, "Brightness must be a whole number from 0 to 10"},
        {"brightness", "-1", nullptr, "Brightness must be a whole number from 0 to 10"},
        {"brightness", "abc", nullptr, "Brightness must be a whole number from 0 to 10"},
        {"brightness", "", nullptr, "Brightness must be a whole number from 0 to 10"},
        {"brightness", "5.5", nullptr, "Brightness must be a whole number from 0 to 10"},
        {"brightness", "0000000000005", nullptr, "Brightness must be a whole number from 0 to 10"},
        {"motion_sensitivity", "3", "3", nullptr},
        {"motion_sensitivity", "4", nullptr, "Motion sensitivity must be 1, 2 or 3"},
        {"motion_sensitivity", " 2", nullptr, "Motion sensitivity must be 1, 2 or 3"},
        {"motion_timer", "off", "off", nullptr},
        {"motion_timer", "240", "240", nullptr},
        {"motion_timer", "Off", nullptr, "Sleep after must be Off or 5, 15, 30, 60, 120 or 240 minutes"},
        {"motion_timer", "10", nullptr, "Sleep after must be Off or 5, 15, 30, 60, 120 or 240 minutes"},
        {"brightness_sensor", "off", "off", nullptr},
        {"brightness_sensor", "true", nullptr, "Brightness sensor must be on or off"},
        {"Brightness", "5", nullptr, "Unknown Art Mode setting: Brightness"},
        {"set_brightness\"; drop", "5", nullptr, "Unknown Art Mode setting: set_brightness\"; drop"},
    };
    window.setTvAddress("127.0.0.8");
    for (const auto& c : cases) {
        // The error is reset for each case so a refusal is judged by the message it sets itself.
        window.setLastError("None");
        window.applyArtSetting(c.key, c.value);
        auto commands = sent();
        if (c.sent) {
            SCOPED_TRACE(std::string(c.key) + " " + c.value);
            const auto apply = only_sent<WorkerCommand::ApplyArtModeSetting>(commands);
            EXPECT_EQ(apply.setting, c.key);
            EXPECT_EQ(apply.value, c.sent);
            EXPECT_EQ(window.statusText(), "Applying Art Mode setting");
        } else {
            EXPECT_TRUE(commands.empty()) << c.key << " " << c.value;
            EXPECT_EQ(window.lastError(), c.error);
            EXPECT_EQ(window.statusText(), "Input required");
            EXPECT_FALSE(window.busy());
        }
    }
    // A long unknown key is quoted only in part.
    window.applyArtSetting(QString(500, QLatin1Char('k')), "1");
    EXPECT_EQ(window.lastError().size(), QStringLiteral("Unknown Art Mode setting: ").size() + 40);
}

// Televisions that state another brightness range are reached over all of it; a set
// request's answer keeps the range, and a new connection starts from 0-10 again.
TEST_F(HandlerFixture, BrightnessFollowsTheRangeTheTelevisionStates) {
    // An event is applied before some tries of a brightness value. Each try is reported either as
    // the value sent or as the refusal message.
    auto apply = [&](WorkerEvent e) { apply_worker_event(window, env.shared, e); };
    auto refusal = [&](const char* value) -> std::string {
        window.setLastError("None");
        window.applyArtSetting("brightness", value);
        auto commands = sent();
        if (!commands.empty()) return "sent " + only_sent<WorkerCommand::ApplyArtModeSetting>(commands).value;
        return window.lastError().toStdString();
    };
    window.setTvAddress("127.0.0.8");
    // Here the data field is itself an encoded JSON string, with min and max written as strings,
    // so the range becomes 1 to 50.
    const std::string stated = R"({"data":"[{\"item\":\"brightness\",\"value\":\"30\",\"min\":\"1\",\"max\":\"50\"}]",)"
                               R"("event":"get_artmode_settings"})";
    // This form has data as a plain array with numeric bounds and no current value, which still
    // sets a range of -5 to 5.
    const std::string negative = R"({"data":[{"item":"brightness","min":-5,"max":5}]})";
    struct Step {
        std::optional<WorkerEvent> event;
        const char* value;
        std::string answer;
    };
    // A set_brightness answer leaves the stated range as it is, and a Connected event restores 0
    // to 10.
    const std::vector<Step> steps = {
        {std::nullopt, "11", "Brightness must be a whole number from 0 to 10"},
        {WorkerEvent{WorkerEvent::ArtModeSettings{stated}}, "50", "sent 50"},
        {std::nullopt, "51", "Brightness must be a whole number from 1 to 50"},
        {std::nullopt, "0", "Brightness must be a whole number from 1 to 50"},
        {WorkerEvent{WorkerEvent::ArtModeSettings{R"({"event":"set_brightness","value":50})"}}, "40", "sent 40"},
        {WorkerEvent{WorkerEvent::ArtModeSettings{negative}}, "-5", "sent -5"},
        {std::nullopt, "-6", "Brightness must be a whole number from -5 to 5"},
        {WorkerEvent{WorkerEvent::Connected{}}, "40", "Brightness must be a whole number from 0 to 10"},
        {std::nullopt, "-1", "Brightness must be a whole number from 0 to 10"},
    };
    for (const auto& step : steps) {
        if (step.event) apply(*step.event);
        EXPECT_EQ(refusal(step.value), step.answer) << step.value;
    }
}

// The sensor check box is set before the request, so every path that does not apply the setting
// must put the box back to its earlier state.
TEST_F(HandlerFixture, TheSensorBoxGoesBackWhenItsSettingIsNotApplied) {
    auto toggle = [&](bool on) {
        window.setBrightnessSensor(on);
        window.applyArtSetting("brightness_sensor", on ? "on" : "off");
    };
    auto apply = [&](WorkerEvent e) { apply_worker_event(window, env.shared, e); };

    // Refused before queueing: no address.
    toggle(true);
    EXPECT_FALSE(window.brightnessSensor());

    window.setTvAddress("127.0.0.8");
    toggle(true);
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_TRUE(window.brightnessSensor());
    // Another job's failure leaves it; its own failure puts it back.
    apply(WorkerEvent::JobFailed{"TV artwork refresh", "gone", true});
    EXPECT_TRUE(window.brightnessSensor());
    apply(WorkerEvent::JobFailed{"Art Mode setting", "TV rejected set_brightness_sensor_setting", false});
    EXPECT_FALSE(window.brightnessSensor());

    // Applied: it stays, and a later failure of another setting does not touch it.
    toggle(true);
    apply(WorkerEvent::ArtModeSettings{"{\"value\":\"on\"}"});
    window.applyArtSetting("brightness", "3");
    apply(WorkerEvent::JobFailed{"Art Mode setting", "refused", false});
    EXPECT_TRUE(window.brightnessSensor());

    // A stopped worker.
    receiver.reset();
    toggle(false);
    EXPECT_TRUE(window.brightnessSensor());
    EXPECT_EQ(window.lastError(), "The background worker stopped unexpectedly");
}

}  // namespace
}  // namespace easelry::shell
