/*
 * Checks, through tables of cases, how parse_device_info turns a device's JSON description into a
 * RestDeviceInfo, and how the json_text, json_u16, json_u64 and json_bool coercions treat each
 * kind of JSON value. Each row is fed to the function under test and every output field is
 * compared, with the input text as the failure label. A bad row therefore names itself without
 * stopping the rest.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tv/device/json_coerce.h"
#include "tv/device/rest_device_info.h"

namespace easelry::tv {
namespace {

using nlohmann::json;
// Short names keep each expected row on one line; NotReported stands for a description that gives
// no usable Frame answer.
constexpr auto Yes = FrameTvSupport::Yes;
constexpr auto No = FrameTvSupport::No;
constexpr auto Unset = FrameTvSupport::NotReported;

TEST(ParseDeviceInfo, Table) {
    // The Samsung flag is set when the first kind text found contains samsung in any letter case,
    // as "SAMSUNG SmartTV" and "samsung tv" show; "Sam" and "sung" in different keys are never
    // joined.
    struct Case {
        const char* description;
        // The fields are, in order, name, model, power state, Samsung flag and Frame support. The
        // name, model and power lookups each stop at the first key holding a text, number or flag,
        // even an empty one, so "model":"" hides "modelCode".
        RestDeviceInfo expected;
    } cases[] = {
        {R"({"device":{"name":"Frame","modelName":"QE55","PowerState":"on","type":"Samsung SmartTV",
             "FrameTVSupport":"true"}})",
         {"Frame", "QE55", "on", true, Yes}},
        // Without "device" the description itself is the device object.
        {R"({"name":"Frame","model":"M1","powerState":"standby","description":"Samsung DTV RCR"})",
         {"Frame", "M1", "standby", true, Unset}},
        // Top-level type counts for the Samsung test even when "device" is no object.
        {R"({"device":"unexpected","type":"SAMSUNG SmartTV"})", {"", "", "", true, Unset}},
        {R"({"device":null,"name":"Living room"})", {"", "", "", false, Unset}},
        // An empty name ends the search: deviceName is not tried.
        {R"({"device":{"name":"","deviceName":"Other"}})", {"", "", "", false, Unset}},
        // Absent or null/object keys are passed over.
        {R"({"device":{"name":null,"deviceName":{"x":1},"friendlyName":"Den"}})", {"Den", "", "", false, Unset}},
        // Numbers and flags become their text.
        {R"({"device":{"modelName":55,"name":true,"PowerState":1.5}})", {"true", "55", "1.5", false, Unset}},
        {R"({"device":{"modelName":[1],"model":"","modelCode":"X"}})", {"", "", "", false, Unset}},
        {R"({"device":{"modelCode":"UE43"}})", {"", "UE43", "", false, Unset}},
        // Frame support in both spellings; the capitalised one decides when it can.
        {R"({"device":{"FrameTVSupport":"TRUE"}})", {"", "", "", false, Yes}},
        {R"({"device":{"FrameTVSupport":"yes","frameTVSupport":false}})", {"", "", "", false, No}},
        {R"({"device":{"frameTVSupport":"False"}})", {"", "", "", false, No}},
        {R"({"device":{"FrameTVSupport":true,"frameTVSupport":false}})", {"", "", "", false, Yes}},
        {R"({"device":{"FrameTVSupport":1}})", {"", "", "", false, Unset}},
        {R"({"device":{"FrameTVSupport":"truee"}})", {"", "", "", false, Unset}},
        // The kind text: top "type" first, then the device's type, description, name.
        {R"({"type":"Media","device":{"type":"","description":"Samsung"}})", {"", "", "", false, Unset}},
        {R"({"device":{"description":"x","name":"samsung tv"}})", {"samsung tv", "", "", false, Unset}},
        {R"({"device":{"name":"samsung tv"}})", {"samsung tv", "", "", true, Unset}},
        {R"({"name":"Sam","device":{"type":"sung"}})", {"", "", "", false, Unset}},
        {R"([1,2])", {"", "", "", false, Unset}},
        {R"("samsung")", {"", "", "", false, Unset}},
    };
    for (const auto& c : cases) {
        // A top-level array or bare string yields the all-empty result, as the last two rows show.
        RestDeviceInfo info = parse_device_info(json::parse(c.description));
        EXPECT_EQ(info.name, c.expected.name) << c.description;
        EXPECT_EQ(info.model, c.expected.model) << c.description;
        EXPECT_EQ(info.power_state, c.expected.power_state) << c.description;
        EXPECT_EQ(info.is_samsung, c.expected.is_samsung) << c.description;
        EXPECT_EQ(info.frame_tv_support, c.expected.frame_tv_support) << c.description;
    }
}

// The u16 and u64 coercions accept only whole unsigned numbers in range: 1.5, 5.0 and -1 give
// nothing, and 65536 fits u64 but not u16. Digit strings count too, with an optional leading plus
// and leading zeros ("007" is 7), but with no spaces or minus sign, and "18446744073709551616"
// overflows u64. Flags take JSON booleans or "true"/"false" in any letter case. Text renders
// numbers and flags, while null, arrays, objects and absence give nothing.
TEST(JsonCoercions, Table) {
    struct Case {
        const char* value;  // nullptr: the member is absent
        std::optional<std::string> text;
        std::optional<std::uint16_t> u16;
        std::optional<std::uint64_t> u64;
        std::optional<bool> flag;
    } cases[] = {
        {"8002", "8002", 8002, 8002, std::nullopt},
        {"1.5", "1.5", std::nullopt, std::nullopt, std::nullopt},
        {"5.0", "5.0", std::nullopt, std::nullopt, std::nullopt},
        {"-1", "-1", std::nullopt, std::nullopt, std::nullopt},
        {"65535", "65535", 65535, 65535, std::nullopt},
        {"65536", "65536", std::nullopt, 65536, std::nullopt},
        {"18446744073709551615", "18446744073709551615", std::nullopt, 18446744073709551615ull, std::nullopt},
        {R"("")", "", std::nullopt, std::nullopt, std::nullopt},
        {R"("+42")", "+42", 42, 42, std::nullopt},
        {R"("+")", "+", std::nullopt, std::nullopt, std::nullopt},
        {R"("-3")", "-3", std::nullopt, std::nullopt, std::nullopt},
        {R"(" 7")", " 7", std::nullopt, std::nullopt, std::nullopt},
        {R"("007")", "007", 7, 7, std::nullopt},
        {R"("65536")", "65536", std::nullopt, 65536, std::nullopt},
        {R"("18446744073709551616")", "18446744073709551616", std::nullopt, std::nullopt, std::nullopt},
        {R"("TRUE")", "TRUE", std::nullopt, std::nullopt, true},
        {R"("fAlSe")", "fAlSe", std::nullopt, std::nullopt, false},
        {R"("yes")", "yes", std::nullopt, std::nullopt, std::nullopt},
        {R"("true ")", "true ", std::nullopt, std::nullopt, std::nullopt},
        {"true", "true", std::nullopt, std::nullopt, true},
        {"false", "false", std::nullopt, std::nullopt, false},
        {"null", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"[1]", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {R"({"a":1})", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {nullptr, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        // Absence is a null pointer, not a parsed null: json() is built only so both kinds of row
        // share one loop, and it is never passed.
        json parsed = c.value ? json::parse(c.value) : json();
        const json* member = c.value ? &parsed : nullptr;
        const char* label = c.value ? c.value : "(absent)";
        EXPECT_EQ(json_text(member), c.text) << label;
        EXPECT_EQ(json_u16(member), c.u16) << label;
        EXPECT_EQ(json_u64(member), c.u64) << label;
        EXPECT_EQ(json_bool(member), c.flag) << label;
    }
}

}  // namespace
}  // namespace easelry::tv
