/*
 * Runs the startup-entry logic against each platform's real per-user store. Outside Windows that
 * store is an autostart folder of .desktop files inside a temporary directory. On Windows it is a
 * registry key under the current user, named with the process id. FixedProgram wraps the system
 * store and pins executable_path, so the written entries can be matched exactly. Each test writes
 * with sync_startup_entry, reads back with read_startup_entry, and inspects the files or values
 * directly, including removal of entries under Mossrun and Corvane and a second removal when
 * nothing is left.
 */
#include <string>

#include <gtest/gtest.h>

#include "platform/startup_entry.h"
#include "support/temp_dir.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <fmt/format.h>
#endif

namespace {

using namespace easelry;
using namespace easelry::platform;

// The system's store with the program's path fixed by the test.
class FixedProgram final : public StartupEntryStore {
public:
    // Takes ownership of the wrapped store; the path given here is returned unchanged by
    // executable_path, so Exec lines and registry values can be compared as exact strings.
    FixedProgram(std::unique_ptr<StartupEntryStore> inner, std::string executable)
        : inner_(std::move(inner)), executable_(std::move(executable)) {}
    // Opening is passed straight through, so reads and writes still reach the real folder or key.
    Result<std::unique_ptr<StartupValues>> open(bool create) override { return inner_->open(create); }
    Result<std::string> executable_path() override { return executable_; }

private:
    std::unique_ptr<StartupEntryStore> inner_;
    std::string executable_;
};

#ifndef _WIN32

namespace fs = std::filesystem;
using easelry::testing::read_file;
using easelry::testing::TempDir;
using easelry::testing::write_file;

// Seeds entries under two other names, then checks that enabling writes easelry.desktop and
// deletes both, and that disabling deletes it.
TEST(AutostartEntry, WritesReadsBackAndRemovesOlderEntries) {
    TempDir dir;
    fs::path folder = dir / "autostart";
    FixedProgram store(make_autostart_store(folder), "/opt/Easelry/easelry");
    fs::create_directories(folder);
    write_file(folder / "mossrun.desktop", "[Desktop Entry]\nType=Application\nExec=/old/mossrun --minimized\n");
    write_file(folder / "corvane.desktop", "[Desktop Entry]\nExec=/old/corvane\n");

    StartupEntryState state = read_startup_entry(store);
    EXPECT_TRUE(state.found);
    EXPECT_FALSE(state.minimized);  // Corvane is read before Mossrun

    ASSERT_TRUE(sync_startup_entry(store, true, true));
    EXPECT_FALSE(fs::exists(folder / "mossrun.desktop"));
    EXPECT_FALSE(fs::exists(folder / "corvane.desktop"));
    std::string text = read_file(folder / "easelry.desktop");
    // The program path is written inside double quotes and followed by the switch, on an Exec line
    // of its own.
    EXPECT_NE(text.find("\nExec=\"/opt/Easelry/easelry\" --minimized\n"), std::string::npos) << text;
    state = read_startup_entry(store);
    EXPECT_TRUE(state.found);
    EXPECT_TRUE(state.minimized);

    ASSERT_TRUE(sync_startup_entry(store, false, false));
    EXPECT_FALSE(fs::exists(folder / "easelry.desktop"));
    EXPECT_FALSE(read_startup_entry(store).found);
    // Disabling again with no file present must still report success.
    EXPECT_TRUE(sync_startup_entry(store, false, false));
}

// Each path holds characters that Exec quoting has to escape, or that could be mistaken for the
// switch or a field code. Every path must round-trip: found without minimized first, then
// minimized after rewriting with the switch.
TEST(AutostartEntry, AwkwardProgramPathsSurviveTheExecQuoting) {
    TempDir dir;
    fs::path folder = dir / "autostart";
    // The first path has --minimized as a directory name, so the reader must not take the switch
    // from inside the quoted path.
    for (std::string path : {"/home/a b/--minimized/easelry", "/x/quote\"dollar$tick`back\\slash/easelry",
                             "/x/100%/ %f/easelry", " /lead/easelry"}) {
        FixedProgram store(make_autostart_store(folder), path);
        ASSERT_TRUE(sync_startup_entry(store, true, false)) << path;
        StartupEntryState state = read_startup_entry(store);
        EXPECT_TRUE(state.found) << path;
        EXPECT_FALSE(state.minimized) << path;
        ASSERT_TRUE(sync_startup_entry(store, true, true)) << path;
        EXPECT_TRUE(read_startup_entry(store).minimized) << path;
    }
}

// Each text is written as the current entry and must read as not found: Hidden=true, a wrong group
// header, an empty Exec, and a file longer than 70 000 bytes.
TEST(AutostartEntry, HiddenEmptyOrOversizedEntriesReadAsNone) {
    TempDir dir;
    fs::path folder = dir / "autostart";
    fs::create_directories(folder);
    FixedProgram store(make_autostart_store(folder), "/opt/easelry");
    for (std::string text : {std::string("[Desktop Entry]\nExec=/opt/easelry --minimized\nHidden=true\n"),
                             std::string("[Other]\nExec=/opt/easelry\n"), std::string("[Desktop Entry]\nExec=\n"),
                             "[Desktop Entry]\nExec=/opt/easelry\n#" + std::string(70'000, 'x') + "\n"}) {
        write_file(folder / "easelry.desktop", text);
        EXPECT_FALSE(read_startup_entry(store).found) << text.substr(0, 60);
    }
}

#else

// A key of the test's own under the current user, removed afterwards.
class RunKeyTest : public ::testing::Test {
protected:
    // Deletes the test key with all its values after every test, whether it passed or not.
    void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, wide_key.c_str()); }

    // Creates the key when absent, then stores raw bytes of any registry type; size is a byte
    // count.
    void set_value(const wchar_t* name, DWORD type, const void* data, DWORD size) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, wide_key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                  nullptr),
                  ERROR_SUCCESS);
        EXPECT_EQ(RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
        RegCloseKey(key);
    }
    void set_text(const wchar_t* name, const std::wstring& text) {
        // The size counts the terminating null: for L"ab" it is (2 + 1) * 2 = 6 bytes.
        set_value(name, REG_SZ, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    }
    bool has_value(const wchar_t* name) {
        return RegGetValueW(HKEY_CURRENT_USER, wide_key.c_str(), name, RRF_RT_ANY, nullptr, nullptr, nullptr) ==
               ERROR_SUCCESS;
    }
    // Reads a REG_SZ into 512 wide characters, passing the size in bytes; any failure, such as a
    // missing value, the wrong type or text that does not fit, yields the marker string.
    std::wstring text_of(const wchar_t* name) {
        wchar_t buffer[512] = {};
        DWORD size = sizeof buffer;
        if (RegGetValueW(HKEY_CURRENT_USER, wide_key.c_str(), name, RRF_RT_REG_SZ, nullptr, buffer, &size) !=
            ERROR_SUCCESS)
            return L"<missing>";
        return buffer;
    }

    // Including the process id gives each test process a key of its own.
    std::string key = fmt::format("Software\\Easelry tests\\Run-{}", GetCurrentProcessId());
    // Widens each char to one wchar_t, which keeps the text intact because the key is ASCII.
    std::wstring wide_key = std::wstring(key.begin(), key.end());
    // Members are built in declaration order, so key already holds its text when the store is made
    // from it.
    FixedProgram store{make_run_key_store(key), "C:\\Program Files\\Easelry\\easelry.exe"};
};

TEST_F(RunKeyTest, WritesReadsBackUnderEachNameAndDeletes) {
    EXPECT_FALSE(read_startup_entry(store).found);  // no key at all

    ASSERT_TRUE(sync_startup_entry(store, true, true));
    EXPECT_EQ(text_of(L"Easelry"), L"\"C:\\Program Files\\Easelry\\easelry.exe\" --minimized");
    StartupEntryState state = read_startup_entry(store);
    EXPECT_TRUE(state.found);
    EXPECT_TRUE(state.minimized);

    ASSERT_TRUE(sync_startup_entry(store, false, false));
    EXPECT_FALSE(has_value(L"Easelry"));
    // Each older name is seeded alone with the switch and reads as minimized. Enabling without the
    // switch then removes it and writes the Easelry value with the quoted path only.
    for (const wchar_t* older : {L"Corvane", L"Mossrun"}) {
        set_text(older, L"\"C:\\Old\\old.exe\" --minimized");
        state = read_startup_entry(store);
        EXPECT_TRUE(state.found);
        EXPECT_TRUE(state.minimized);
        ASSERT_TRUE(sync_startup_entry(store, true, false));
        EXPECT_FALSE(has_value(older));
        EXPECT_EQ(text_of(L"Easelry"), L"\"C:\\Program Files\\Easelry\\easelry.exe\"");
        ASSERT_TRUE(sync_startup_entry(store, false, false));
    }
    EXPECT_TRUE(sync_startup_entry(store, false, false));
}

// Easelry holds a DWORD, so the reader must skip it and read Corvane, whose text of over 3000
// characters has to be read in full to reach the trailing switch.
TEST_F(RunKeyTest, LongValuesGrowTheBufferAndNumbersAreSkipped) {
    DWORD number = 1;
    set_value(L"Easelry", REG_DWORD, &number, sizeof number);
    set_text(L"Corvane", L"\"C:\\" + std::wstring(3000, L'x') + L"\\corvane.exe\" --minimized");
    StartupEntryState state = read_startup_entry(store);
    EXPECT_TRUE(state.found);
    EXPECT_TRUE(state.minimized);

    // A multi-string reads as its strings joined by line feeds.
    const wchar_t multi[] = L"\"C:\\E\\easelry.exe\"\0--minimized\0";
    // sizeof multi includes the array's own final null, so the data ends in the two nulls a
    // REG_MULTI_SZ needs.
    set_value(L"Easelry", REG_MULTI_SZ, multi, sizeof multi);
    EXPECT_TRUE(read_startup_entry(store).minimized);
}

#endif

}  // namespace
