/*
 * Exercises the log module against a file in a temporary folder: rotation when the log is opened,
 * one-line formatting of messages, the cut of oversized messages, and whole lines from concurrent
 * writers. Each case calls init_log before logging, and the fixture resets the module afterwards,
 * so every case starts with no log open.
 */
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "data/log.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using easelry::testing::read_file;
using easelry::testing::TempDir;
using easelry::testing::write_file;
namespace log = easelry::log;

class LogFile : public ::testing::Test {
protected:
    // Resetting after each case lets the next case call init_log again and closes the file before
    // the folder goes away.
    void TearDown() override { log::reset_for_tests(); }
    TempDir dir;
    fs::path path = dir / "app.log";
    fs::path old = dir / "app.log.1";
};

TEST_F(LogFile, RotatesOnlyAboveTheLimitAndKeepsOneOldGeneration) {
    // Exactly 1,500,000 bytes is not above the limit, so init_log appends its start line to this
    // file instead of rotating it.
    write_file(path, std::string(1'500'000, 'a'));
    ASSERT_TRUE(log::init_log(path));
    EXPECT_FALSE(fs::exists(old));
    EXPECT_GT(fs::file_size(path), 1'500'000u);
    // Needed before init_log can run a second time in the same case.
    log::reset_for_tests();

    write_file(old, "older generation");
    // One byte more than before: the whole file becomes app.log.1 and replaces "older generation",
    // and app.log starts over.
    write_file(path, std::string(1'500'001, 'b'));
    ASSERT_TRUE(log::init_log(path));
    EXPECT_EQ(fs::file_size(old), 1'500'001u);
    std::string fresh = read_file(path);
    // The fresh file holds only the start line; its fraction of seconds has 3, 6 or 9 digits or is
    // absent, and the zone offset follows it.
    EXPECT_TRUE(std::regex_match(
        fresh,
        std::regex(
            R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?[+-]\d\d:\d\d \[INFO\] Easelry 0\.15\.1 started\n)")))
        << fresh;
}

TEST_F(LogFile, MessagesBecomeOneLineAndADeletedLogIsRecreated) {
    ASSERT_TRUE(log::init_log(path));
    // Deleting the file after init_log shows that log_line opens the path again rather than
    // writing to a lost handle.
    fs::remove(path);
    log::log_line("ERROR", "first\nsecond\r\n");
    std::string text = read_file(path);
    // Each "\n" becomes " | " and the "\r" becomes a space, so "second\r\n" ends up as "second  |
    // ".
    EXPECT_TRUE(text.ends_with(" [ERROR] first | second  | \n")) << text;
}

TEST_F(LogFile, AHugeMessageIsCutBeforeACharacter) {
    ASSERT_TRUE(log::init_log(path));
    fs::remove(path);
    // An address of 20 MB from a damaged file, with a two-byte character across the cut.
    log::log_line("INFO", std::string(log::kMaxMessageBytes - 1, 'a') + "\xc3\xa9" + std::string(20 << 20, 'b'));
    std::string text = read_file(path);
    // Staying under kMaxMessageBytes + 100 shows that none of the 20 MiB tail reached the file.
    EXPECT_LT(text.size(), log::kMaxMessageBytes + 100);
    // The cut falls inside the two-byte sequence, so it backs up to before the sequence's first
    // byte, which leaves kMaxMessageBytes - 1 bytes followed by "...".
    EXPECT_TRUE(text.ends_with(" [INFO] " + std::string(log::kMaxMessageBytes - 1, 'a') + "...\n"));
}

TEST_F(LogFile, NothingIsWrittenBeforeInitAndConcurrentLinesStayWhole) {
    // Before init_log the message is dropped and no file is created.
    log::log_line("INFO", "lost");
    EXPECT_FALSE(fs::exists(path));

    ASSERT_TRUE(log::init_log(path));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i) log::log_line("INFO", std::string(100, static_cast<char>('a' + t)));
        });
    for (auto& th : threads) th.join();
    std::string text = read_file(path);
    std::size_t lines = 0, start = 0;
    for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
        std::string line = text.substr(start, nl - start);
        ++lines;
        // The first line is init_log's start line, not one of the messages.
        if (lines == 1) continue;
        std::string message = line.substr(line.find("] ") + 2);
        EXPECT_EQ(message, std::string(100, message[0]));
    }
    // 4 threads × 200 messages, plus the start line.
    EXPECT_EQ(lines, 801u);
}

}  // namespace
