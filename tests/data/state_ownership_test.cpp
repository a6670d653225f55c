/*
 * Tests the reading and writing of the two JSON record files, the persistent state and the
 * ownership record, both through load and save in a temporary directory and through parse_record
 * on raw text. The tests check round trips that keep unknown top-level keys but drop unknown keys
 * inside records, the later of two duplicate map keys winning, short array-form records taking
 * defaults, error messages that carry a position, content ids kept per television beside their
 * earlier single-pair form, a damaged file moved aside before the next save, and a backup read
 * only when the main file is missing. The small helpers below turn a reader into a message or a
 * parsed value, so each case can be a row in a table.
 */
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "data/data_paths.h"
#include "data/json_reader.h"
#include "data/log.h"
#include "data/ownership.h"
#include "data/state.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using easelry::data::DataPaths;
using easelry::data::LibraryRecord;
using easelry::data::OwnedArtwork;
using easelry::data::Ownership;
using easelry::data::PersistentState;
using easelry::testing::read_file;
using easelry::testing::TempDir;
using easelry::testing::write_file;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// The reader's message for `text`, or "" when it reads.
template <class Read>
std::string read_error(const std::string& text, Read read) {
    // Only ReadError is caught. Any other exception escapes and fails the test rather than passing
    // as a message.
    try {
        (void)easelry::data::json::parse_record(text, read);
        // The parsed value is discarded, because reaching this line is all that counts.
        return "";
    } catch (const easelry::data::json::ReadError& e) { return e.what(); }
}

// Binds the state reader so that case tables can pass text alone and compare the returned message.
std::string state_error(const std::string& text) {
    return read_error(text, [](auto& r) { return easelry::data::read_state(r); });
}

// Binds the ownership reader the same way, for the ownership case tables.
std::string ownership_error(const std::string& text) {
    return read_error(text, [](auto& r) { return easelry::data::read_ownership(r); });
}

// Throws ReadError on bad text, so a test that uses it expects its text to read.
PersistentState parse_state(const std::string& text) {
    return easelry::data::json::parse_record(text, [](auto& r) { return easelry::data::read_state(r); });
}

Ownership parse_ownership(const std::string& text) {
    return easelry::data::json::parse_record(text, [](auto& r) { return easelry::data::read_ownership(r); });
}

// Holds the five fields a library record needs, without braces, so a case can append one more
// field and see how that field alone is read. The negative modified_unix shows that this field is
// signed.
const std::string kRecord =
    R"("relative_path": "A/x.jpg", "file_size": 10, "modified_unix": -5, "width": 3, "height": 4)";

// A missing file loads as a fresh state with cycle 1. The text {} reads with cycle 0, so fields
// absent from a file that exists take their type defaults, not the fresh-state ones.
TEST(StateFile, MissingFileAndEmptyObjectDiffer) {
    TempDir dir;
    DataPaths paths = DataPaths::under(dir.path());
    auto loaded = easelry::data::load_state(paths);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->cycle, 1u);
    EXPECT_EQ(loaded->schema_version, 1u);
    EXPECT_TRUE(loaded->library.empty());
    EXPECT_FALSE(fs::exists(paths.state_file));  // a load writes nothing

    // Parsing {} leaves cycle at zero but schema_version at 1, so 1 is the field's own default
    // when it is absent.
    PersistentState empty = parse_state("{}");
    EXPECT_EQ(empty.cycle, 0u);
    EXPECT_EQ(empty.schema_version, 1u);
    ASSERT_TRUE(easelry::data::save_state(paths, empty));
    // The saved text is compared byte for byte: two-space indent, no trailing newline, known keys
    // in this order, and null for each absent optional field.
    EXPECT_EQ(read_file(paths.state_file),
              "{\n"
              "  \"schema_version\": 1,\n"
              "  \"cycle\": 0,\n"
              "  \"last_rotation\": null,\n"
              "  \"current_local_file\": null,\n"
              "  \"current_tv_content_id\": null,\n"
              "  \"library\": {}\n"
              "}");
}

TEST(StateFile, RoundTripKeepsTopLevelUnknownKeysAndDropsRecordOnes) {
    TempDir dir;
    DataPaths paths = DataPaths::under(dir.path());
    // The input holds a duplicate library key, first in array form and then as an object. It also
    // has fields at their type limits (u64 max, i64 min, u32 max), an unknown record key old_key,
    // and unknown top-level keys placed before and after the known ones.
    write_file(paths.state_file, R"({
      "zoom": [1, {"b": 2, "a": "x"}], "library": {
        "a/2.jpg": ["a/2.jpg", 7, 8, 9, 10],
        "B/1.jpg": {"relative_path": "B/1.jpg", "file_size": 18446744073709551615,
                    "modified_unix": -9223372036854775808, "width": 4294967295, "height": 1,
                    "display_count": 2, "last_displayed": "2025-03-01T07:00:05.1234567+01:00",
                    "cycle": 3, "tv_content_id": "MY_F0001", "content_hash": "ab", "old_key": true},
        "a/2.jpg": {"relative_path": "a/2.jpg", "file_size": 1, "modified_unix": 2, "width": 3, "height": 4}
      },
      "alpha": null, "schema_version": 2, "cycle": 5, "last_rotation": null,
      "current_local_file": "B/1.jpg", "current_tv_content_id": "MY_F0001"})");
    auto loaded = easelry::data::load_state(paths);
    ASSERT_TRUE(loaded) << loaded.error().text;
    EXPECT_EQ(loaded->schema_version, 2u);
    EXPECT_EQ(loaded->library.at("a/2.jpg").file_size, 1u);  // the later record of a key wins
    // The lowest int64 value reads back exactly.
    EXPECT_EQ(loaded->library.at("B/1.jpg").modified_unix, INT64_MIN);
    ASSERT_TRUE(easelry::data::save_state(paths, *loaded));
    // Known keys come first, in fixed order. Library entries sort by key bytewise, so B comes
    // before a. Unknown top-level keys follow in sorted order, with nested objects sorted too. The
    // record-level old_key is gone, and absent record fields are written with their defaults.
    EXPECT_EQ(read_file(paths.state_file),
              R"({
  "schema_version": 2,
  "cycle": 5,
  "last_rotation": null,
  "current_local_file": "B/1.jpg",
  "current_tv_content_id": "MY_F0001",
  "library": {
    "B/1.jpg": {
      "relative_path": "B/1.jpg",
      "file_size": 18446744073709551615,
      "modified_unix": -9223372036854775808,
      "width": 4294967295,
      "height": 1,
      "display_count": 2,
      "last_displayed": "2025-03-01T07:00:05.1234567+01:00",
      "cycle": 3,
      "tv_content_id": "MY_F0001",
      "content_hash": "ab"
    },
    "a/2.jpg": {
      "relative_path": "a/2.jpg",
      "file_size": 1,
      "modified_unix": 2,
      "width": 3,
      "height": 4,
      "display_count": 0,
      "last_displayed": null,
      "cycle": 0,
      "tv_content_id": null,
      "content_hash": ""
    }
  },
  "alpha": null,
  "zoom": [
    1,
    {
      "a": "x",
      "b": 2
    }
  ]
})");
    // Reading the saved text back gives an equal state, so writing loses nothing that was read.
    auto again = easelry::data::load_state(paths);
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *loaded);
}

TEST(StateFile, ShortArrayRecordTakesDefaults) {
    // The six values fill the leading fields in order and the rest keep their defaults. The
    // three-element array in the next test is refused instead.
    PersistentState s = parse_state(R"({"library": {"k": ["k", 1, 2, 3, 4, 5]}})");
    LibraryRecord expected{"k", 1, 2, 3, 4, 5, std::nullopt, 0, "", {}};
    EXPECT_EQ(s.library.at("k"), expected);
}

// Each bad text must yield a message containing its expected fragment plus a position marked " at
// line ".
TEST(StateFile, ReadingRulesRejectBadText) {
    struct Case {
        std::string text;
        std::string message;
    };
    // The cases cover a wrong top-level type and text after the object. They also cover a float or
    // out-of-range number in an unsigned field, duplicate keys at both levels, missing required
    // fields, wrong value types inside a record, array records too short or too long, and a record
    // that is a bare string.
    const Case cases[] = {
        {"[]", "invalid type: sequence, expected struct PersistentState"},
        {"{} x", "trailing characters"},
        {R"({"cycle": 1.0})", "expected u64"},
        {R"({"cycle": 1, "cycle": 2})", "duplicate field `cycle`"},
        {R"({"schema_version": 4294967296})", "expected u32"},
        {R"({"last_rotation": 3})", "expected a string"},
        {R"({"library": []})", "invalid type: sequence"},
        {R"({"library": {"k": {"relative_path": "k", "file_size": 1, "modified_unix": 2, "height": 4}}})",
         "missing field `width`"},
        {R"({"library": {"k": {"file_size": 1}}})", "missing field `relative_path`"},
        {R"({"library": {"k": {)" + kRecord + R"(, "display_count": -1}}})", "expected u32"},
        {R"({"library": {"k": {)" + kRecord + R"(, "display_count": 4294967296}}})", "expected u32"},
        {R"({"library": {"k": {"relative_path": "k", "file_size": "10", "modified_unix": 2, "width": 3,
            "height": 4}}})",
         "expected u64"},
        {R"({"library": {"k": {)" + kRecord + R"(, "content_hash": null}}})", "expected a string"},
        {R"({"library": {"k": {)" + kRecord + R"(, "width": 5}}})", "duplicate field `width`"},
        {R"({"library": {"k": ["k", 1, 2]}})", "invalid length 3, expected struct LibraryRecord with 12 elements"},
        {R"({"library": {"k": ["k", 1, 2, 3, 4, 0, null, 0, null, "", "tv", {}, 12]}})", "trailing characters"},
        {R"({"library": {"k": "x"}})", "expected struct LibraryRecord"},
    };
    for (const auto& c : cases) {
        std::string message = state_error(c.text);
        EXPECT_THAT(message, HasSubstr(c.message)) << c.text;
        EXPECT_THAT(message, HasSubstr(" at line ")) << c.text;
    }
    // A record's cycle accepts the full u64 range, unlike display_count, which is limited to u32.
    // The empty message means the text read.
    EXPECT_EQ(state_error(R"({"library": {"k": {)" + kRecord + R"(, "cycle": 18446744073709551615}}})"), "");
}

TEST(OwnershipFile, RoundTripKeepsTopLevelUnknownKeysAndSortsItems) {
    TempDir dir;
    DataPaths paths = DataPaths::under(dir.path());
    // A missing ownership file loads as an empty record rather than an error.
    auto missing = easelry::data::load_ownership(paths);
    ASSERT_TRUE(missing);
    EXPECT_EQ(*missing, Ownership{});

    // The first MY_F0002 entry, with its extra note key and a different content id, is replaced by
    // the later one. MY_F0001 uses the six-element array form.
    write_file(paths.ownership_file, R"({"zoom": 1.5, "items": {
        "MY_F0002": {"content_id": "other", "source_path": "A/b.jpg", "source_fingerprint": "f",
                     "uploaded_at": "t1", "last_verified": "t1", "note": "dropped"},
        "MY_F0001": ["MY_F0001", "A/a.jpg", "g", "h", "t0", "t0"],
        "MY_F0002": {"content_id": "MY_F0002", "source_path": "A/c.jpg", "source_fingerprint": "f",
                     "uploaded_at": "t2", "last_verified": "t2"}
      }, "schema_version": 1})");
    auto loaded = easelry::data::load_ownership(paths);
    ASSERT_TRUE(loaded) << loaded.error().text;
    EXPECT_EQ(loaded->legacy_items.at("MY_F0002").source_path, "A/c.jpg");  // later entry wins
    ASSERT_TRUE(easelry::data::save_ownership(paths, *loaded));
    // Items come out sorted by key, each in object form. content_hash is written as empty where it
    // was absent, and the unknown top-level zoom is kept after the known keys.
    EXPECT_EQ(read_file(paths.ownership_file), R"({
  "schema_version": 1,
  "items": {
    "MY_F0001": {
      "content_id": "MY_F0001",
      "source_path": "A/a.jpg",
      "source_fingerprint": "g",
      "content_hash": "h",
      "uploaded_at": "t0",
      "last_verified": "t0"
    },
    "MY_F0002": {
      "content_id": "MY_F0002",
      "source_path": "A/c.jpg",
      "source_fingerprint": "f",
      "content_hash": "",
      "uploaded_at": "t2",
      "last_verified": "t2"
    }
  },
  "zoom": 1.5
})");

    // A key that differs from its content id is kept as it stands.
    Ownership odd = parse_ownership(
        R"({"items": {"k": {"content_id": "c", "source_path": "s", "source_fingerprint": "f",
            "uploaded_at": "u", "last_verified": "v"}}})");
    EXPECT_EQ(odd.legacy_items.at("k").content_id, "c");
    // The saved record came from {}, so only schema_version and an empty items map are written and
    // the earlier zoom is gone.
    ASSERT_TRUE(easelry::data::save_ownership(paths, parse_ownership("{}")));
    EXPECT_EQ(read_file(paths.ownership_file), "{\n  \"schema_version\": 1,\n  \"items\": {}\n}");
}

// Uploads belong to the television they went to. Entries of an earlier version
// ("items", no television) keep their place, so that file stays readable both ways,
// and every part survives a save.
TEST(OwnershipFile, EntriesPerTelevisionRoundTripBesideEarlierOnes) {
    TempDir dir;
    DataPaths paths = DataPaths::under(dir.path());
    // One entry text is reused in every section, so only the section it sits in differs between
    // them.
    const std::string entry = R"({"content_id": "MY_F0001", "source_path": "A/a.jpg", "source_fingerprint": "f",
                                  "content_hash": "h", "uploaded_at": "t", "last_verified": "t"})";
    write_file(paths.ownership_file, R"({"items": {"MY_F0001": )" + entry + R"(},
        "unattributed": {"MY_F0009": )" + entry +
                                         R"(},
        "televisions": {"tv-a": {"MY_F0001": )" +
                                         entry + R"(}, "tv-b": {}}})");
    auto loaded = easelry::data::load_ownership(paths);
    ASSERT_TRUE(loaded) << loaded.error().text;
    // The items section lands in legacy_items, and unattributed gets its own map.
    EXPECT_EQ(loaded->legacy_items.size(), 1u);
    EXPECT_EQ(loaded->unattributed.size(), 1u);
    // is_owned_on looks only at the named television's entries. tv-b has none, and the empty name
    // matches nothing even though the items section holds MY_F0001.
    EXPECT_TRUE(easelry::data::is_owned_on(*loaded, "tv-a", "MY_F0001"));
    EXPECT_FALSE(easelry::data::is_owned_on(*loaded, "tv-b", "MY_F0001"));
    EXPECT_FALSE(easelry::data::is_owned_on(*loaded, "", "MY_F0001"));
    ASSERT_TRUE(easelry::data::save_ownership(paths, *loaded));
    auto again = easelry::data::load_ownership(paths);
    ASSERT_TRUE(again) << again.error().text;
    // A television without entries is not written.
    EXPECT_THAT(read_file(paths.ownership_file), Not(HasSubstr("tv-b")));
    // The empty tv-b map was not written, so the reloaded record lacks it. Erasing it here makes
    // the rest of the comparison exact.
    loaded->televisions.erase("tv-b");
    EXPECT_EQ(*again, *loaded);

    // Each section must have the right shape: televisions is a map of maps, and each unattributed
    // value is an entry object.
    for (const std::string bad :
         {R"({"televisions": []})", R"({"televisions": {"tv-a": []}})", R"({"unattributed": {"c": true}})"})
        EXPECT_THAT(ownership_error(bad), HasSubstr(" at line ")) << bad;
}

// A pending upload keeps the date it was sent with; one written before the date was
// kept reads with none and is written back without it; a date of more than 64 bytes is
// damage.
TEST(OwnershipFile, PendingUploadsKeepTheirSentDateAndEarlierOnesReadWithout) {
    TempDir dir;
    DataPaths paths = DataPaths::under(dir.path());
    // The first pending upload has an image date and an empty inventory. The second has neither
    // field and carries started_at instead.
    write_file(paths.ownership_file, R"({"pending": [
        {"tv_id": "tv-a", "source_path": "A/a.jpg", "image_date": "2026:06:10 12:00:00", "inventory": []},
        {"tv_id": "tv-a", "source_path": "A/b.jpg", "started_at": "t"}]})");
    auto loaded = easelry::data::load_ownership(paths);
    ASSERT_TRUE(loaded) << loaded.error().text;
    ASSERT_EQ(loaded->pending.size(), 2u);
    EXPECT_EQ(loaded->pending[0].image_date, "2026:06:10 12:00:00");
    // An empty inventory list reads as present but empty, which differs from the absent inventory
    // of the second entry.
    EXPECT_EQ(loaded->pending[0].inventory, std::vector<std::string>{});
    EXPECT_EQ(loaded->pending[1].image_date, "");
    EXPECT_FALSE(loaded->pending[1].inventory);
    ASSERT_TRUE(easelry::data::save_ownership(paths, *loaded));
    const std::string saved = read_file(paths.ownership_file);
    // find and rfind agree only when image_date occurs exactly once, so the dateless entry is
    // written without the key.
    EXPECT_EQ(saved.find("image_date"), saved.rfind("image_date"));  // the earlier one's stays without
    auto again = easelry::data::load_ownership(paths);
    ASSERT_TRUE(again) << again.error().text;
    EXPECT_EQ(*again, *loaded);

    // A date of 65 bytes, one over the limit, is refused as damage.
    EXPECT_THAT(ownership_error(R"({"pending": [{"tv_id": "t", "source_path": "s", "image_date": ")" +
                                std::string(65, '1') + R"("}]})"),
                HasSubstr("expected at most 64"));
}

// A library record keeps the content id of its image on each television. The earlier
// form's single pair is read as that television's entry; a pair that names no
// television (still earlier records) applies only while none is known.
TEST(StateFile, OnTvRecordsAreKeptPerTelevision) {
    using Ids = std::map<std::string, std::string>;
    // These are the five required fields, shared by every object-form case below.
    const std::string head = R"("relative_path": "A/a.jpg", "file_size": 1, "modified_unix": 2, "width": 3, )"
                             R"("height": 4)";
    struct Case {
        const char* what;
        std::string record;
        Ids ids;
    };
    // The earlier pair maps tv_id to the id whichever key comes first. A pair without tv_id goes
    // under the empty name, and a null id adds nothing. The array form's eleventh element names
    // the television. A tv_content_ids entry replaces a pair read before it for the same
    // television, and a pair adds to other televisions' entries.
    const Case cases[] = {
        {"the earlier pair", "{" + head + R"(, "tv_content_id": "MY_F0001", "tv_id": "tv-a"})", {{"tv-a", "MY_F0001"}}},
        {"the earlier pair, its television first",
         "{" + head + R"(, "tv_id": "tv-a", "tv_content_id": "MY_F0001"})",
         {{"tv-a", "MY_F0001"}}},
        {"a pair naming no television", "{" + head + R"(, "tv_content_id": "MY_F0001"})", {{"", "MY_F0001"}}},
        {"a television without an id", "{" + head + R"(, "tv_content_id": null, "tv_id": "tv-a"})", {}},
        {"the array form", R"(["A/a.jpg", 1, 2, 3, 4, 0, null, 0, "MY_F0002", "h", "tv-b"])", {{"tv-b", "MY_F0002"}}},
        {"the array form naming none", R"(["A/a.jpg", 1, 2, 3, 4, 0, null, 0, "MY_F0002", "h"])", {{"", "MY_F0002"}}},
        {"two televisions",
         "{" + head + R"(, "tv_content_ids": {"tv-a": "MY_F0001", "tv-b": "MY_F0035"}})",
         {{"tv-a", "MY_F0001"}, {"tv-b", "MY_F0035"}}},
        {"a later entry over the earlier pair",
         "{" + head + R"(, "tv_content_id": "MY_F0009", "tv_id": "tv-a", "tv_content_ids": {"tv-a": "MY_F0001"}})",
         {{"tv-a", "MY_F0001"}}},
        {"the earlier pair beside another television's entry",
         "{" + head + R"(, "tv_content_ids": {"tv-b": "MY_F0035"}, "tv_content_id": "MY_F0001", "tv_id": "tv-a"})",
         {{"tv-a", "MY_F0001"}, {"tv-b", "MY_F0035"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case sits in a state whose top-level tv_id is tv-a. The expectations show that
        // this does not attribute a record's unnamed pair.
        PersistentState s = parse_state(R"({"tv_id": "tv-a", "library": {"A/a.jpg": )" + c.record + "}}");
        const auto& record = s.library.at("A/a.jpg");
        EXPECT_EQ(record.tv_content_ids, c.ids);
        // content_id_on must agree with the map for each name, the empty one included, giving
        // nullopt where the map has no entry rather than falling back to another.
        for (const char* tv : {"tv-a", "tv-b", ""}) {
            auto entry = c.ids.find(tv);
            EXPECT_EQ(easelry::data::content_id_on(record, tv),
                      entry == c.ids.end() ? std::nullopt : std::optional<std::string>(entry->second))
                << tv;
        }
        // Writing and reading each state back leaves it unchanged.
        EXPECT_EQ(parse_state(easelry::data::state_text(s)), s);
    }

    // Written: each television's entry by its id; one naming none as before.
    LibraryRecord both{.relative_path = "A/a.jpg", .tv_content_ids = {{"tv-a", "MY_F0001"}, {"tv-b", "MY_F0035"}}};
    // Builds a one-record state and pulls that record back out of its written JSON.
    auto record_json = [](const LibraryRecord& record) {
        easelry::data::PersistentState s;
        s.library["A/a.jpg"] = record;
        return nlohmann::json::parse(easelry::data::state_text(s))["library"]["A/a.jpg"];
    };
    auto written = record_json(both);
    // With only television-named entries, tv_content_id is written as null, the map carries the
    // ids, and no tv_id is written.
    EXPECT_EQ(written["tv_content_id"], nullptr);
    EXPECT_EQ(written["tv_content_ids"].dump(), R"({"tv-a":"MY_F0001","tv-b":"MY_F0035"})");
    EXPECT_FALSE(written.contains("tv_id"));
    // A record whose only entry has the empty name is written in the earlier single-field form.
    LibraryRecord earlier{.relative_path = "A/a.jpg", .tv_content_ids = {{"", "MY_F0001"}}};
    written = record_json(earlier);
    EXPECT_EQ(written["tv_content_id"], "MY_F0001");
    EXPECT_FALSE(written.contains("tv_content_ids"));
}

// Attributing an earlier id: only the one that matches moves, to that television.
TEST(StateFile, AnEarlierIdIsAttributedOnlyWhenItMatches) {
    using Ids = std::map<std::string, std::string>;
    // The unnamed MY_F0001 moves to tv-a only when the id passed matches it. The mismatching call
    // leaves every entry as it was, and tv-b's entry is untouched both times.
    LibraryRecord record{.tv_content_ids = {{"", "MY_F0001"}, {"tv-b", "MY_F0035"}}};
    easelry::data::attribute_earlier_content_id(record, "tv-a", "MY_F0002");
    EXPECT_EQ(record.tv_content_ids, (Ids{{"", "MY_F0001"}, {"tv-b", "MY_F0035"}}));
    easelry::data::attribute_earlier_content_id(record, "tv-a", "MY_F0001");
    EXPECT_EQ(record.tv_content_ids, (Ids{{"tv-a", "MY_F0001"}, {"tv-b", "MY_F0035"}}));
}

TEST(OwnershipFile, ReadingRulesRejectBadText) {
    // Holds every required field except last_verified, so cases can differ by one field.
    const std::string base = R"("content_id": "c", "source_path": "s", "source_fingerprint": "f", "uploaded_at": "u")";
    struct Case {
        std::string text;
        std::string message;
    };
    // The cases cover wrong top-level and items types, null items, duplicate keys at both levels,
    // a negative schema_version, and missing or null fields. They also cover six-element array
    // entries given five or seven values, and a bare boolean entry.
    const Case cases[] = {
        {"7", "invalid type: integer `7`, expected struct Ownership"},
        {R"({"items": null})", "invalid type: null, expected a map"},
        {R"({"items": []})", "invalid type: sequence, expected a map"},
        {R"({"items": {}, "items": {}})", "duplicate field `items`"},
        {R"({"schema_version": -1})", "expected u32"},
        {R"({"items": {"c": {)" + base + R"(}}})", "missing field `last_verified`"},
        {R"({"items": {"c": {"content_id": "c", "source_path": null}}})", "invalid type: null, expected a string"},
        {R"({"items": {"c": {)" + base + R"(, "last_verified": "v", "uploaded_at": "w"}}})",
         "duplicate field `uploaded_at`"},
        {R"({"items": {"c": ["c", "s", "f", "h", "u"]}})",
         "invalid length 5, expected struct OwnedArtwork with 6 elements"},
        {R"({"items": {"c": ["c", "s", "f", "h", "u", "v", "w"]}})", "trailing characters"},
        {R"({"items": {"c": true}})", "expected struct OwnedArtwork"},
    };
    for (const auto& c : cases) {
        std::string message = ownership_error(c.text);
        EXPECT_THAT(message, HasSubstr(c.message)) << c.text;
        EXPECT_THAT(message, HasSubstr(" at line ")) << c.text;
    }
}

// A damaged record is reported to the caller, never replaced unseen: the next save
// moves it aside with an ERROR log line and then writes the new record.
TEST(RecordFiles, DamagedFileIsReportedAndMovedAsideBeforeTheNextSave) {
    TempDir dir;
    DataPaths paths = DataPaths::under(dir.path());
    // reset_for_tests runs before init and again at the end, so this log is never seen by other
    // tests.
    fs::path log_file = dir / "easelry.log";
    easelry::log::reset_for_tests();
    ASSERT_TRUE(easelry::log::init_log(log_file));

    struct File {
        fs::path path;
        std::function<easelry::Status()> load_then_save;
    };
    // Each check loads the file, expects an InvalidData error whose text begins with the file's
    // path, and then saves a fresh record over it.
    const File files[] = {
        {paths.state_file,
         [&]() -> easelry::Status {
             auto loaded = easelry::data::load_state(paths);
             EXPECT_FALSE(loaded);
             // If the load succeeds unexpectedly, the save is skipped and error() is never called
             // on a value. The file checks below then fail instead.
             if (loaded) return {};
             EXPECT_EQ(loaded.error().kind, easelry::ErrorKind::InvalidData);
             EXPECT_THAT(loaded.error().text, StartsWith(paths.state_file.string() + ": "));
             return easelry::data::save_state(paths, easelry::data::default_state());
         }},
        {paths.ownership_file,
         [&]() -> easelry::Status {
             auto loaded = easelry::data::load_ownership(paths);
             EXPECT_FALSE(loaded);
             if (loaded) return {};
             EXPECT_EQ(loaded.error().kind, easelry::ErrorKind::InvalidData);
             EXPECT_THAT(loaded.error().text, StartsWith(paths.ownership_file.string() + ": "));
             return easelry::data::save_ownership(paths, Ownership{});
         }},
    };
    for (const auto& f : files) {
        // The same unterminated text damages both files.
        write_file(f.path, R"({"cycle": "damaged")");
        ASSERT_TRUE(f.load_then_save());
        int aside = 0;
        for (const auto& entry : fs::directory_iterator(f.path.parent_path())) {
            std::string name = entry.path().filename().string();
            // Counts files in the same directory whose name is the file's name followed by
            // .corrupt-. Exactly one must exist, holding the damaged text byte for byte.
            if (name.rfind(f.path.filename().string() + ".corrupt-", 0) == 0) {
                ++aside;
                EXPECT_EQ(read_file(entry.path()), R"({"cycle": "damaged")");
            }
        }
        EXPECT_EQ(aside, 1) << f.path;
        // The new record then sits at the original path.
        EXPECT_THAT(read_file(f.path), StartsWith("{\n  \"schema_version\": 1"));
    }
    std::string log = read_file(log_file);
    // Each damaged file produces its own ERROR line naming its path.
    EXPECT_THAT(log, HasSubstr("[ERROR] The damaged file " + paths.state_file.string()));
    EXPECT_THAT(log, HasSubstr("[ERROR] The damaged file " + paths.ownership_file.string()));
    easelry::log::reset_for_tests();
}

// A backup beside the state file is read only while the state file itself is missing. Once the
// file exists it wins, and a later save leaves no backup behind.
TEST(RecordFiles, BackupIsReadOnlyWhenTheFileIsMissing) {
    TempDir dir;
    DataPaths paths = DataPaths::under(dir.path());
    fs::path bak = paths.state_file;
    // replace_extension swaps the path's last extension for json.bak.
    bak.replace_extension("json.bak");
    write_file(bak, R"({"cycle": 7})");
    auto from_backup = easelry::data::load_state(paths);
    ASSERT_TRUE(from_backup);
    EXPECT_EQ(from_backup->cycle, 7u);
    write_file(paths.state_file, R"({"cycle": 8})");
    auto from_file = easelry::data::load_state(paths);
    ASSERT_TRUE(from_file);
    EXPECT_EQ(from_file->cycle, 8u);
    ASSERT_TRUE(easelry::data::save_state(paths, *from_file));
    // The successful save removes the backup.
    EXPECT_FALSE(fs::exists(bak));
}

}  // namespace
