#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "data/data_paths.h"
#include "data/json_store.h"
#include "data/ownership.h"
#include "data/settings.h"
#include "data/state.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace easelry::data;
using easelry::testing::read_file;
using easelry::testing::TempDir;
using easelry::testing::write_file;

Settings settings_with_address(const std::string& address) {
    Settings s = default_settings();
    s.tv_ip = address;
    return s;
}

class AtomicSave : public ::testing::Test {
protected:
    void TearDown() override { set_save_fault_for_tests(nullptr); }
    TempDir dir;
    DataPaths paths = DataPaths::under(dir.path());
};

TEST_F(AtomicSave, EveryInterruptedStepLeavesTheOldOrTheNewRecordLoadable) {
    for (SaveStep failing : {SaveStep::WriteTemporary, SaveStep::MoveToBackup, SaveStep::MoveIntoPlace}) {
        ASSERT_TRUE(save_settings(paths.settings_file, settings_with_address("10.0.0.1")));
        set_save_fault_for_tests([&](SaveStep step, const fs::path&) { return step == failing; });
        EXPECT_FALSE(save_settings(paths.settings_file, settings_with_address("10.0.0.2")));
        set_save_fault_for_tests(nullptr);
        auto loaded = load_settings(paths);
        ASSERT_TRUE(loaded) << loaded.error().text;
        EXPECT_EQ(loaded->tv_ip, "10.0.0.1") << "step " << static_cast<int>(failing);
        // The next save goes through and leaves no companion behind.
        ASSERT_TRUE(save_settings(paths.settings_file, settings_with_address("10.0.0.3")));
        EXPECT_EQ(load_settings(paths)->tv_ip, "10.0.0.3");
        EXPECT_FALSE(fs::exists(companion_path(paths.settings_file, "json.tmp")));
        EXPECT_FALSE(fs::exists(companion_path(paths.settings_file, "json.bak")));
    }
}

TEST_F(AtomicSave, StatesBetweenTheRenamesLoadTheLastCompletedSave) {
    const fs::path file = paths.settings_file;
    const fs::path bak = companion_path(file, "json.bak");
    ASSERT_TRUE(save_settings(file, settings_with_address("old")));
    // Only the backup is left: it is read, and the next save removes it.
    fs::rename(file, bak);
    EXPECT_EQ(load_settings(paths)->tv_ip, "old");
    ASSERT_TRUE(save_settings(file, settings_with_address("new")));
    EXPECT_FALSE(fs::exists(bak));
    // Both exist: the file itself wins.
    write_file(bak, "{\"tv_ip\": \"stale\"}");
    EXPECT_EQ(load_settings(paths)->tv_ip, "new");
}

TEST_F(AtomicSave, SaveRecreatesItsFolderAndWritesNoFinalLineEnd) {
    fs::remove_all(paths.data_dir);
    ASSERT_TRUE(save_settings(paths.settings_file, default_settings()));
    std::string text = read_file(paths.settings_file);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '}');
    EXPECT_EQ(text.rfind("{\n  \"schema_version\": 1,\n", 0), 0u);
}

TEST_F(AtomicSave, MissingFileLoadsDefaultsAndWritesNothing) {
    auto loaded = load_settings(paths);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(*loaded, default_settings());
    EXPECT_FALSE(fs::exists(paths.settings_file));
}

TEST_F(AtomicSave, BadFilesFailWithTheirPathAndAreMovedAsideBeforeTheNextSave) {
    struct Bad {
        std::string bytes;
        std::string message_end;
    };
    const Bad bad[] = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {"{\"tv_ip\": \"\xff\"}", "stream did not contain valid UTF-8"},
    };
    for (const auto& b : bad) {
        for (const auto& e : fs::directory_iterator(dir.path())) fs::remove_all(e.path());
        write_file(paths.settings_file, b.bytes);
        auto loaded = load_settings(paths);
        ASSERT_FALSE(loaded);
        EXPECT_EQ(loaded.error().kind, easelry::ErrorKind::InvalidData);
        EXPECT_TRUE(loaded.error().text.starts_with(paths.settings_file.string() + ": ")) << loaded.error().text;
        EXPECT_TRUE(loaded.error().text.ends_with(b.message_end)) << loaded.error().text;

        ASSERT_TRUE(save_settings(paths.settings_file, settings_with_address("fresh")));
        int kept = 0;
        for (const auto& e : fs::directory_iterator(paths.data_dir)) {
            if (e.path().filename().string().starts_with("settings.json.corrupt-")) {
                ++kept;
                EXPECT_EQ(read_file(e.path()), b.bytes);
            }
        }
        EXPECT_EQ(kept, 1);
        EXPECT_EQ(load_settings(paths)->tv_ip, "fresh");
    }
    // A file larger than any record file is refused unread, and kept aside whole.
    for (const auto& e : fs::directory_iterator(dir.path())) fs::remove_all(e.path());
    write_file(paths.settings_file, "{}");
    fs::resize_file(paths.settings_file, kMaxRecordFileBytes + 1);
    auto huge = load_settings(paths);
    ASSERT_FALSE(huge);
    EXPECT_EQ(huge.error().kind, easelry::ErrorKind::InvalidData);
    EXPECT_EQ(huge.error().text, paths.settings_file.string() + ": the file is larger than " +
                                     std::to_string(kMaxRecordFileBytes) + " bytes");
    ASSERT_TRUE(save_settings(paths.settings_file, settings_with_address("fresh")));
    std::uintmax_t kept_size = 0;
    for (const auto& e : fs::directory_iterator(paths.data_dir))
        if (e.path().filename().string().starts_with("settings.json.corrupt-")) kept_size = fs::file_size(e.path());
    EXPECT_EQ(kept_size, kMaxRecordFileBytes + 1);
    // The parse error names the file it read.
    write_file(paths.settings_file, "[]");
    EXPECT_EQ(load_settings(paths).error().text,
              paths.settings_file.string() + ": invalid type: sequence, expected struct Settings at line 1 column 0");
}

// Whatever goes wrong with the settings file, the error says which file it was.
TEST_F(AtomicSave, EverySettingsErrorNamesTheFile) {
    const std::string named = paths.settings_file.string() + ": ";
    // A folder where the file belongs cannot be read; the next save keeps it aside.
    fs::create_directories(paths.settings_file);
    auto unreadable = load_settings(paths);
    ASSERT_FALSE(unreadable);
    EXPECT_TRUE(unreadable.error().text.starts_with(named)) << unreadable.error().text;
    ASSERT_TRUE(save_settings(paths.settings_file, settings_with_address("fresh")));
    EXPECT_EQ(load_settings(paths)->tv_ip, "fresh");
    int kept = 0;
    for (const auto& e : fs::directory_iterator(paths.data_dir))
        if (e.path().filename().string().starts_with("settings.json.corrupt-") && fs::is_directory(e.path())) ++kept;
    EXPECT_EQ(kept, 1);

    // A save that cannot write names the file too.
    fs::create_directories(companion_path(paths.settings_file, "json.tmp"));
    auto unsaved = save_settings(paths.settings_file, settings_with_address("later"));
    ASSERT_FALSE(unsaved);
    EXPECT_TRUE(unsaved.error().text.starts_with("Saving " + named)) << unsaved.error().text;
    EXPECT_EQ(load_settings(paths)->tv_ip, "fresh");
}

TEST_F(AtomicSave, RecordFilesStartingWithAByteOrderMarkAreRead) {
    PersistentState state = default_state();
    state.current_local_file = "A/lake.jpg";
    Ownership ownership = default_ownership();
    ownership.televisions["tv-a"]["MY_F1"] = OwnedArtwork{.content_id = "MY_F1", .source_path = "A/lake.jpg"};
    ASSERT_TRUE(save_settings(paths.settings_file, settings_with_address("10.0.0.7")));
    ASSERT_TRUE(save_state(paths, state));
    ASSERT_TRUE(save_ownership(paths, ownership));
    // As some editors save them: with a UTF-8 byte order mark in front.
    for (const fs::path& file : {paths.settings_file, paths.state_file, paths.ownership_file}) {
        write_file(file, "\xEF\xBB\xBF" + read_file(file));
    }
    auto settings = load_settings(paths);
    ASSERT_TRUE(settings) << settings.error().text;
    EXPECT_EQ(settings->tv_ip, "10.0.0.7");
    auto loaded_state = load_state(paths);
    ASSERT_TRUE(loaded_state) << loaded_state.error().text;
    EXPECT_EQ(*loaded_state, state);
    auto loaded_ownership = load_ownership(paths);
    ASSERT_TRUE(loaded_ownership) << loaded_ownership.error().text;
    EXPECT_EQ(*loaded_ownership, ownership);
}

TEST_F(AtomicSave, LeftoverTemporaryFileIsReplaced) {
    write_file(companion_path(paths.settings_file, "json.tmp"), "garbage");
    ASSERT_TRUE(save_settings(paths.settings_file, settings_with_address("a")));
    EXPECT_FALSE(fs::exists(companion_path(paths.settings_file, "json.tmp")));
    EXPECT_EQ(load_settings(paths)->tv_ip, "a");
}

TEST_F(AtomicSave, LoadsDuringConcurrentSavesNeverSeeAMissingFile) {
    ASSERT_TRUE(save_settings(paths.settings_file, settings_with_address("saved")));
    std::atomic<bool> done{false};
    std::thread saver([&] {
        for (int i = 0; i < 300; ++i) (void)save_settings(paths.settings_file, settings_with_address("saved"));
        done = true;
    });
    int loads = 0, wrong = 0;
    while (!done) {
        auto loaded = load_settings(paths);
        ++loads;
        if (!loaded || loaded->tv_ip != "saved") ++wrong;
    }
    saver.join();
    EXPECT_EQ(wrong, 0) << "of " << loads << " loads";
}

}  // namespace
