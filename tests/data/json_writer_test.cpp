#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "data/json_reader.h"
#include "data/ownership.h"
#include "data/settings.h"
#include "data/state.h"

namespace {

using namespace easelry::data;

// The layout every record file has had: the library's two-space pretty form.
std::string library_layout(const std::string& text) {
    return nlohmann::ordered_json::parse(text).dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

// What the records write in one pass is laid out as before, byte for byte, and reads
// back as it was: empty and nested parts, texts to escape, kept keys of every kind.
TEST(RecordText, IsWrittenInTheLayoutOfEarlierFilesAndReadsBack) {
    PersistentState state = default_state();
    state.last_rotation = "2026-05-01T07:00:00+02:00";
    state.tv_id = "tv-a";
    state.library["A/\"quoted\"\\back.jpg"] = {.relative_path = "A/\"quoted\"\\back.jpg",
                                               .file_size = 18'446'744'073'709'551'615u,
                                               .modified_unix = -12,
                                               .last_displayed = "tab\there\nline\x01\x7f",
                                               .tv_content_ids = {{"tv-a", "MY_F0001"}, {"tv-b", "MY_F0002"}}};
    state.library["B/été 東京.png"] = {.relative_path = "B/été 東京.png", .tv_content_ids = {{"", "MY_F0009"}}};
    state.library["C/plain.jpg"] = {.relative_path = "C/plain.jpg"};
    state.extra["newer"] = nlohmann::json::parse(R"({"b": [1, -2, 2.5, true, null, {}, []], "a": {"x": "y"}})");
    state.extra["empty"] = nlohmann::json::object();
    state.extra["list"] = nlohmann::json::array();
    const std::string state_written = state_text(state);
    EXPECT_EQ(state_written, library_layout(state_written));
    EXPECT_EQ(json::parse_record(state_written, [](json::Reader& r) { return read_state(r); }), state);
    EXPECT_EQ(state_text(default_state()),
              "{\n  \"schema_version\": 1,\n  \"cycle\": 1,\n  \"last_rotation\": null,\n"
              "  \"current_local_file\": null,\n  \"current_tv_content_id\": null,\n"
              "  \"library\": {}\n}");

    Ownership ownership;
    ownership.legacy_items["MY_F0001"] = {.content_id = "MY_F0001", .source_path = "A/a.jpg"};
    ownership.televisions["tv-a"]["MY_F0002"] = {.content_id = "MY_F0002", .source_path = "A/b.jpg"};
    ownership.televisions["tv-b"];  // a television left with nothing is not written
    ownership.pending.push_back({.tv_id = "tv-a", .source_path = "A/c.jpg", .inventory = {{"MY_F0001", "MY_F0002"}}});
    ownership.pending.push_back({.tv_id = "tv-a", .source_path = "A/d.jpg", .inventory = std::vector<std::string>{}});
    ownership.pending.push_back({.tv_id = "tv-b", .source_path = "A/e.jpg", .image_date = "2026:05:01 07:00:00"});
    const std::string ownership_written = ownership_text(ownership);
    EXPECT_EQ(ownership_written, library_layout(ownership_written));
    ownership.televisions.erase("tv-b");
    EXPECT_EQ(json::parse_record(ownership_written, [](json::Reader& r) { return read_ownership(r); }), ownership);

    Settings settings = default_settings();
    settings.window.x = -40;
    settings.extra["newer"] = "value";
    const std::string settings_written = settings_text(settings, "stored");
    EXPECT_EQ(settings_written, library_layout(settings_written));
}

// A text that is no valid UTF-8 is written with its faults replaced, as the library did.
TEST(RecordText, InvalidUtf8IsReplacedAsBefore) {
    PersistentState state = default_state();
    state.current_local_file = std::string("A/\xff\xfe.jpg");
    const std::string written = state_text(state);
    EXPECT_EQ(written, library_layout(written));
    EXPECT_NE(written.find("A/\xef\xbf\xbd\xef\xbf\xbd.jpg"), std::string::npos) << written;
}

}  // namespace
