/*
 * Tests for the collections manifest and for the folders it describes. Manifest tests load, save
 * and parse collections.json text, checking key order, unknown keys, error messages, size bounds
 * and copies kept aside. Name tests check how display names become folder names and how names and
 * file paths are made unique. The CollectionFolders fixture gives each test a fresh DataPaths
 * tree, and block_manifest_saves makes every save of the manifest fail. Create, sync, rename and
 * remove are then checked against real folders, links and failed saves.
 */
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "data/data_paths.h"
#include "data/json_reader.h"
#include "data/json_store.h"
#include "library/collections/collection_folders.h"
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

// The text is parsed with read_manifest directly, with no file involved. The function returns the
// ReadError message, or an empty string when the text parses.
std::string manifest_error(const std::string& text) {
    try {
        (void)easelry::data::json::parse_record(text, [](auto& r) { return easelry::library::read_manifest(r); });
        return "";
    } catch (const easelry::data::json::ReadError& e) { return e.what(); }
}

// Items keep their order, known keys are written first in a fixed order, and schema_version is
// always written. Unknown keys follow in sorted order at both levels: alpha before zeta, beta
// before zoom, a before b.
TEST(ManifestFile, RoundTripKeepsOrderAndUnknownKeysAtBothLevels) {
    TempDir dir;
    fs::path file = dir / "data" / "collections.json";
    // A manifest file that does not exist loads as an empty Manifest, and loading does not create
    // the file.
    auto missing = easelry::library::load_collections(file);
    ASSERT_TRUE(missing);
    EXPECT_EQ(*missing, Manifest{});
    EXPECT_FALSE(fs::exists(file));

    fs::create_directories(file.parent_path());
    // "alpha" is repeated inside an item. Unlike a repeated known field, which ReadingRules shows
    // is refused, the unknown key keeps its last value, "y".
    write_file(file, R"({"zoom": {"b": 1, "a": 2}, "items": [
        {"name": "Zed", "folder": "Z", "zeta": 1, "alpha": "x", "alpha": "y"},
        {"folder": "A", "name": "A", "include_in_rotation": false, "created_at": "t"},
        {"folder": "A", "name": "A again"}
      ], "beta": []})");
    auto loaded = easelry::library::load_collections(file);
    ASSERT_TRUE(loaded) << loaded.error().text;
    ASSERT_EQ(loaded->items.size(), 3u);  // the same folder twice reads as two entries
    EXPECT_TRUE(loaded->items[0].include_in_rotation);
    // A missing include_in_rotation reads as true, and a missing created_at reads as an empty
    // string.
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
    // Loading the saved text again gives a manifest equal to the first one, so a round trip is
    // stable.
    auto again = easelry::library::load_collections(file);
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *loaded);

    // An empty manifest still writes schema_version and an empty items list.
    ASSERT_TRUE(easelry::library::save_collections(file, Manifest{}));
    EXPECT_EQ(read_file(file), "{\n  \"schema_version\": 1,\n  \"items\": []\n}");
}

TEST(ManifestFile, ReadingRulesRejectBadText) {
    struct Case {
        std::string text;
        std::string message;
    };
    // The cases cover wrong types, nulls, duplicates of known fields, non-integer versions,
    // missing required fields and trailing text. An empty item reports `folder` as missing before
    // `name`.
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
    // Each message must name the fault and give a position containing " at line ".
    for (const auto& c : cases) {
        std::string message = manifest_error(c.text);
        EXPECT_THAT(message, HasSubstr(c.message)) << c.text;
        EXPECT_THAT(message, HasSubstr(" at line ")) << c.text;
    }
}

// An empty file fails as InvalidData. Its message is prefixed with the file's path, then the
// parser's end-of-input text.
TEST(ManifestFile, DamagedFileFailsWithItsPath) {
    TempDir dir;
    fs::path file = dir / "collections.json";
    write_file(file, "");
    auto loaded = easelry::library::load_collections(file);
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().kind, easelry::ErrorKind::InvalidData);
    EXPECT_THAT(loaded.error().text, ::testing::StartsWith(file.string() + ": EOF while parsing a value"));
}

// As the other record files: a newer version's keys past their room are left out and
// the file kept aside before a save without them; values past the file's bound refuse it.
TEST(ManifestFile, UnknownKeysPastTheirRoomAreLeftOutAndAFilePastItsBoundsIsRefused) {
    TempDir dir;
    fs::path file = dir / "data" / "collections.json";
    fs::create_directories(file.parent_path());
    // The lambda joins `count` copies of `element` with commas, to build a large JSON array.
    auto repeated = [](std::string_view element, std::size_t count) {
        std::string out;
        for (std::size_t i = 0; i < count; ++i) out += std::string(i > 0 ? "," : "") + std::string(element);
        return out;
    };
    // The lambda collects the contents of every collections.json.corrupt-* file and deletes each
    // one. Each later check therefore sees only the copies made since the last call.
    auto kept_aside = [&] {
        std::vector<std::string> kept;
        for (const auto& e : fs::directory_iterator(file.parent_path()))
            if (e.path().filename().string().starts_with("collections.json.corrupt-")) {
                kept.push_back(read_file(e.path()));
                fs::remove(e.path());
            }
        return kept;
    };
    // 2,000,000 empty objects sit under an unknown key inside an item, next to one small unknown
    // key at the top level.
    const std::string many_unknown = R"({"items": [{"folder": "A", "name": "A", "newer": [)" +
                                     repeated("{}", 2'000'000) + R"(]}], "newer_small": 1})";
    write_file(file, many_unknown);
    auto loaded = easelry::library::load_collections(file);
    ASSERT_TRUE(loaded) << loaded.error().text;
    ASSERT_EQ(loaded->items.size(), 1u);
    // The oversized unknown array inside the item is dropped entirely, while the small top-level
    // unknown key is kept. The save puts the original text aside and writes a file without
    // "newer".
    EXPECT_TRUE(loaded->items[0].extra.empty());
    EXPECT_EQ(loaded->extra.size(), 1u);
    ASSERT_TRUE(easelry::library::save_collections(file, *loaded));
    EXPECT_EQ(kept_aside(), std::vector<std::string>{many_unknown});
    EXPECT_EQ(read_file(file).find("\"newer\""), std::string::npos);

    // 200,000 entries, each with two known fields, pass the limit in
    // kCollectionsBounds.max_values. The whole file is then refused, with a message naming the
    // path and that limit.
    const std::string many_known = R"({"items": [)" + repeated(R"({"folder":"A","name":"A"})", 200'000) + "]}";
    write_file(file, many_known);
    loaded = easelry::library::load_collections(file);
    ASSERT_FALSE(loaded);
    EXPECT_THAT(loaded.error().text,
                ::testing::StartsWith(file.string() + ": more than " +
                                      std::to_string(easelry::data::kCollectionsBounds.max_values) +
                                      " values, more than such a file holds"));
    ASSERT_TRUE(easelry::library::save_collections(file, Manifest{}));
    // Saving over a refused file first keeps its original contents aside.
    EXPECT_EQ(kept_aside(), std::vector<std::string>{many_known});
}

using easelry::data::DataPaths;
using namespace easelry::library;

TEST(CollectionFolderName, FollowsTheCharacterAndLengthRules) {
    const std::string seventy(70, 'a');
    const std::string space_at_65 = std::string(64, 'b') + " tail";
    // The cut to 64 characters lands on the space, which is then dropped. So 63 'c' plus " tail"
    // gives 63 'c'. With the space at index 64, 64 'b' are kept and the tail is gone.
    const std::string space_at_64 = std::string(63, 'c') + " tail";
    struct Case {
        std::string display;
        std::string folder;
    };
    // The cases show the rules at work. Punctuation, separators, symbols, invalid bytes and every
    // kind of white space become single spaces, and outer spaces are trimmed. Letters, marks and
    // numbers of any script stay, as do "_" and "-". A name left empty becomes "collection".
    // Windows device names get a "collection " prefix, whatever their case or outer spaces and
    // even with a superscript digit, but com0, lpt10 and com⁴ do not. "nul.txt" no longer matches
    // once its dot becomes a space.
    const Case cases[] = {
        {"Summer / Beach 2024!", "Summer Beach 2024"},
        {"  a..b  ", "a b"},
        {"Café (été)", "Café (été)"},
        {"日本の絵", "日本の絵"},
        {"हिंदी", "हिंदी"},  // vowel signs are Alphabetic, not letters
        {"x² Ⅻ", "x² Ⅻ"},  // other and letter numbers stay
        {"snake_case-name", "snake_case-name"},
        {"a\tb\nc\u00a0d", "a b c d"},  // every kind of white space becomes one space
        {"Art 🎨: C:\\x", "Art C x"},
        {"a\xff"
         "b",
         "a b"},  // bytes that are not UTF-8
        {"...", "collection"},
        {"!!!", "collection"},
        {"    ", "collection"},
        {"", "collection"},
        {"NUL", "collection NUL"},
        {"Con", "collection Con"},
        {" com1 ", "collection com1"},
        {"LPT9", "collection LPT9"},
        {"com0", "com0"},
        {"lpt10", "lpt10"},
        {"COM\u00b2", "collection COM\u00b2"},  // Windows reads superscript digits as port numbers
        {"com\u2074", "com\u2074"},
        {"nul.txt", "nul txt"},
        {seventy, std::string(64, 'a')},
        {space_at_65, std::string(64, 'b')},
        {space_at_64, std::string(63, 'c')},
        {std::string(63, 'd') + "éé", std::string(63, 'd') + "é"},  // characters, not bytes
    };
    for (const auto& c : cases) EXPECT_EQ(collection_folder_name(c.display), c.folder) << c.display;
}

TEST(UniqueDisplayName, IgnoresAsciiCaseOnly) {
    struct Case {
        std::string base;
        std::vector<std::string> taken;
        std::string result;
    };
    // Counting starts at 2 and takes the first free number. A taken "Art 2" does not block the
    // bare "Art". "É" and "é" count as different, because only ASCII letters are folded. In the
    // last case, X, x 2, X 3 and x 4 are all taken, which leaves "x 5".
    const Case cases[] = {
        {"Art", {}, "Art"},        {"Art", {"art"}, "Art 2"}, {"Art", {"art", "ART 2"}, "Art 3"},
        {"Art", {"Art 2"}, "Art"}, {"É", {"é"}, "É"},         {"x", {"X", "x 2", "X 3", "x 4"}, "x 5"},
    };
    for (const auto& c : cases) EXPECT_EQ(unique_display_name(c.base, c.taken), c.result) << c.base;
}

// The counter "-N" goes before the last extension and starts at 2. With x.JPG and x-2.JPG taken,
// x.JPG gives x-3.JPG, and archive.tar.gz gives archive.tar-2.gz. A name that starts with a dot,
// has no extension, or is "..", takes the suffix at its end, while "photo." keeps its trailing dot
// after it. Only the source's file name matters, not its folder.
TEST(UniqueFilePath, CountsUpFromTheSourceName) {
    TempDir dir;
    fs::path folder = dir / "target";
    fs::create_directories(folder);
    for (const char* name : {"x.JPG", "x-2.JPG", ".hidden", "noext", "archive.tar.gz", "photo."}) {
        write_file(folder / name, "");
    }
    // A dangling link still blocks its name, so "lake.jpg" resolves to "lake-2.jpg".
    fs::create_symlink(dir / "nowhere.jpg", folder / "lake.jpg");  // a dangling link is taken too
    struct Case {
        std::string source;
        std::string result;
    };
    const Case cases[] = {
        {"x.JPG", "x-3.JPG"},       {".hidden", ".hidden-2"},
        {"noext", "noext-2"},       {"archive.tar.gz", "archive.tar-2.gz"},
        {"photo.", "photo-2."},     {"lake.jpg", "lake-2.jpg"},
        {"fresh.png", "fresh.png"}, {"..", "..-2"},
    };
    for (const auto& c : cases) {
        fs::path got = unique_file_path(folder, dir / "elsewhere" / c.source);
        EXPECT_EQ(got, folder / c.result) << c.source;
    }
    // Only the last component of the source is used. A byte that is not valid UTF-8 becomes U+FFFD
    // (bytes EF BF BD) in the new name.
    EXPECT_EQ(unique_file_path(folder, "a/b\xff.jpg"), folder / "b\xef\xbf\xbd.jpg");
}

// Each test gets a fresh temporary tree. DataPaths::under places data_dir, collections_dir and
// collections_file inside it.
class CollectionFolders : public ::testing::Test {
protected:
    TempDir dir;
    DataPaths paths = DataPaths::under(dir.path());

    void make_folders(std::initializer_list<const char*> names) {
        for (const char* n : names) fs::create_directories(paths.collections_dir / n);
    }
    std::vector<std::string> folders_of(const Manifest& m) {
        std::vector<std::string> out;
        for (const auto& c : m.items) out.push_back(c.folder);
        return out;
    }
    // Saves of the manifest fail while its temporary companion is a folder.
    void block_manifest_saves() {
        fs::create_directories(fs::path(paths.collections_file).replace_extension("json.tmp"));
    }
};

TEST_F(CollectionFolders, CreateMakesUniqueFoldersAndKeepsTypedNames) {
    make_folders({"art"});
    Manifest m;
    m.items.push_back(Collection{"art", "art", true, "", {}});
    // The typed name is trimmed to "Art". The existing entry's folder "art" clashes with it under
    // ASCII case folding, so the new folder is "Art 2". The stored name drops the outer spaces but
    // keeps the rest of the text, so "Beach / 2024!" stays as typed while its folder becomes
    // "Beach 2024".
    auto first = create_collection(paths, m, "  Art ");
    ASSERT_TRUE(first) << first.error().text;
    EXPECT_EQ(*first, "Art 2");
    // A second "Art" now clashes with both "art" and "Art 2", so it gets "Art 3".
    auto second = create_collection(paths, m, "Art");
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, "Art 3");
    auto odd = create_collection(paths, m, "Beach / 2024!");
    ASSERT_TRUE(odd);
    EXPECT_EQ(*odd, "Beach 2024");
    EXPECT_TRUE(fs::is_directory(paths.collections_dir / "Art 2"));
    EXPECT_TRUE(fs::is_directory(paths.collections_dir / "Art 3"));
    ASSERT_EQ(m.items.size(), 4u);
    EXPECT_EQ(m.items[1].name, "Art");
    EXPECT_EQ(m.items[3].name, "Beach / 2024!");
    EXPECT_TRUE(m.items[3].include_in_rotation);
    EXPECT_FALSE(m.items[3].created_at.empty());
    auto stored = load_collections(paths.collections_file);
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, m);
}

TEST_F(CollectionFolders, CreateCountsFoldersOnDiskAsTaken) {
    // A folder without an entry (made by hand, or another spelling on a file system that
    // ignores case) must not be shared by a second collection.
    make_folders({"ART"});
    Manifest m;
    auto made = create_collection(paths, m, "art");
    ASSERT_TRUE(made);
    EXPECT_EQ(*made, "art 2");
    // A plain file counts as taken too, so "Notes" on disk pushes "notes" to "notes 2".
    write_file(paths.collections_dir / "Notes", "a file");
    auto beside_file = create_collection(paths, m, "notes");
    ASSERT_TRUE(beside_file);
    EXPECT_EQ(*beside_file, "notes 2");
}

TEST_F(CollectionFolders, CreateFailures) {
    Manifest m;
    // A name that is only white space is refused before any change. The manifest is untouched, and
    // collections_dir is not even created.
    auto blank = create_collection(paths, m, " \t ");
    ASSERT_FALSE(blank);
    EXPECT_EQ(blank.error().text, "Enter a name for the collection");
    EXPECT_TRUE(m.items.empty());
    EXPECT_FALSE(fs::exists(paths.collections_dir));

    // With saves blocked, the folder is still made and the entry stays in the caller's manifest.
    // The error text starts with "Saving <path>: ".
    block_manifest_saves();
    auto unsaved = create_collection(paths, m, "Kept");
    ASSERT_FALSE(unsaved);
    EXPECT_THAT(unsaved.error().text, ::testing::StartsWith("Saving " + paths.collections_file.string() + ": "));
    EXPECT_TRUE(fs::is_directory(paths.collections_dir / "Kept"));
    ASSERT_EQ(m.items.size(), 1u);  // the caller's manifest keeps the entry
}

// The stored manifest mixes entries with and without folders. One entry keeps an unknown key so
// the test can show that it survives.
TEST_F(CollectionFolders, SyncDropsGoneEntriesAndAppendsNewFoldersInByteOrder) {
    Manifest stored;
    stored.items = {Collection{"B", "Bee", false, "t", {{"k", 1}}},
                    Collection{"Gone", "Gone", true, "", {}},
                    Collection{"A", "A", true, "", {}},
                    Collection{"Art", "Art", true, "", {}},
                    Collection{".thumbs", ".thumbs", true, "", {}},
                    Collection{"../data", "up", true, "", {}}};
    ASSERT_TRUE(save_collections(paths.collections_file, stored));
    // Besides real folders, the tree gets names holding ":" and "\\", a loose file, and a symlink
    // to a folder outside.
    make_folders({"A", "B", "c", "D", "art", ".thumbs", "x:y", "x\\y"});
    write_file(paths.collections_dir / "loose.jpg", "");
    TempDir outside;
    fs::create_directory_symlink(outside.path(), paths.collections_dir / "Linked");

    std::vector<LeftOutFolder> left_out;
    auto synced = sync_collection_manifest(paths, nullptr, &left_out);
    ASSERT_TRUE(synced) << synced.error().text;
    // Entries "Gone", "../data" and hidden ".thumbs" are dropped, and so is "Art", which has no
    // folder with exactly that name. The kept entries B and A stay in stored order. New folders
    // are then appended in byte order: "D" (0x44) comes before "art" and "c".
    EXPECT_EQ(folders_of(*synced), (std::vector<std::string>{"B", "A", "D", "art", "c"}));
    // The folders not taken are named, the hidden one and the loose file are not.
    std::vector<std::string> named;
    for (const auto& folder : left_out)
        named.push_back(folder.name + (folder.link ? " (link): " : ": ") + folder.reason);
    std::sort(named.begin(), named.end());
    EXPECT_EQ(named, (std::vector<std::string>{"Linked (link): a collection is a folder of its own, not a link",
                                               "x:y: its name holds a \"/\", \"\\\" or \":\"",
                                               "x\\y: its name holds a \"/\", \"\\\" or \":\""}));
    // A kept entry keeps every field it had, including its unknown keys.
    EXPECT_EQ(synced->items[0], stored.items[0]);  // kept entries keep everything
    EXPECT_EQ(synced->items[3].name, "art");
    EXPECT_TRUE(synced->items[3].include_in_rotation);
    auto reloaded = load_collections(paths.collections_file);
    ASSERT_TRUE(reloaded);
    EXPECT_EQ(*reloaded, *synced);

    // Nothing changed: the file is not written again.
    fs::remove(paths.collections_file);
    ASSERT_TRUE(save_collections(paths.collections_file, *synced));
    auto before = fs::last_write_time(paths.collections_file);
    // The file's time is set back an hour. If the time is still that value after the next sync, no
    // write took place.
    fs::last_write_time(paths.collections_file, before - std::chrono::hours(1));
    ASSERT_TRUE(sync_collection_manifest(paths));
    EXPECT_EQ(fs::last_write_time(paths.collections_file), before - std::chrono::hours(1));
}

// An empty library still gets its collections folder, but no manifest is written when there are no
// entries.
TEST_F(CollectionFolders, SyncOfAnEmptyLibraryWritesNothing) {
    auto synced = sync_collection_manifest(paths);
    ASSERT_TRUE(synced);
    EXPECT_TRUE(synced->items.empty());
    EXPECT_TRUE(fs::is_directory(paths.collections_dir));
    EXPECT_FALSE(fs::exists(paths.collections_file));
}

// A manifest that cannot be read hides no collection: the folders are listed again by
// their names, the damaged file is kept aside, and the note says so once.
TEST_F(CollectionFolders, ADamagedManifestIsKeptAsideAndTheFoldersAreListedAgain) {
    struct Case {
        const char* what;
        std::string bytes;  // none: a folder where the file belongs
        const char* cause;
    };
    const Case cases[] = {
        {"cut short", R"({"schema_version": 1, "items": [{"folder": "A", "name": "Lakes")", "EOF while parsing"},
        {"garbage", "\x01\x02garbage", "expected value"},
        {"not UTF-8", "{\"items\": [{\"folder\": \"A\", \"name\": \"\xff\"}]}", "valid UTF-8"},
        {"of another shape", R"({"items": 1})", "invalid type"},
        {"a folder", "", ""},
    };
    for (const auto& c : cases) {
        // Each case starts from an empty data folder, so a copy kept aside by an earlier case is
        // not counted.
        fs::remove_all(paths.data_dir);
        make_folders({"B", "A"});
        write_file(paths.collections_dir / "A" / "a.jpg", "a");
        // An empty `bytes` value stands for the directory case: a folder is created where
        // collections.json belongs.
        if (c.bytes.empty()) fs::create_directories(paths.collections_file);
        else write_file(paths.collections_file, c.bytes);

        std::string note;
        // The sync still succeeds. It lists A and B in byte order with default fields, and fills
        // `note` with the file's path and the cause.
        auto synced = sync_collection_manifest(paths, &note);
        ASSERT_TRUE(synced) << c.what << ": " << synced.error().text;
        EXPECT_EQ(folders_of(*synced), (std::vector<std::string>{"A", "B"})) << c.what;
        EXPECT_EQ(synced->items[0].name, "A");
        EXPECT_TRUE(synced->items[0].include_in_rotation);
        EXPECT_THAT(note, ::testing::StartsWith(paths.collections_file.string() + ": ")) << c.what;
        EXPECT_THAT(note, HasSubstr(c.cause)) << c.what;

        std::vector<fs::path> kept;
        for (const auto& e : fs::directory_iterator(paths.data_dir))
            if (e.path().filename().string().starts_with("collections.json.corrupt-")) kept.push_back(e.path());
        // Exactly one copy is kept aside, whether the damage was a file or a directory. The note
        // names that copy's path.
        ASSERT_EQ(kept.size(), 1u) << c.what;
        EXPECT_THAT(note, HasSubstr("kept as " + kept[0].string())) << c.what;
        if (c.bytes.empty()) EXPECT_TRUE(fs::is_directory(kept[0]));
        else EXPECT_EQ(read_file(kept[0]), c.bytes) << c.what;
        auto stored = load_collections(paths.collections_file);
        ASSERT_TRUE(stored) << c.what;
        EXPECT_EQ(*stored, *synced);

        // Told once: the next sync reads the new file.
        std::string again;
        // The second sync reads the freshly written manifest cleanly, so it leaves the note empty.
        ASSERT_TRUE(sync_collection_manifest(paths, &again));
        EXPECT_EQ(again, "") << c.what;
    }
}

TEST_F(CollectionFolders, SyncFailures) {
    make_folders({"New"});
    block_manifest_saves();
    // The sync finds the new folder "New", so it has to save. A save that fails is returned as an
    // error with the "Saving <path>: " prefix.
    auto unsaved = sync_collection_manifest(paths);
    ASSERT_FALSE(unsaved);
    EXPECT_THAT(unsaved.error().text, ::testing::StartsWith("Saving " + paths.collections_file.string() + ": "));
}

// The sync gives entries in byte order B, Hand, Old, each named after its folder.
TEST_F(CollectionFolders, RenameMovesTheFolderAndSavesTheManifest) {
    make_folders({"Old", "B", "Hand"});
    write_file(paths.collections_dir / "Old" / "x.jpg", "x");
    auto m = sync_collection_manifest(paths);
    ASSERT_TRUE(m);

    // After trimming, the new name maps to the folder the collection already has. Nothing moves,
    // and manifest_saved reports that no save happened.
    auto same = rename_collection(paths, *m, "Old", "  Old ");
    ASSERT_TRUE(same);
    EXPECT_FALSE(same->manifest_saved);
    EXPECT_EQ(same->new_folder, "Old");

    auto renamed = rename_collection(paths, *m, "Old", "Beach: 2024!");
    ASSERT_TRUE(renamed) << renamed.error().text;
    EXPECT_EQ(renamed->old_folder, "Old");
    EXPECT_EQ(renamed->new_folder, "Beach 2024");
    EXPECT_EQ(read_file(paths.collections_dir / "Beach 2024" / "x.jpg"), "x");
    EXPECT_FALSE(fs::exists(paths.collections_dir / "Old"));
    auto stored = load_collections(paths.collections_file);
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, *m);

    // Names of other entries and of folders on disk are taken.
    fs::create_directories(paths.collections_dir / "hand 2");
    // "b" clashes with the existing folder "B" under ASCII case folding, so the rename gets "b 2".
    auto taken = rename_collection(paths, *m, "Beach 2024", "b");
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->new_folder, "b 2");
    // "HAND" clashes with the entry "Hand", and "hand 2" exists on disk. Both count
    // case-insensitively, so the first free name is "HAND 3".
    auto beside_disk = rename_collection(paths, *m, "b 2", "HAND");
    ASSERT_TRUE(beside_disk);
    EXPECT_EQ(beside_disk->new_folder, "HAND 3");
    // The rename keeps the entry at its place in the list. After sync, the items were B, Hand and
    // Old in byte order, so index 2 is the renamed entry and index 1 is still "Hand".
    EXPECT_EQ(m->items[1].folder, "Hand");  // the other entries stay as they were
    EXPECT_EQ(m->items[2].name, "HAND");

    // Renaming an unknown folder fails with the same "no longer exists" text that hostile names
    // get below.
    auto gone = rename_collection(paths, *m, "Nope", "x");
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error().text, "Collection \"Nope\" no longer exists");
    // A name that is blank after trimming is refused before any folder is looked up.
    auto blank = rename_collection(paths, *m, "B", " ");
    ASSERT_FALSE(blank);
    EXPECT_EQ(blank.error().text, "Enter a name for the collection");
}

// This test renames a collection while saves are blocked.
TEST_F(CollectionFolders, RenameWhoseSaveFailsRenamesTheFolderBack) {
    make_folders({"Old"});
    write_file(paths.collections_dir / "Old" / "x.jpg", "x");
    auto m = sync_collection_manifest(paths);
    ASSERT_TRUE(m);
    const Manifest before = *m;
    block_manifest_saves();
    auto renamed = rename_collection(paths, *m, "Old", "New");
    ASSERT_FALSE(renamed);
    EXPECT_THAT(renamed.error().text, ::testing::StartsWith("Saving " + paths.collections_file.string() + ": "));
    // A failed save moves the folder back under its old name with its contents, and no "New"
    // folder is left behind.
    EXPECT_EQ(read_file(paths.collections_dir / "Old" / "x.jpg"), "x");
    EXPECT_FALSE(fs::exists(paths.collections_dir / "New"));
    // The caller's manifest compares equal to the copy taken before the rename.
    EXPECT_EQ(*m, before);
}

// The folder holds a nested file, a link to a folder outside, and a link to a file outside.
TEST_F(CollectionFolders, RemoveDeletesLinksAsLinks) {
    TempDir outside;
    write_file(outside / "keep.jpg", "keep");
    make_folders({"Doomed/sub"});
    write_file(paths.collections_dir / "Doomed" / "sub" / "a.jpg", "a");
    fs::create_directory_symlink(outside.path(), paths.collections_dir / "Doomed" / "dir-link");
    fs::create_symlink(outside / "keep.jpg", paths.collections_dir / "Doomed" / "sub" / "file-link.jpg");
    auto m = sync_collection_manifest(paths);
    ASSERT_TRUE(m);
    ASSERT_TRUE(remove_collection_folder(paths, *m, "Doomed"));
    EXPECT_FALSE(fs::exists(paths.collections_dir / "Doomed"));
    // The target of the file link outside the library still has its contents. So removal deletes
    // each link itself and never follows it.
    EXPECT_EQ(read_file(outside / "keep.jpg"), "keep");
    // A second remove of a folder that is already gone returns success.
    ASSERT_TRUE(remove_collection_folder(paths, *m, "Doomed"));  // already gone is no error
}

// Folder names from a command or a record never lead outside the collections folder.
TEST_F(CollectionFolders, NoCommandNameEscapesTheCollectionsFolder) {
    TempDir outside;
    write_file(outside / "keep.jpg", "keep");
    make_folders({"Real"});
    fs::create_directory_symlink(outside.path(), paths.collections_dir / "link");
    fs::create_directories(paths.data_dir / "sibling");
    // The hostile names include parent steps, both kinds of separator, drive names, absolute
    // paths, a trailing newline, and "link". "link" is a symlink inside collections_dir that
    // points outside it.
    const std::string hostile[] = {"..",
                                   ".",
                                   "",
                                   "../sibling",
                                   "Real/..",
                                   "a/b",
                                   "a\\b",
                                   "C:",
                                   "C:\\Windows",
                                   "/etc",
                                   outside.path().string(),
                                   "link",
                                   "Real\n",
                                   "..\\sibling"};
    Manifest m;
    // Every hostile name is given its own manifest entry. The refusals below therefore come from
    // checks on the name itself, not from a failed lookup.
    for (const auto& name : hostile) m.items.push_back(Collection{name, name, true, "", {}});
    m.items.push_back(Collection{"Real", "Real", true, "", {}});
    // For every hostile name, three things must hold. Resolving it yields nothing, renaming it
    // reports it as gone, and removing it fails.
    for (const auto& name : hostile) {
        auto path = collection_folder_path(paths, m, name);
        EXPECT_FALSE(path) << name;
        auto renamed = rename_collection(paths, m, name, "Renamed");
        // Each name is listed as an entry in `m`, yet the rename is still refused as if the
        // collection were gone.
        ASSERT_FALSE(renamed) << name;
        EXPECT_EQ(renamed.error().text, fmt::format("Collection \"{}\" no longer exists", name));
        EXPECT_FALSE(remove_collection_folder(paths, m, name)) << name;
    }
    EXPECT_EQ(read_file(outside / "keep.jpg"), "keep");
    EXPECT_TRUE(fs::is_directory(paths.data_dir / "sibling"));
    EXPECT_FALSE(fs::exists(paths.collections_dir / "Renamed"));

    // Names typed for new or renamed collections become one component inside.
    const std::string typed[] = {"..", "../../evil", "/etc/passwd", "C:\\Windows", "a/b", ".hidden", "~"};
    // Cleaning reduces ".." and "../../evil" to names that are then made safe. For each result the
    // test checks that it is one component whose parent is exactly collections_dir, and that it is
    // a real folder rather than a link.
    for (const auto& name : typed) {
        auto made = create_collection(paths, m, name);
        ASSERT_TRUE(made) << name;
        EXPECT_TRUE(is_single_folder_component(*made)) << *made;
        EXPECT_EQ((paths.collections_dir / *made).parent_path(), paths.collections_dir) << name;
        EXPECT_FALSE(fs::is_symlink(paths.collections_dir / *made)) << name;
    }
    // Each typed name is renamed onto "Real" and back again. This shows that renames clean names
    // the same way creates do, and the loop ends with "Real" in place.
    for (const auto& name : typed) {
        auto renamed = rename_collection(paths, m, "Real", name);
        ASSERT_TRUE(renamed) << name;
        EXPECT_TRUE(is_single_folder_component(renamed->new_folder));
        EXPECT_TRUE(fs::is_directory(paths.collections_dir / renamed->new_folder)) << name;
        auto back = rename_collection(paths, m, renamed->new_folder, "Real");
        ASSERT_TRUE(back);
    }
    EXPECT_EQ(read_file(outside / "keep.jpg"), "keep");
}

}  // namespace
