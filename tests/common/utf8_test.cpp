#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "common/utf8.h"

namespace easelry {
namespace {

const std::string kFffd = "\xEF\xBF\xBD";

// One U+FFFD for each maximal invalid subpart: the longest start of a well-formed
// sequence, or else a single byte.
TEST(Utf8, EachMaximalInvalidSubpartBecomesOneReplacement) {
    struct Case {
        std::string_view bytes;
        std::string text;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"B\xC3\xA4ume \xE6\x97\xA5 \xF0\x9F\x98\x80", "B\xC3\xA4ume \xE6\x97\xA5 \xF0\x9F\x98\x80"},  // valid stays
        {"\xE2\x82", kFffd},  // a cut-off three-byte sequence
        {"\xE2\x82"
         "A",
         kFffd + "A"},                                        // ... followed by ASCII
        {"\xF0\x9F\x98", kFffd},                              // a cut-off four-byte sequence
        {"\xFF", kFffd},                                      // never a lead byte
        {"\x80\x80", kFffd + kFffd},                          // lone trailing bytes, one each
        {"\xC0\xAF", kFffd + kFffd},                          // overlong lead: two subparts of one byte
        {"\xE0\x80\xAF", kFffd + kFffd + kFffd},              // overlong three-byte form
        {"\xED\xA0\x80", kFffd + kFffd + kFffd},              // a surrogate
        {"\xF4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd},  // above U+10FFFF
        {"\xE2\x82\xE2\x82\xAC", kFffd + "\xE2\x82\xAC"},     // a cut-off sequence before the euro sign
        // Past long runs of ASCII, which are read eight bytes at a time.
        {"/collections/Lakes/\xFF.jpg", "/collections/Lakes/" + kFffd + ".jpg"},
        {"12345678\xFF", "12345678" + kFffd},
        {"1234567\xFF", "1234567" + kFffd},
        {"123456789abcdef\xC3\xA4"
         "123456789",
         "123456789abcdef\xC3\xA4"
         "123456789"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(utf8_lossy(c.bytes), c.text) << ::testing::PrintToString(std::string(c.bytes));
        EXPECT_EQ(is_valid_utf8(c.bytes), c.text == c.bytes) << ::testing::PrintToString(std::string(c.bytes));
        // The code points read one at a time give the same text.
        std::string again;
        for (std::size_t pos = 0; pos < c.bytes.size();) append_utf8(again, next_code_point(c.bytes, pos));
        EXPECT_EQ(again, c.text) << ::testing::PrintToString(std::string(c.bytes));
    }
}

TEST(Utf8, CodePointsOfEveryLength) {
    const std::string_view text = "A\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80";
    std::vector<char32_t> points;
    for (std::size_t pos = 0; pos < text.size();) points.push_back(next_code_point(text, pos));
    EXPECT_EQ(points, (std::vector<char32_t>{U'A', 0xE4, 0x20AC, 0x1F600}));
}

TEST(Utf8, PathTextReplacesWhatIsNotUnicode) {
    EXPECT_EQ(path_text(path_from_text("Art/B\xC3\xA4ume.jpg")), "Art/B\xC3\xA4ume.jpg");
#ifndef _WIN32
    EXPECT_EQ(path_text(std::filesystem::path("a\xE2\x82"
                                              "b.jpg")),
              "a" + kFffd + "b.jpg");
#endif
}

}  // namespace
}  // namespace easelry
