/*
 * Checks the error texts and limits of the JSON record reader through parse_record. Most tests
 * feed text to read_settings and compare what() of the ReadError that is caught. That text names
 * the fault and the line and column where reading stopped. Further tests cover the nesting limit,
 * how much of a long value an error quotes, and the required fields of read_struct in object and
 * array form. The last test covers how unknown keys are kept, with the later of two duplicates
 * winning.
 */
#include <array>
#include <string>

#include <gtest/gtest.h>

#include "data/json_reader.h"
#include "data/settings.h"

namespace {

using easelry::data::json::Reader;
using easelry::data::json::ReadError;

// Gives the error text of a failed parse, or "no error" when the record parses; the parsed
// Settings itself is dropped.
std::string settings_error(const std::string& text) {
    try {
        easelry::data::json::parse_record(text, [](Reader& r) { return easelry::data::read_settings(r); });
    } catch (const ReadError& e) { return e.what(); }
    return "no error";
}

struct Case {
    const char* text;
    const char* error;
};

TEST(JsonReader, MalformedRecordsReportTheReaderTextAndPosition) {
    // The column points at the last character read: in {"tv_retention": 4294967296} the number
    // ends at column 27, and 4294967296 is 2^32, one past the u32 range, as 2147483648 is one past
    // i32. The reader itself does not skip a byte order mark; the record loads in json_store_test
    // accept one. In the window array, column 38 is its sixth element, so the array form of
    // WindowPlacement holds five.
    const Case cases[] = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
        {"{} x", "trailing characters at line 1 column 4"},
        {"{\n  \"theme\": \"a\",\n  \"theme\": \"b\"\n}", "duplicate field `theme` at line 3 column 9"},
        {"{\"rotation_enabled\": 1}", "invalid type: integer `1`, expected a boolean at line 1 column 22"},
        {"{\"rotation_enabled\": \"yes\"}", "invalid type: string \"yes\", expected a boolean at line 1 column 26"},
        {"{\"tv_retention\": -1}", "invalid value: integer `-1`, expected u32 at line 1 column 19"},
        {"{\"tv_retention\": 4294967296}", "invalid value: integer `4294967296`, expected u32 at line 1 column 27"},
        {"{\"tv_retention\": 1.5}", "invalid type: floating point `1.5`, expected u32 at line 1 column 20"},
        {"[]", "invalid type: sequence, expected struct Settings at line 1 column 0"},
        {"{\"tv_ip\": null}", "invalid type: null, expected a string at line 1 column 14"},
        {"{\"window\": {\"x\": 2147483648}}", "invalid value: integer `2147483648`, expected i32 at line 1 column 27"},
        {"{\"window\": [1, 2, null, null, false, 3]}", "trailing characters at line 1 column 38"},
        {"{\"window\": true}", "invalid type: boolean `true`, expected struct WindowPlacement at line 1 column 15"},
        {"{\"zoom\": 1,}", "trailing comma at line 1 column 12"},
        {"{\"zoom\" 1}", "expected `:` at line 1 column 9"},
        {"{\"zoom\": 1 \"a\": 2}", "expected `,` or `}` at line 1 column 12"},
        {"{1: 2}", "key must be a string at line 1 column 2"},
        {"{\"tv_ip\": \"a", "EOF while parsing a string at line 1 column 12"},
        {"{\"tv_ip\": \"a\\q\"}", "invalid escape at line 1 column 14"},
        {"{\"zoom\": 01}", "invalid number at line 1 column 11"},
        {"{\"zoom\": tru}", "expected ident at line 1 column 13"},
        {"{\"tv_ip\": \"a\"", "EOF while parsing an object at line 1 column 13"},
    };
    // Each failure prints its input, so the case that broke can be told from the others.
    for (const auto& c : cases) EXPECT_EQ(settings_error(c.text), c.error) << "input: " << c.text;
}

TEST(JsonReader, NestingStopsAtTheRecursionLimit) {
    // The record's own object is the first level; 127 levels load, the 128th fails.
    auto nested = [](int levels) {
        // The record's object is itself one level, so levels - 1 arrays are nested inside it.
        return "{\"deep\": " + std::string(levels - 1, '[') + std::string(levels - 1, ']') + "}";
    };
    EXPECT_EQ(settings_error(nested(127)), "no error");
    // The prefix {"deep": is 9 characters, so the 127th '[' sits at column 136, and there the
    // 128th level is refused.
    EXPECT_EQ(settings_error(nested(128)), "recursion limit exceeded at line 1 column 136");
}

TEST(JsonReader, ErrorTextsQuoteOnlyAShortPrefixOfAValue) {
    // A 1 MiB string value must still give an error text under 512 bytes, with the quoted value
    // cut short and marked "...".
    const std::string error = settings_error("{\"rotation_enabled\": \"" + std::string(1 << 20, 'y') + "\"}");
    EXPECT_LT(error.size(), 512u) << error.substr(0, 300);
    EXPECT_NE(error.find("yyy...\", expected a boolean"), std::string::npos) << error.substr(0, 300);
}

TEST(JsonReader, MissingRequiredFieldIsNamedAtTheClosingBrace) {
    constexpr std::array<std::string_view, 2> fields = {"folder", "name"};
    constexpr std::array<bool, 2> required = {true, false};
    // Only "folder" is required; each known field is read as a string, and unknown keys are
    // skipped.
    auto read = [&](const std::string& text) -> std::string {
        try {
            easelry::data::json::parse_record(text, [&](Reader& r) {
                r.read_struct(
                    "struct Collection", fields, [&](std::size_t) { (void)r.read_string(); },
                    [&](const std::string&) { r.skip_value(); }, true, required);
                return 0;
            });
        } catch (const ReadError& e) { return e.what(); }
        return "no error";
    };
    // The column is that of the closing brace, counted from 1 as every other column is.
    EXPECT_EQ(read("{\n  \"name\": \"x\"\n}"), "missing field `folder` at line 3 column 1");
    EXPECT_EQ(read("{\"name\": \"x\"}"), "missing field `folder` at line 1 column 13");
    EXPECT_EQ(read("{}"), "missing field `folder` at line 1 column 2");
    // In array form the length is checked against the field count, and none given fails even
    // though only the first field is required.
    EXPECT_EQ(read("[]"), "invalid length 0, expected struct Collection with 2 elements at line 1 column 1");
    // One element is enough, since the one field it leaves out is optional.
    EXPECT_EQ(read("[\"a\"]"), "no error");
}

TEST(JsonReader, UnknownKeysKeepTheirValuesAndTheLaterDuplicateWins) {
    auto settings = easelry::data::json::parse_record(
        std::string("{\"zoom\": {\"b\": [1, -2, 2.5], \"a\": null}, \"zoom\": \"\\u00e9\\ud83d\\ude00\"}"),
        [](Reader& r) { return easelry::data::read_settings(r); });
    ASSERT_EQ(settings.extra.size(), 1u);
    EXPECT_EQ(settings.extra.at("zoom"), "\xC3\xA9\xF0\x9F\x98\x80");
}

}  // namespace
