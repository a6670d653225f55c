#include <filesystem>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "data/json_reader.h"
#include "library/collections/manifest.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using easelry::library::Collection;
using easelry::library::Manifest;
using easelry::testing::read_file;
using easelry::testing::TempDir;
using easelry::testing::write_file;
using ::testing::HasSubstr;

std::string manifest_error(const std::string& text) {
    try {
        (void)easelry::data::json::parse_record(text, [](auto& r) { return easelry::library::read_manifest(r); });
        return "";
    } catch (const easelry::data::json::ReadError& e) {
        return e.what();
    }
}

TEST(ManifestFile, RoundTripKeepsOrderAndUnknownKeysAtBothLevels) {
    TempDir dir;
    fs::path file = dir / "data" / "collections.json";
    auto missing = easelry::library::load_collections(file);
    ASSERT_TRUE(missing);
    EXPECT_EQ(*missing, Manifest{});
    EXPECT_FALSE(fs::exists(file));

    fs::create_directories(file.parent_path());
    write_file(file, R"({"zoom": {"b": 1, "a": 2}, "items": [
        {"name": "Zed", "folder": "Z", "zeta": 1, "alpha": "x", "alpha": "y"},
        {"folder": "A", "name": "A", "include_in_rotation": false, "created_at": "t"},
        {"folder": "A", "name": "A again"}
      ], "beta": []})");
    auto loaded = easelry::library::load_collections(file);
    ASSERT_TRUE(loaded) << loaded.error().text;
    ASSERT_EQ(loaded->items.size(), 3u);  // the same folder twice reads as two entries
    EXPECT_TRUE(loaded->items[0].include_in_rotation);
    EXPECT_EQ(loaded->items[0].created_at, "");
    ASSERT_TRUE(easelry::library::save_collections(file, *loaded));
    EXPECT_EQ(read_file(file), R"({
  "schema_version": 1,
  "items": [
    {
      "folder": "Z",
      "name": "Zed",
      "include_in_rotation": true,
      "created_at": "",
      "alpha": "y",
      "zeta": 1
    },
    {
      "folder": "A",
      "name": "A",
      "include_in_rotation": false,
      "created_at": "t"
    },
    {
      "folder": "A",
      "name": "A again",
      "include_in_rotation": true,
      "created_at": ""
    }
  ],
  "beta": [],
  "zoom": {
    "a": 2,
    "b": 1
  }
})");
    auto again = easelry::library::load_collections(file);
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *loaded);

    ASSERT_TRUE(easelry::library::save_collections(file, Manifest{}));
    EXPECT_EQ(read_file(file), "{\n  \"schema_version\": 1,\n  \"items\": []\n}");
}

TEST(ManifestFile, ReadingRulesRejectBadText) {
    struct Case {
        std::string text;
        std::string message;
    };
    const Case cases[] = {
        {"[]", "invalid type: sequence, expected struct Manifest"},
        {R"({"items": {}})", "invalid type: map, expected a sequence"},
        {R"({"items": null})", "invalid type: null, expected a sequence"},
        {R"({"items": [], "items": []})", "duplicate field `items`"},
        {R"({"schema_version": 1.5})", "expected u32"},
        {R"({"items": [["A", "A"]]})", "invalid type: sequence, expected struct Collection"},
        {R"({"items": [{"name": "A"}]})", "missing field `folder`"},
        {R"({"items": [{}]})", "missing field `folder`"},
        {R"({"items": [{"folder": "A"}]})", "missing field `name`"},
        {R"({"items": [{"folder": "A", "name": "A", "include_in_rotation": 1}]})", "expected a boolean"},
        {R"({"items": [{"folder": "A", "name": "A", "include_in_rotation": "true"}]})", "expected a boolean"},
        {R"({"items": [{"folder": "A", "name": "A", "include_in_rotation": null}]})", "expected a boolean"},
        {R"({"items": [{"folder": null, "name": "A"}]})", "expected a string"},
        {R"({"items": [{"folder": "A", "name": "A", "name": "B"}]})", "duplicate field `name`"},
        {R"({"items": []} [])", "trailing characters"},
    };
    for (const auto& c : cases) {
        std::string message = manifest_error(c.text);
        EXPECT_THAT(message, HasSubstr(c.message)) << c.text;
        EXPECT_THAT(message, HasSubstr(" at line ")) << c.text;
    }
}

TEST(ManifestFile, DamagedFileFailsWithItsPath) {
    TempDir dir;
    fs::path file = dir / "collections.json";
    write_file(file, "");
    auto loaded = easelry::library::load_collections(file);
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().kind, easelry::ErrorKind::InvalidData);
    EXPECT_THAT(loaded.error().text, ::testing::StartsWith(file.string() + ": EOF while parsing a value"));
}

}  // namespace
