#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "platform/data_folder_lock.h"
#include "support/temp_dir.h"

#ifndef _WIN32
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

namespace {

using namespace easelry::platform;
using easelry::testing::TempDir;
using Outcome = DataFolderClaim::Outcome;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto kWait = 60s;  // bounded wait for a loaded machine; never reached when it works

TEST(DataFolderLock, OneHolderAtATimeAndTheNextOnceItLetsGo) {
    TempDir dir;
    DataFolderClaim first = lock_data_folder(dir.path());
    ASSERT_EQ(first.outcome, Outcome::Ours) << first.problem;
    EXPECT_TRUE(first.lock.held());
    EXPECT_TRUE(fs::exists(dir / "instance.lock"));

    // A second open of the same file, here in the same process, is turned away.
    DataFolderClaim second = lock_data_folder(dir.path());
    EXPECT_EQ(second.outcome, Outcome::InUse);
    EXPECT_FALSE(second.lock.held());
    EXPECT_TRUE(second.problem.empty()) << second.problem;

    // A moved lock is still the one lock.
    DataFolderLock moved = std::move(first.lock);
    EXPECT_FALSE(first.lock.held());
    EXPECT_EQ(lock_data_folder(dir.path()).outcome, Outcome::InUse);

    moved.release();
    EXPECT_FALSE(moved.held());
    DataFolderClaim third = lock_data_folder(dir.path());
    EXPECT_EQ(third.outcome, Outcome::Ours) << third.problem;
}

TEST(DataFolderLock, AClaimWaitsForAHolderThatLetsGo) {
    TempDir dir;
    DataFolderClaim ending = lock_data_folder(dir.path());
    ASSERT_EQ(ending.outcome, Outcome::Ours) << ending.problem;
    std::thread let_go([&] {
        std::this_thread::sleep_for(100ms);
        ending.lock.release();
    });
    DataFolderClaim next = lock_data_folder(dir.path(), std::chrono::duration_cast<std::chrono::milliseconds>(kWait));
    let_go.join();
    EXPECT_EQ(next.outcome, Outcome::Ours) << next.problem;
}

TEST(DataFolderLock, AFolderThatCannotHoldTheLockIsSaidAndNotTakenForAnInstance) {
    TempDir dir;
    DataFolderClaim claim = lock_data_folder(dir / "missing");
    EXPECT_EQ(claim.outcome, Outcome::Unlocked);
    EXPECT_FALSE(claim.lock.held());
    EXPECT_NE(claim.problem.find("instance.lock"), std::string::npos) << claim.problem;
}

#ifndef _WIN32
// Another process is turned away too, and a program this one starts does not inherit
// the lock: it ends with this process, not with the last program it started.
TEST(DataFolderLock, AnotherProcessIsTurnedAwayAndAStartedProgramHoldsNothing) {
    TempDir dir;
    DataFolderClaim ours = lock_data_folder(dir.path());
    ASSERT_EQ(ours.outcome, Outcome::Ours) << ours.problem;

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(lock_data_folder(dir.path()).outcome == Outcome::InUse ? 0 : 1);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the other process took the lock";

    char sleep_name[] = "sleep";
    char seconds[] = "120";
    char* argv[] = {sleep_name, seconds, nullptr};
    pid_t started = 0;
    ASSERT_EQ(::posix_spawnp(&started, "sleep", nullptr, nullptr, argv, environ), 0);
    ours.lock.release();
    DataFolderClaim next = lock_data_folder(dir.path());
    ::kill(started, SIGKILL);
    ::waitpid(started, &status, 0);
    EXPECT_EQ(next.outcome, Outcome::Ours) << "the started program kept the lock";
}
#endif

}  // namespace
