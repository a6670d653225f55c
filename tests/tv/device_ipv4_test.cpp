/*
 * Checks parse_ipv4 and check_ipv4 on strict dotted-decimal text: exactly four decimal octets from
 * 0 to 255, with no leading zeros, signs, spaces, ports, names or trailing bytes.
 */
#include <gtest/gtest.h>

#include "tv/device/ipv4.h"

namespace easelry::tv {
namespace {

TEST(Ipv4, AcceptsDottedDecimal) {
    for (std::string_view text : {"10.0.0.0", "0.0.0.0", "255.255.255.255", "192.168.1.80", "127.0.0.1"}) {
        auto parsed = parse_ipv4(text);
        ASSERT_TRUE(parsed) << text;
        EXPECT_EQ(parsed->text(), text);
    }
    // value() packs the octets with the first one highest, so 192, 168, 1, 60 give 0xC0A8013C.
    EXPECT_EQ(parse_ipv4("192.168.1.60")->value(), 0xC0A8013Cu);
}

TEST(Ipv4, RefusesAnythingElseWithTheUserText) {
    using namespace std::string_view_literals;
    const std::string_view bad[] = {""sv,           "192.168.1.080", "192.168.1.256",    "192.168.1",
                                    "192.168.1.1 ", " 192.168.1.1",  "192.168.1.1:8001", "tv.local",
                                    "1.2.3.4.5",    "1..2.3",        "01.2.3.4",         "1.2.3.-4",
                                    "1.2.3.4.",     "+1.2.3.4",      "1.2.3.1000",       "0000.0.0.0000",
                                    "1.2.3.4\n",    "1.2.3.4\0"sv,   "192.168.100.1000"};
    for (std::string_view text : bad) {
        EXPECT_FALSE(parse_ipv4(text)) << text;
        auto checked = check_ipv4(text);
        ASSERT_FALSE(checked) << text;
        // check_ipv4 gives the same user-facing text for every kind of refusal.
        EXPECT_EQ(checked.error().text, "enter a valid IPv4 address");
    }
}

TEST(Ipv4, PrivateRanges) {
    struct Case {
        const char* text;
        bool is_private;
    } cases[] = {{"10.1.2.3", true},     {"172.16.0.1", true},  {"172.31.255.255", true},
                 {"172.32.0.1", false},  {"172.15.0.1", false}, {"192.168.0.1", true},
                 {"192.169.0.1", false}, {"127.0.0.1", false},  {"8.8.8.8", false}};
    for (const auto& c : cases) EXPECT_EQ(parse_ipv4(c.text)->is_private(), c.is_private) << c.text;
}

}  // namespace
}  // namespace easelry::tv
