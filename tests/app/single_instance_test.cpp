#include <cstdlib>

#include <QTest>

#include "app/window_fixture.h"
#include "main/platform/system_desktop.h"
#include "platform/instance_pipe.h"

namespace {

using namespace easelry;
using easelry::testing::kWait;

// The first instance with the real single-instance pipe, in a runtime folder of the test's own.
class SingleInstanceTest : public easelry::testing::WindowTest {
protected:
    shell::ShellOptions options() override {
        setenv("XDG_RUNTIME_DIR", runtime_.path().c_str(), 1);
        shell::ShellOptions o = WindowTest::options();
        desktop().make_instance = [] { return shell::desktop::make_pipe_instance(platform::instance_pipe_name()); };
        return o;
    }
    easelry::testing::TempDir runtime_;
};

TEST_F(SingleInstanceTest, ASecondLaunchShowsTheWindowHiddenInTheTray) {
    window().hide();
    ASSERT_FALSE(window().isVisible());

    // What a second launch does first of all: it finds this instance and hands over.
    platform::InstancePipeStart second = platform::claim_single_instance();
    EXPECT_FALSE(second.go_on);
    EXPECT_FALSE(second.pipe.has_value());

    QTRY_VERIFY_WITH_TIMEOUT(window().isVisible(), kWait);
    const std::string log = easelry::testing::read_file(data_folder() / "data" / "app.log");
    EXPECT_NE(log.find("[INFO] A second launch asked for the window"), std::string::npos) << log;
}

}  // namespace
