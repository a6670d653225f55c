/*
 * Checks how the record files (settings, state and ownership) are saved and loaded. Saves go
 * through a temporary and a backup companion file, and set_save_fault_for_tests can make any one
 * step fail, so the tests can show that the old or the new record always stays loadable. Loads
 * fall back to the backup when only that is left. A file that cannot be read, or that is past its
 * size or value bounds, fails with its path in the error and is kept aside as a ".corrupt-" copy.
 * Unknown keys are kept only up to a fixed room, files may start with a byte order mark, and loads
 * running during saves must never see a missing file.
 */
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "data/data_paths.h"
#include "data/json_store.h"
#include "data/log.h"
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

// Default settings differing only in tv_ip, so a load shows which save it came from.
Settings settings_with_address(const std::string& address) {
    Settings s = default_settings();
    s.tv_ip = address;
    return s;
}

class AtomicSave : public ::testing::Test {
protected:
    // Clears the fault hook even when a test fails midway, so no later test inherits it.
    void TearDown() override { set_save_fault_for_tests(nullptr); }
    TempDir dir;
    DataPaths paths = DataPaths::under(dir.path());
};

TEST_F(AtomicSave, EveryInterruptedStepLeavesTheOldOrTheNewRecordLoadable) {
    // For each of the three save steps in turn, the hook fails only that step, and the load must
    // still give the last save that went through.
    for (SaveStep failing : {SaveStep::WriteTemporary, SaveStep::MoveToBackup, SaveStep::MoveIntoPlace}) {
        ASSERT_TRUE(save_settings(paths.settings_file, settings_with_address("10.0.0.1")));
        // The hook returns true for the step that is to fail; the path it is given is not looked
        // at.
        set_save_fault_for_tests([&](SaveStep step, const fs::path&) { return step == failing; });
        EXPECT_FALSE(save_settings(paths.settings_file, settings_with_address("10.0.0.2")));
        set_save_fault_for_tests(nullptr);
        auto loaded = load_settings(paths);
        ASSERT_TRUE(loaded) << loaded.error().text;
        EXPECT_EQ(loaded->tv_ip, "10.0.0.1") << "step " << static_cast<int>(failing);
        // The next save goes through and leaves no companion behind.
        ASSERT_TRUE(save_settings(paths.settings_file, settings_with_address("10.0.0.3")));
        EXPECT_EQ(load_settings(paths)->tv_ip, "10.0.0.3");
        // Neither companion may outlive a successful save, even after an interrupted one.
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
    // With the data folder gone, the save must create it again rather than fail.
    fs::remove_all(paths.data_dir);
    ASSERT_TRUE(save_settings(paths.settings_file, default_settings()));
    std::string text = read_file(paths.settings_file);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '}');
    // The text starts with schema_version 1 and ends at the closing brace with no final line end.
    EXPECT_EQ(text.rfind("{\n  \"schema_version\": 1,\n", 0), 0u);
}

TEST_F(AtomicSave, MissingFileLoadsDefaultsAndWritesNothing) {
    auto loaded = load_settings(paths);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(*loaded, default_settings());
    // Loading the defaults must not create the file.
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
        // Everything under the temporary folder is cleared, so the count of kept copies below
        // covers only this case.
        for (const auto& e : fs::directory_iterator(dir.path())) fs::remove_all(e.path());
        write_file(paths.settings_file, b.bytes);
        auto loaded = load_settings(paths);
        ASSERT_FALSE(loaded);
        EXPECT_EQ(loaded.error().kind, easelry::ErrorKind::InvalidData);
        EXPECT_TRUE(loaded.error().text.starts_with(paths.settings_file.string() + ": ")) << loaded.error().text;
        // The error is the path, ": ", then the parser's own text, e.g. the empty file gives the
        // reader's EOF message.
        EXPECT_TRUE(loaded.error().text.ends_with(b.message_end)) << loaded.error().text;

        // The save moves the bad file aside under a "settings.json.corrupt-" name before writing,
        // keeping its bytes unchanged.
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
    // One byte past the bound is enough for the load to refuse the file without parsing it.
    fs::resize_file(paths.settings_file, kSettingsBounds.max_bytes + 1);
    auto huge = load_settings(paths);
    ASSERT_FALSE(huge);
    EXPECT_EQ(huge.error().kind, easelry::ErrorKind::InvalidData);
    EXPECT_EQ(huge.error().text, paths.settings_file.string() + ": the file is larger than " +
                                     std::to_string(kSettingsBounds.max_bytes) + " bytes");
    ASSERT_TRUE(save_settings(paths.settings_file, settings_with_address("fresh")));
    std::uintmax_t kept_size = 0;
    for (const auto& e : fs::directory_iterator(paths.data_dir))
        if (e.path().filename().string().starts_with("settings.json.corrupt-")) kept_size = fs::file_size(e.path());
    // The oversized file is kept aside whole, at its full size, not cut to the bound.
    EXPECT_EQ(kept_size, kSettingsBounds.max_bytes + 1);
    // The parse error names the file it read.
    write_file(paths.settings_file, "[]");
    // Errors from the parse itself, not only those from reading the file, start with the path.
    EXPECT_EQ(load_settings(paths).error().text,
              paths.settings_file.string() + ": invalid type: sequence, expected struct Settings at line 1 column 0");
}

// `count` copies of `element`, comma-separated.
std::string repeated(std::string_view element, std::size_t count) {
    std::string out;
    // Reserves one comma per element; e.g. repeated("{}", 3) gives "{},{},{}".
    out.reserve((element.size() + 1) * count);
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) out += ',';
        out += element;
    }
    return out;
}

// What the data folder holds named `name` plus ".corrupt-...": the bytes of each.
std::vector<std::string> kept_aside(const DataPaths& paths, const fs::path& file) {
    std::vector<std::string> kept;
    // Only names starting with the file's own name and ".corrupt-" count, so copies of the other
    // record files are not mixed in.
    for (const auto& e : fs::directory_iterator(paths.data_dir))
        if (e.path().filename().string().starts_with(file.filename().string() + ".corrupt-"))
            kept.push_back(read_file(e.path()));
    return kept;
}

// One record file as a test needs it: its load (true when it loaded, with what the
// load kept of the file's unknown keys) and a save of what was loaded.
struct RecordLoader {
    const char* name;
    // A pointer to a DataPaths member, so paths.*file picks this record's path from whatever
    // DataPaths is given.
    fs::path DataPaths::*file;
    std::function<std::optional<ExtraKeys>(const DataPaths&, std::string&)> load_and_save;
};

std::vector<RecordLoader> record_loaders() {
    // Wraps each record type's own load and save in one signature: on a failed load it fills error
    // and gives nullopt, otherwise it saves what was loaded and gives its extra keys.
    auto loader = [](auto load, auto save) {
        return [load, save](const DataPaths& paths, std::string& error) -> std::optional<ExtraKeys> {
            auto loaded = load(paths);
            if (!loaded) {
                error = loaded.error().text;
                return std::nullopt;
            }
            // A failed save is recorded as a test failure but does not stop the caller.
            EXPECT_TRUE(save(paths, *loaded));
            return loaded->extra;
        };
    };
    return {
        {"settings", &DataPaths::settings_file,
         loader([](const DataPaths& p) { return load_settings(p); },
                [](const DataPaths& p, const Settings& s) { return save_settings(p.settings_file, s); })},
        {"state", &DataPaths::state_file,
         loader([](const DataPaths& p) { return load_state(p); },
                [](const DataPaths& p, const PersistentState& s) { return save_state(p, s); })},
        {"ownership", &DataPaths::ownership_file,
         loader([](const DataPaths& p) { return load_ownership(p); },
                [](const DataPaths& p, const Ownership& o) { return save_ownership(p, o); })},
    };
}

// A newer version's keys are kept while they are few; more is left out, said in the
// log, and the whole file kept aside before the save that leaves them out, so nothing
// of it is lost. Holding them costs nothing: the values left out are only skipped.
TEST_F(AtomicSave, UnknownKeysPastTheirRoomAreLeftOutSaidAndTheFileKeptAside) {
    // Resets the log before init_log, so this test's log file gets the lines it searches for.
    easelry::log::reset_for_tests();
    const fs::path log_file = dir / "app.log";
    ASSERT_TRUE(easelry::log::init_log(log_file));
    for (const RecordLoader& loader : record_loaders()) {
        const fs::path& file = paths.*loader.file;
        // The settings file is smaller than the others: the most of these it can hold.
        const std::size_t many = loader.name == std::string("settings") ? 200'000 : 3'000'000;
        const std::string text = "{\"schema_version\": 1, \"newer_small\": {\"a\": [1, 2]}, \"newer_many\": [" +
                                 repeated("{}", many) + "], \"newer_after\": true}";
        write_file(file, text);
        std::string error;
        auto extra = loader.load_and_save(paths, error);
        ASSERT_TRUE(extra) << loader.name << ": " << error;
        // The small keys before and after the large one are kept; only newer_many, past the room
        // of 4096 values or 262144 bytes, is dropped.
        EXPECT_EQ(*extra, (ExtraKeys{{"newer_small", {{"a", {1, 2}}}}, {"newer_after", true}})) << loader.name;
        const std::vector<std::string> kept = kept_aside(paths, file);
        ASSERT_EQ(kept.size(), 1u) << loader.name;
        // The copy kept aside is the file as it was, newer_many included, so nothing of it is
        // lost.
        EXPECT_TRUE(kept[0] == text) << loader.name;
        const std::string saved = read_file(file);
        EXPECT_NE(saved.find("\"newer_small\""), std::string::npos) << loader.name;
        EXPECT_EQ(saved.find("newer_many"), std::string::npos) << loader.name;
        const std::string log = read_file(log_file);
        EXPECT_NE(log.find(fmt::format("[ERROR] {}: keys this version does not know hold more than 4096 values "
                                       "(262144 bytes) together, so these are left out: `newer_many`; the file is "
                                       "kept aside before it is saved without them",
                                       file.string())),
                  std::string::npos)
            << loader.name << "\n"
            << log.substr(0, 2000);

        // Many keys of their own are kept as far as the room goes, never refusing the file.
        std::string keys;
        // 20,000 unknown keys of one value each, far past the room.
        for (int i = 0; i < 20'000; ++i) keys += fmt::format(", \"newer_{}\": {}", i, i);
        write_file(file, "{\"schema_version\": 1" + keys + "}");
        extra = loader.load_and_save(paths, error);
        ASSERT_TRUE(extra) << loader.name << ": " << error;
        // Keys are kept in file order until the room is full: newer_0 to newer_4095, 4096 in all.
        EXPECT_EQ(extra->size(), kMaxKeptUnknownValues) << loader.name;
        EXPECT_EQ(extra->count("newer_4095"), 1u) << loader.name;
        // The log names the first five left out; 20,000 − 4,096 = 15,904 are left out, and 15,904
        // − 5 = 15,899.
        EXPECT_NE(read_file(log_file).find("left out: `newer_4096`, `newer_4097`, `newer_4098`, `newer_4099`, "
                                           "`newer_4100` and 15899 more;"),
                  std::string::npos)
            << loader.name;
        // Removes this pass's kept copies before the next record file is tried.
        for (const auto& e : fs::directory_iterator(paths.data_dir))
            if (e.path().filename().string().find(".corrupt-") != std::string::npos) fs::remove(e.path());
    }
    easelry::log::reset_for_tests();
}

// A valid file past its bounds, the size or the values its parse would keep, is
// refused before it holds more, and kept aside whole like any damaged file.
TEST_F(AtomicSave, ARecordFilePastItsBoundsIsRefusedAndKeptAsideWhole) {
    struct Case {
        const char* loader;
        std::string text;
        std::string error;
    };
    // The settings text is about 27 MB, so it fails on size; the state and ownership texts fail on
    // their value counts, and only the error's start is compared because the column depends on
    // where the count ran out.
    const std::vector<Case> cases = {
        {"settings", "{\"newer\": [" + repeated("{\"a\": 0}", 3'000'000) + "]}",
         "the file is larger than 1048576 bytes"},
        // Records in their shortest form, 6 values each, all under one key.
        {"state", "{\"library\": {" + repeated("\"k\":[\"\",0,0,0,0]", 1'500'000) + "}}",
         fmt::format("more than {} values, more than such a file holds at line 1 column ", kStateBounds.max_values)},
        {"ownership",
         "{\"pending\": [{\"tv_id\": \"t\", \"source_path\": \"p\", \"inventory\": [" + repeated("\"\"", 6'000'000) +
             "]}]}",
         fmt::format("more than {} values, more than such a file holds at line 1 column ",
                     kOwnershipBounds.max_values)},
    };
    const std::vector<RecordLoader> loaders = record_loaders();
    for (const Case& c : cases) {
        for (const auto& e : fs::directory_iterator(dir.path())) fs::remove_all(e.path());
        const RecordLoader& loader = *std::find_if(loaders.begin(), loaders.end(), [&](const RecordLoader& l) {
            return l.name == std::string(c.loader);
        });
        const fs::path& file = paths.*loader.file;
        write_file(file, c.text);
        std::string error;
        // A refused load does not save, so the file is still in place.
        EXPECT_FALSE(loader.load_and_save(paths, error)) << c.loader;
        EXPECT_TRUE(error.starts_with(file.string() + ": " + c.error)) << c.loader << ": " << error;
        // Moved aside by the same call used for any damaged file, it must keep the text whole.
        ASSERT_TRUE(keep_damaged_file_aside(file)) << c.loader;
        const std::vector<std::string> kept = kept_aside(paths, file);
        ASSERT_EQ(kept.size(), 1u) << c.loader;
        EXPECT_TRUE(kept[0] == c.text) << c.loader;
    }
}

// Whatever the program writes within a file's size bound loads again, whole: here a
// library of 150,000 images on three televisions. A library past what the file can
// hold is not written, and the file keeps the records it held.
TEST_F(AtomicSave, TheLargestLibraryWrittenLoadsBackAndALargerOneIsNotWritten) {
    auto library_of = [](std::size_t count) {
        PersistentState s = default_state();
        const std::string tvs[] = {std::string(64, 'a'), std::string(64, 'b'), std::string(64, 'c')};
        s.tv_id = tvs[0];
        for (std::size_t i = 0; i < count; ++i) {
            // Keys spread over 40 folders by i % 40, with a six-digit index; e.g. i = 123 gives
            // "Holiday 03/Summer in the mountains/000123.jpg".
            const std::string key = fmt::format("Holiday {:02}/Summer in the mountains/{:06}.jpg", i % 40, i);
            LibraryRecord& r = s.library[key];
            r.relative_path = key;
            r.file_size = 4'000'000 + i;
            r.width = 6000;
            r.height = 4000;
            r.display_count = 2;
            r.last_displayed = "2026-04-30T07:00:00+02:00";
            // A 64-digit hex hash unique to each record.
            r.content_hash = fmt::format("{:064x}", i);
            for (const std::string& tv : tvs) r.tv_content_ids[tv] = fmt::format("MY_F{:06}", i);
        }
        return s;
    };
    const PersistentState state = library_of(150'000);
    // The text is more than 100 MiB, so the default bound of save_state must allow at least that.
    ASSERT_GT(state_text(state).size(), 100u << 20);
    ASSERT_TRUE(save_state(paths, state));
    auto loaded = load_state(paths);
    ASSERT_TRUE(loaded) << loaded.error().text;
    EXPECT_EQ(loaded->library.size(), 150'000u);
    // The loaded state must equal the saved one field by field, not only in size.
    EXPECT_TRUE(*loaded == state);

    // Past the bound (here one of 1 MiB) the text is not written.
    const std::string text = state_text(state);
    // Saves the same text with a 1 MiB bound, which it exceeds, to show a refused write.
    auto unsaved = save_record_text(paths.state_file, text, 1 << 20);
    ASSERT_FALSE(unsaved);
    // The size is given in MiB with one decimal, computed from the text's byte count.
    EXPECT_EQ(unsaved.error().text,
              fmt::format("the records come to {:.1f} MiB, more than the 1 MiB that state.json may hold, so they are "
                          "not written and the file keeps what it held",
                          static_cast<double>(text.size()) / (1 << 20)));
    // The file still holds what save_state wrote earlier, the same text, so a refused save leaves
    // it untouched.
    EXPECT_TRUE(read_file(paths.state_file) == text);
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
    // Save errors start with "Saving " followed by the path.
    EXPECT_TRUE(unsaved.error().text.starts_with("Saving " + named)) << unsaved.error().text;
    // The failed save left the previous record in place.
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
        // Puts the three-byte UTF-8 byte order mark in front of each file's saved text.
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
    // The mark is skipped, and each record loads equal to what was saved.
    EXPECT_EQ(*loaded_ownership, ownership);
}

TEST_F(AtomicSave, LeftoverTemporaryFileIsReplaced) {
    // A temporary file left by an earlier run holds text that is not a record.
    write_file(companion_path(paths.settings_file, "json.tmp"), "garbage");
    ASSERT_TRUE(save_settings(paths.settings_file, settings_with_address("a")));
    // The save overwrote the temporary and then moved it into place.
    EXPECT_FALSE(fs::exists(companion_path(paths.settings_file, "json.tmp")));
    EXPECT_EQ(load_settings(paths)->tv_ip, "a");
}

TEST_F(AtomicSave, LoadsDuringConcurrentSavesNeverSeeAMissingFile) {
    ASSERT_TRUE(save_settings(paths.settings_file, settings_with_address("saved")));
    std::atomic<bool> done{false};
    // Rewrites the same value 300 times while the main thread loads in a loop.
    std::thread saver([&] {
        for (int i = 0; i < 300; ++i) (void)save_settings(paths.settings_file, settings_with_address("saved"));
        done = true;
    });
    int loads = 0, wrong = 0;
    while (!done) {
        auto loaded = load_settings(paths);
        ++loads;
        // A failed load and a different address both count as wrong, since either would mean a
        // reader saw the file between renames.
        if (!loaded || loaded->tv_ip != "saved") ++wrong;
    }
    saver.join();
    EXPECT_EQ(wrong, 0) << "of " << loads << " loads";
}

}  // namespace
