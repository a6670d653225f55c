/*
 * Checks that FaultModel::apply turns text specs into the state its queries report: bare flags for
 * on, request lists for on_for, numbers for number and values for text. It also checks that set
 * and set_requests switch faults off again, and that bad specs fail with exact messages.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fake_tv/faults.h"

namespace easelry::fake_tv {
namespace {

// The fake-tv program's --fault texts reach the same model the tests set directly.
TEST(FakeTvFaults, SpecsSetEveryKind) {
    FaultModel faults;
    ASSERT_TRUE(faults.apply("rest-stall"));
    ASSERT_TRUE(faults.apply("art-error=get_content_list,api_version"));
    ASSERT_TRUE(faults.apply("art-display-lag=-1"));
    ASSERT_TRUE(faults.apply("art-error-code=-7"));
    EXPECT_TRUE(faults.on("rest-stall"));
    EXPECT_FALSE(faults.on("rest-close"));
    EXPECT_TRUE(faults.on_for("art-error", "api_version"));
    EXPECT_FALSE(faults.on_for("art-error", "select_image"));
    EXPECT_EQ(faults.number("art-display-lag"), -1);
    EXPECT_EQ(faults.text("art-error-code"), "-7");
    // active() gives one entry per fault in its own order, not the order applied, with request
    // names sorted and values written back as NAME=VALUE.
    EXPECT_EQ(faults.active(),
              (std::vector<std::string>{"rest-stall", "art-display-lag=-1", "art-error=api_version,get_content_list",
                                        "art-error-code=-7"}));
    faults.set("rest-stall", false);
    faults.set_requests("art-error", {});
    EXPECT_FALSE(faults.on("rest-stall"));
    EXPECT_FALSE(faults.on_for("art-error", "api_version"));

    struct Bad {
        const char* spec;
        const char* text;
    };
    // A misspelt name, a value on a flag, a missing value and a non-number each fail, with the
    // state left as it was.
    for (const Bad& bad :
         {Bad{"rest-stal", "unknown fault rest-stal"}, Bad{"rest-stall=1", "the fault rest-stall takes no value"},
          Bad{"art-error", "the fault art-error needs a value (NAME=VALUE)"},
          Bad{"art-display-lag=two", "the fault art-display-lag needs a number"}}) {
        auto applied = faults.apply(bad.spec);
        ASSERT_FALSE(applied) << bad.spec;
        EXPECT_EQ(applied.error().text, bad.text);
    }
}

}  // namespace
}  // namespace easelry::fake_tv
