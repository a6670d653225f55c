#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/data_folder_lock.h"
#include "support/temp_dir.h"

#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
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

// What two claims of `data_dir` and one after the first let go come to; empty when
// the first holds the folder, the second is turned away and the third takes it.
std::string two_claims_one_holder(const fs::path& data_dir) {
    DataFolderClaim first = lock_data_folder(data_dir);
    if (first.outcome != Outcome::Ours) return "the first claim took no lock: " + first.problem;
    const std::string said = "The lock against a second instance is taken on the data folder itself, as " +
                             (data_dir / "instance.lock").string() + " cannot hold it: ";
    if (!first.problem.starts_with(said)) return "the first claim does not say where the lock is: " + first.problem;
    DataFolderClaim second = lock_data_folder(data_dir);
    if (second.outcome != Outcome::InUse) return "the second claim was not turned away: " + second.problem;
    first.lock.release();
    DataFolderClaim third = lock_data_folder(data_dir);
    if (third.outcome != Outcome::Ours) return "the folder stayed locked: " + third.problem;
    return "";
}

#ifndef _WIN32
// The same in a process of its own, as a user other than root where the test runs as
// root: root opens any file, however unreadable.
std::string two_claims_one_holder_as_a_user(const fs::path& data_dir) {
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0) return "no pipe";
    const pid_t child = ::fork();
    if (child < 0) return "no child";
    if (child == 0) {
        ::close(pipe_ends[0]);
        std::string outcome;
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) outcome = "cannot become nobody";
        else outcome = two_claims_one_holder(data_dir);
        (void)!::write(pipe_ends[1], outcome.data(), outcome.size());
        ::_exit(0);
    }
    ::close(pipe_ends[1]);
    std::string outcome;
    char buffer[512];
    for (ssize_t got; (got = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;)
        outcome.append(buffer, static_cast<std::size_t>(got));
    ::close(pipe_ends[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return outcome;
}
#endif

// Whatever stands at the lock file's name, one instance at a time: where it holds no
// file the lock can use, every instance takes the lock on the data folder itself.
TEST(DataFolderLock, WhateverStandsAtTheLockFileNameASecondClaimIsTurnedAway) {
    struct Case {
        const char* what;
        std::function<void(const fs::path& data_dir)> make;
    };
    std::vector<Case> cases = {
        {"a folder", [](const fs::path& d) { fs::create_directories(d / "instance.lock" / "inside"); }},
    };
#ifndef _WIN32
    cases.push_back({"a link to a file", [](const fs::path& d) {
                         { std::ofstream(d / "target") << "the user's own"; }
                         fs::create_symlink(d / "target", d / "instance.lock");
                     }});
    cases.push_back(
        {"a link to nothing", [](const fs::path& d) { fs::create_symlink(d / "gone", d / "instance.lock"); }});
    cases.push_back({"an unreadable file", [](const fs::path& d) {
                         { std::ofstream(d / "instance.lock") << ""; }
                         fs::permissions(d / "instance.lock", fs::perms::none);
                     }});
#endif
    for (const Case& c : cases) {
        TempDir dir;
        c.make(dir.path());
#ifdef _WIN32
        EXPECT_EQ(two_claims_one_holder(dir.path()), "") << c.what;
#else
        // The other user may use the folder as the user of the program does.
        for (const auto& entry : fs::recursive_directory_iterator(dir.path()))
            (void)::lchown(entry.path().c_str(), 65534, 65534);
        (void)::chown(dir.path().c_str(), 65534, 65534);
        EXPECT_EQ(two_claims_one_holder_as_a_user(dir.path()), "") << c.what;
        // A link is never followed: what it leads to stays as it was.
        if (fs::exists(dir / "target")) { EXPECT_EQ(fs::file_size(dir / "target"), 14u) << c.what; }
        EXPECT_FALSE(fs::exists(dir / "gone")) << c.what;
#endif
    }
#ifndef _WIN32
    // The holder of the file holds the folder too: an instance that cannot use the
    // file (of a user who may not open it, or after it went) meets it there.
    TempDir dir;
    DataFolderClaim file_holder = lock_data_folder(dir.path());
    ASSERT_EQ(file_holder.outcome, Outcome::Ours) << file_holder.problem;
    EXPECT_TRUE(file_holder.problem.empty()) << file_holder.problem;
    fs::rename(dir / "instance.lock", dir / "moved.lock");
    fs::create_directory(dir / "instance.lock");
    EXPECT_EQ(lock_data_folder(dir.path()).outcome, Outcome::InUse);
    fs::remove(dir / "instance.lock");
    EXPECT_EQ(lock_data_folder(dir.path()).outcome, Outcome::InUse);
#endif
}

#ifndef _WIN32
// Starts a program (a shell that says it runs, then becomes `sleep`) and waits, at most
// kWait, until it runs its own code. The system lets this process go on from the start
// while the program's exec is still under way, before the files opened close-on-exec
// are closed; once the program has written its line they are. Its id, or -1.
pid_t start_a_program_and_wait_until_it_runs() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    char shell[] = "sh";
    char command[] = "-c";
    char script[] = "echo running && exec sleep 120";
    char* argv[] = {shell, command, script, nullptr};
    pid_t started = -1;
    const int spawned = ::posix_spawnp(&started, "sh", &actions, nullptr, argv, environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    if (spawned != 0) {
        ::close(ends[0]);
        return -1;
    }
    std::string said;
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    while (said.find('\n') == std::string::npos) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd watched{ends[0], POLLIN, 0};
        if (left.count() <= 0 || ::poll(&watched, 1, static_cast<int>(left.count())) <= 0) break;
        char buffer[64];
        const ssize_t got = ::read(ends[0], buffer, sizeof buffer);
        if (got <= 0) break;
        said.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(ends[0]);
    if (said != "running\n") {
        ::kill(started, SIGKILL);
        ::waitpid(started, nullptr, 0);
        return -1;
    }
    return started;
}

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

    const pid_t started = start_a_program_and_wait_until_it_runs();
    ASSERT_GT(started, 0) << "the started program did not say it runs";
    ours.lock.release();
    DataFolderClaim next = lock_data_folder(dir.path());
    ::kill(started, SIGKILL);
    ::waitpid(started, &status, 0);
    EXPECT_EQ(next.outcome, Outcome::Ours) << "the started program kept the lock";
}
#endif

}  // namespace
