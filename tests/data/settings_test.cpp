/*
 * Checks how settings are loaded, saved and imported, through a fixture that writes settings text
 * into a temporary data folder and loads it with the platform's token protector. The cases cover
 * the saved layout, defaults, values outside their usual range, a damaged value costing only its
 * own setting, tokens stored protected, window-placement saves over the latest record, the import
 * of an earlier program's config.json, and errors from resolving the data folder. Saves that find
 * the file damaged leave a settings.json.corrupt-* copy of it, which several cases count.
 */
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "data/data_paths.h"
#include "data/json_store.h"
#include "data/log.h"
#include "data/settings.h"
#include "support/temp_dir.h"

namespace {

using namespace easelry::data;
using easelry::Result;
using easelry::testing::read_file;
using easelry::testing::TempDir;
using easelry::testing::write_file;

class SettingsFile : public ::testing::Test {
protected:
    // Writes the text as the settings file and loads it through the same protector that
    // save_settings uses below.
    Result<Settings> load_text(const std::string& text) {
        write_file(paths.settings_file, text);
        return load_settings(paths, *protector);
    }
    TempDir dir;
    // The key file gets its own folder, so the data folder, which cases list and remove, holds
    // only settings files.
    TempDir key_dir;
    DataPaths paths = DataPaths::under(dir.path());
#ifdef _WIN32
    std::unique_ptr<TokenProtector> protector = make_dpapi_protector();
    // The prefix marks a protected token in the saved text; the value after it depends on the
    // platform.
    static constexpr const char* kProtectedPrefix = "dpapi:";
#else
    std::unique_ptr<TokenProtector> protector = make_key_file_protector(key_dir.path());
    static constexpr const char* kProtectedPrefix = "aesgcm:";
#endif
};

TEST_F(SettingsFile, RoundTripKeepsKeyOrderLayoutAndUnknownKeysAfterTheKnownOnes) {
    auto loaded = load_text("{\"zoom\": [1, {\"b\": 2, \"a\": 1}], \"tv_ip\": \"10.1.2.3\", \"aardvark\": true}");
    ASSERT_TRUE(loaded) << loaded.error().text;
    EXPECT_EQ(loaded->tv_ip, "10.1.2.3");
    ASSERT_TRUE(save_settings(paths.settings_file, *loaded, *protector));
    // Known keys are saved in a fixed order with every default filled in, and the unknown keys
    // follow in sorted order, as do the keys of the nested object. The text uses two-space indents
    // and ends without a newline.
    EXPECT_EQ(read_file(paths.settings_file),
              "{\n"
              "  \"schema_version\": 1,\n"
              "  \"tv_ip\": \"10.1.2.3\",\n"
              "  \"token\": \"\",\n"
              "  \"library_path\": \"\",\n"
              "  \"theme\": \"system\",\n"
              "  \"rotation_enabled\": false,\n"
              "  \"rotation_time\": \"07:00\",\n"
              "  \"selection\": \"random_no_repeat\",\n"
              "  \"tv_retention\": 10,\n"
              "  \"start_with_windows\": false,\n"
              "  \"start_minimized\": false,\n"
              "  \"connect_on_startup\": true,\n"
              "  \"no_matte_by_default\": true,\n"
              "  \"window\": {\n"
              "    \"width\": 1180,\n"
              "    \"height\": 760,\n"
              "    \"x\": null,\n"
              "    \"y\": null,\n"
              "    \"maximized\": false\n"
              "  },\n"
              "  \"tv_cert_sha256\": \"\",\n"
              "  \"aardvark\": true,\n"
              "  \"zoom\": [\n"
              "    1,\n"
              "    {\n"
              "      \"a\": 1,\n"
              "      \"b\": 2\n"
              "    }\n"
              "  ]\n"
              "}");
}

TEST_F(SettingsFile, MissingKeysTakeDefaultsAndOddValuesAreKept) {
    auto empty = load_text("{}");
    ASSERT_TRUE(empty);
    // Every missing key takes its default, so an empty record equals default_settings().
    EXPECT_EQ(*empty, default_settings());

    auto odd = load_text(R"({"tv_retention": 0, "schema_version": 2, "theme": "purple",
        "window": [800, 600], "rotation_time": "25:99"})");
    ASSERT_TRUE(odd) << odd.error().text;
    EXPECT_EQ(odd->tv_retention, 0u);
    EXPECT_EQ(odd->schema_version, 2u);
    EXPECT_EQ(odd->theme, "purple");
    EXPECT_EQ(odd->rotation_time, "25:99");
    // An array for "window" is read by position as width and height; the rest keep their defaults.
    EXPECT_EQ(odd->window, (WindowPlacement{800, 600, std::nullopt, std::nullopt, false}));
    ASSERT_TRUE(save_settings(paths.settings_file, *odd, *protector));
    // The schema version that was read is saved again, not reset to 1.
    EXPECT_NE(read_file(paths.settings_file).find("\"schema_version\": 2,"), std::string::npos);
}

// The start of the earlier folder's import is on record only while it stands: files
// without the key load and are written as before.
TEST_F(SettingsFile, TheStartedImportIsWrittenOnlyWhileItIsOnRecord) {
    auto loaded = load_text(R"({"library_path": "D:/Art", "library_import_started": "D:/Art"})");
    ASSERT_TRUE(loaded) << loaded.error().text;
    EXPECT_EQ(loaded->library_import_started, "D:/Art");
    ASSERT_TRUE(save_settings(paths.settings_file, *loaded, *protector));
    // A non-empty value is saved.
    EXPECT_NE(read_file(paths.settings_file).find("\"library_import_started\": \"D:/Art\""), std::string::npos);
    loaded->library_import_started.clear();
    ASSERT_TRUE(save_settings(paths.settings_file, *loaded, *protector));
    // An empty value leaves the key out of the file altogether.
    EXPECT_EQ(read_file(paths.settings_file).find("library_import_started"), std::string::npos);
    EXPECT_EQ(load_text(R"({"library_path": "D:/Art"})")->library_import_started, "");
}

TEST_F(SettingsFile, WindowPlacementSkipsUnknownKeysAndReadsNullAsAbsent) {
    auto loaded = load_text(R"({"window": {"x": null, "y": -40, "dpi": 2, "width": 900}})");
    ASSERT_TRUE(loaded) << loaded.error().text;
    // x reads as absent from null, height keeps its default of 760, and the unknown "dpi" key is
    // dropped.
    EXPECT_EQ(loaded->window, (WindowPlacement{900, 760, std::nullopt, -40, false}));
    ASSERT_TRUE(save_settings(paths.settings_file, *loaded, *protector));
    // Unlike unknown top-level keys, unknown window keys are not saved again.
    EXPECT_EQ(read_file(paths.settings_file).find("dpi"), std::string::npos);
}

TEST_F(SettingsFile, TokenIsStoredProtectedAndPlainTokensFromOlderFilesStillLoad) {
    auto plain = load_text(R"({"token": "12345678"})");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->token, "12345678");
    ASSERT_TRUE(save_settings(paths.settings_file, *plain, *protector));
    std::string text = read_file(paths.settings_file);
    // The plain token must not appear anywhere in the saved text.
    EXPECT_EQ(text.find("12345678"), std::string::npos);
    EXPECT_NE(text.find(std::string("\"token\": \"") + kProtectedPrefix), std::string::npos) << text;
    // Loading with the same protector gives the plain token back.
    EXPECT_EQ(load_settings(paths, *protector)->token, "12345678");

#ifndef _WIN32
    // Another user's key cannot open it: the token is dropped, the rest still loads.
    TempDir other_key;
    auto other = make_key_file_protector(other_key.path());
    (void)other->protect("x");
    auto foreign = load_settings(paths, *other);
    ASSERT_TRUE(foreign);
    // A token that cannot be opened costs only the token; the load itself succeeds.
    EXPECT_EQ(foreign->token, "");
#endif

    // A protected value that cannot be opened (another machine, a damaged blob) drops
    // only the token.
    auto damaged = load_text(std::string(R"({"tv_ip": "10.0.0.7", "token": ")") + kProtectedPrefix + "AAAAAAAA\"}");
    ASSERT_TRUE(damaged) << damaged.error().text;
    EXPECT_EQ(damaged->token, "");
    EXPECT_EQ(damaged->tv_ip, "10.0.0.7");
}

// A value that does not read costs only its own setting: the others keep what the file
// says, the damaged one takes its default, the log names the file and the key, and the
// file as it was is kept aside before the next save.
TEST_F(SettingsFile, ADamagedValueTakesItsDefaultAndEveryOtherSettingIsKept) {
    // Clears any log left open, so init_log below opens this case's file.
    easelry::log::reset_for_tests();
    const std::filesystem::path log_file = dir / "app.log";
    ASSERT_TRUE(easelry::log::init_log(log_file));
    struct Case {
        std::string value;  // one more key of the file
        std::string field;  // as the log names it
        std::function<void(const Settings&)> expect;
    };
    const Settings defaults = default_settings();
    const Case cases[] = {
        {R"("tv_retention": -1)", "tv_retention", [&](const Settings& s) { EXPECT_EQ(s.tv_retention, 10u); }},
        {R"("tv_retention": 4294967296)", "tv_retention", [&](const Settings& s) { EXPECT_EQ(s.tv_retention, 10u); }},
        {R"("start_minimized": 1)", "start_minimized", [&](const Settings& s) { EXPECT_FALSE(s.start_minimized); }},
        {R"("selection": null)", "selection", [&](const Settings& s) { EXPECT_EQ(s.selection, defaults.selection); }},
        {R"("token": {"a": [1]})", "token", [&](const Settings& s) { EXPECT_EQ(s.token, ""); }},
        {R"("window": "big")", "window", [&](const Settings& s) { EXPECT_EQ(s.window, defaults.window); }},
        {R"("window": {"width": "wide", "height": 700, "x": 2147483648, "y": 5})", "window.width",
         [&](const Settings& s) {
             // Only the unreadable width falls back to its default; x at 2^31 is beyond the int
             // range and reads as absent, while the valid height and y are kept.
             EXPECT_EQ(s.window, (WindowPlacement{1180, 700, std::nullopt, 5, false}));
         }},
        // A text over its bound is never taken in: a path of twice its bound (a larger
        // one would pass the bound of the whole file).
        {R"("library_path": ")" + std::string(64 << 10, 'p') + "\"", "library_path",
         [&](const Settings& s) { EXPECT_EQ(s.library_path, ""); }},
    };
    for (const auto& c : cases) {
        // Clears the corrupt-* copy left by the previous case, so each case counts only its own.
        std::filesystem::remove_all(paths.data_dir);
        const std::string text = R"({"tv_ip": "10.0.0.7", "theme": "dark", "rotation_enabled": true, )" + c.value +
                                 R"(, "connect_on_startup": false, "zoom": 2})";
        auto loaded = load_text(text);
        ASSERT_TRUE(loaded) << loaded.error().text;
        EXPECT_EQ(loaded->tv_ip, "10.0.0.7") << c.field;
        EXPECT_EQ(loaded->theme, "dark") << c.field;
        EXPECT_TRUE(loaded->rotation_enabled) << c.field;
        EXPECT_FALSE(loaded->connect_on_startup) << c.field;
        // Unknown keys survive a damaged neighbour as well.
        EXPECT_EQ(loaded->extra.at("zoom"), 2) << c.field;
        c.expect(*loaded);
        const std::string log = read_file(log_file);
        EXPECT_NE(log.find(paths.settings_file.string() + ": the value of `" + c.field + "` does not read"),
                  std::string::npos)
            << log;
        // The log entry must not copy the 64 KiB value.
        EXPECT_LT(log.size(), 40'000u);

        ASSERT_TRUE(save_settings(paths.settings_file, *loaded, *protector));
        int aside = 0;
        for (const auto& entry : std::filesystem::directory_iterator(paths.data_dir)) {
            if (entry.path().filename().string().starts_with("settings.json.corrupt-")) {
                ++aside;
                // The copy put aside holds the file exactly as it was loaded.
                EXPECT_EQ(read_file(entry.path()), text);
            }
        }
        EXPECT_EQ(aside, 1) << c.field;
        // Empties the log, so the next case finds only its own entry.
        write_file(log_file, "");
    }
    // JSON that is no record at all still fails the whole file.
    for (const char* broken : {R"({"tv_ip": "10.0.0.7", "theme": )", R"({"theme": "a", "theme": "b"})"})
        EXPECT_FALSE(load_text(broken)) << broken;
    easelry::log::reset_for_tests();
}

TEST_F(SettingsFile, AnAddressIsReadUpToTheLongestHostName) {
    auto longest = load_text(R"({"tv_ip": ")" + std::string(255, 'a') + "\"}");
    ASSERT_TRUE(longest);
    // 255 characters, the longest host name, are kept.
    EXPECT_EQ(longest->tv_ip.size(), 255u);
    auto huge = load_text(R"({"theme": "dark", "tv_ip": ")" + std::string(512 << 10, '1') + "\"}");
    ASSERT_TRUE(huge);
    // An oversized address is dropped, and the other keys still load.
    EXPECT_EQ(huge->tv_ip, "");
    EXPECT_EQ(huge->theme, "dark");
}

class EarlierSettings : public ::testing::Test {
protected:
    TempDir dir;
    TempDir app_data;
    DataPaths paths = DataPaths::under(dir.path());
    // The earlier program's settings, where import_earlier_settings looks for them under app_data.
    std::filesystem::path earlier = app_data.path() / "Corvane" / "config.json";
};

TEST_F(SettingsFile, PlacementSaveChangesOnlyTheWindowOfTheLatestRecord) {
    // The worker saved a newer pairing after the window took its copy.
    Settings newer = default_settings();
    newer.tv_ip = "10.0.0.5";
    newer.token = "fresh";
    newer.theme = "dark";
    // This save is the latest record on disk.
    ASSERT_TRUE(save_settings(paths.settings_file, newer));
    Settings window_copy = default_settings();
    window_copy.tv_ip = "10.0.0.4";
    window_copy.token = "stale";
    WindowPlacement placement{.width = 1300, .height = 800, .x = 10, .y = -20, .maximized = true};
    // Takes the newest record from disk and replaces only its window, so the stale address and
    // token in window_copy are never written.
    auto saved = save_window_placement(paths, placement, window_copy);
    ASSERT_TRUE(saved) << saved.error().text;
    Settings expected = newer;
    expected.window = placement;
    // The returned settings are what was saved: the newer record with the new placement.
    EXPECT_EQ(*saved, expected);
    EXPECT_EQ(*load_settings(paths), expected);
}

TEST_F(SettingsFile, PlacementSaveOverADamagedFileMovesItAsideFirst) {
    write_file(paths.settings_file, "{ damaged");
    // The damaged file does not load.
    ASSERT_FALSE(load_settings(paths));
    Settings window_copy = default_settings();
    auto saved = save_window_placement(paths, WindowPlacement{.width = 1200}, window_copy);
    ASSERT_TRUE(saved) << saved.error().text;
    // The save succeeds over the damaged file and starts from defaults.
    EXPECT_EQ(load_settings(paths)->window.width, 1200u);
    int aside = 0;
    for (const auto& entry : std::filesystem::directory_iterator(paths.data_dir)) {
        if (entry.path().filename().string().rfind("settings.json.corrupt-", 0) == 0) {
            ++aside;
            EXPECT_EQ(read_file(entry.path()), "{ damaged");
        }
    }
    // The damaged text was kept aside exactly once before the new file was written.
    EXPECT_EQ(aside, 1);
}

TEST_F(EarlierSettings, AddressAndTokenAreTakenOnlyAsStrings) {
    struct Case {
        const char* earlier;
        const char* tv_ip;
        const char* token;
    };
    const Case cases[] = {
        {R"({"tv_ip": "192.168.1.20", "token": "abc", "theme": "dark"})", "192.168.1.20", "abc"},
        {R"({"tv_ip": 5})", "", ""},
        {R"([1, 2])", "", ""},
    };
    for (const auto& c : cases) {
        // An existing settings file stops the import, so each case starts without one.
        std::filesystem::remove(paths.settings_file);
        write_file(earlier, c.earlier);
        auto imported = import_earlier_settings(paths, app_data.path());
        ASSERT_TRUE(imported) << imported.error().text;
        // Even an import that takes nothing counts as done, because a settings file is still
        // written.
        EXPECT_TRUE(*imported);
        auto loaded = load_settings(paths);
        ASSERT_TRUE(loaded);
        EXPECT_EQ(loaded->tv_ip, c.tv_ip);
        EXPECT_EQ(loaded->token, c.token);
        // Only the address and the token are taken; the earlier "dark" theme is not.
        EXPECT_EQ(loaded->theme, "system");
        // The earlier file is never changed.
        EXPECT_EQ(read_file(earlier), c.earlier);
    }
}

TEST_F(EarlierSettings, ExistingSettingsFileEvenInvalidStopsTheImport) {
    write_file(earlier, R"({"tv_ip": "1.2.3.4"})");
    write_file(paths.settings_file, "not json");
    auto imported = import_earlier_settings(paths, app_data.path());
    ASSERT_TRUE(imported);
    EXPECT_FALSE(*imported);
    // The invalid file is neither replaced nor repaired.
    EXPECT_EQ(read_file(paths.settings_file), "not json");
}

TEST_F(EarlierSettings, ABackupLeftByAnInterruptedSaveStopsTheImport) {
    // A save that stopped after moving the file aside leaves only the backup; it holds
    // the user's settings and is what the next load reads.
    Settings mine = default_settings();
    mine.theme = "dark";
    mine.tv_ip = "10.0.0.9";
    ASSERT_TRUE(save_settings(paths.settings_file, mine));
    // Leaves only the backup, as a save that stops after moving the file aside would.
    std::filesystem::rename(paths.settings_file, companion_path(paths.settings_file, "json.bak"));
    write_file(earlier, R"({"tv_ip": "1.2.3.4", "token": "old"})");
    auto imported = import_earlier_settings(paths, app_data.path());
    ASSERT_TRUE(imported) << imported.error().text;
    EXPECT_FALSE(*imported);
    // The import wrote no settings file next to the backup.
    EXPECT_FALSE(std::filesystem::exists(paths.settings_file));
    auto loaded = load_settings(paths);
    ASSERT_TRUE(loaded) << loaded.error().text;
    EXPECT_EQ(loaded->theme, "dark");
    EXPECT_EQ(loaded->tv_ip, "10.0.0.9");
}

TEST_F(EarlierSettings, BadEarlierFileIsAnErrorAndWritesNothing) {
    write_file(earlier, "{ broken");
    auto imported = import_earlier_settings(paths, app_data.path());
    ASSERT_FALSE(imported);
    // The error names the earlier file.
    EXPECT_NE(imported.error().text.find("config.json"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(paths.settings_file));
    // No earlier file at all: nothing to do.
    std::filesystem::remove(earlier);
    // A missing earlier file is not an error; the import reports false.
    EXPECT_FALSE(*import_earlier_settings(paths, app_data.path()));
}

TEST(DataFolder, ResolveCreatesTheFoldersAndLeavesNoWriteTest) {
    TempDir dir;
    auto paths = resolve_data_paths_under(dir.path());
    ASSERT_TRUE(paths) << paths.error().text;
    EXPECT_EQ(paths->tv_thumbnails_dir, dir.path() / "data" / "cache" / "tv-thumbnails");
    // Every folder that resolve_data_paths_under returns already exists.
    for (const auto& p : {paths->collections_dir, paths->prepared_dir, paths->thumbnails_dir, paths->tv_thumbnails_dir})
        EXPECT_TRUE(std::filesystem::is_directory(p)) << p;
    // The write probe is removed once it has succeeded.
    EXPECT_FALSE(std::filesystem::exists(paths->data_dir / ".write-test"));
}

TEST(DataFolder, UnwritableFolderNamesItselfInTheError) {
    TempDir dir;
    ASSERT_TRUE(resolve_data_paths_under(dir.path()));
    // A folder in the way of the probe file refuses the write, even for an administrator.
    std::filesystem::create_directory(dir.path() / "data" / ".write-test");
    auto paths = resolve_data_paths_under(dir.path());
    ASSERT_FALSE(paths);
    // The message starts with the data folder's path after the fixed wording, and the system's
    // reason follows.
    EXPECT_EQ(paths.error().text.rfind("Easelry cannot write to " + (dir.path() / "data").string() + ": ", 0), 0u)
        << paths.error().text;
}

TEST(DataFolder, AFolderThatCannotBeMadeIsNamedInTheError) {
    // A file where a folder belongs stops the folder, even for an administrator.
    for (const char* in_the_way : {"data/collections", "data/cache"}) {
        TempDir dir;
        easelry::testing::write_file(dir.path() / in_the_way, "x");
        auto paths = resolve_data_paths_under(dir.path());
        ASSERT_FALSE(paths) << in_the_way;
        // With a file at data/cache, the first folder that cannot be made is cache/prepared;
        // make_preferred gives the path the native separators used in the message.
        const std::filesystem::path folder = in_the_way == std::string("data/cache")
                                                 ? dir.path() / "data" / "cache" / "prepared"
                                                 : dir.path() / std::filesystem::path(in_the_way).make_preferred();
        EXPECT_EQ(paths.error().text.rfind("Easelry cannot create " + folder.string() + ": ", 0), 0u)
            << paths.error().text;
    }
}

}  // namespace
