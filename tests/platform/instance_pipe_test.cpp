/*
 * Tests the single-instance channel. claim_single_instance either keeps a listening pipe for the
 * first launch, or hands the request to the running instance and tells the caller to stop.
 * serve_one_client or a PipeServer accepts those requests and runs the activation callback. Each
 * accepted request writes kLogLine to the log that SetUp opens, so counting that line checks how
 * many requests reached the callback. On Windows the channel is a named pipe whose DACL admits the
 * current user; elsewhere it is a Unix socket in a folder only the user may reach.
 */
#include <atomic>
#include <future>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "data/log.h"
#include "platform/instance_pipe.h"
#include "support/temp_dir.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <fmt/format.h>
#else
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#endif

namespace {

using namespace easelry;
using namespace easelry::platform;
using easelry::testing::read_file;
using easelry::testing::TempDir;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto kWait = 20s;  // bounded waits for a loaded machine; never reached when it works
// Counted in the log as the record of each request the callback saw.
constexpr std::string_view kLogLine = "[INFO] A second launch asked for the window";

class InstancePipeTest : public ::testing::Test {
protected:
    // The log goes to the test's own folder; a failed init stops the test before any pipe is made.
    void SetUp() override { ASSERT_TRUE(log::init_log(dir / "app.log")); }
    void TearDown() override { log::reset_for_tests(); }

    std::size_t log_lines() {
        std::string text = read_file(dir / "app.log");
        std::size_t count = 0;
        // Searching again from one past each hit counts every occurrence, so two requests give 2.
        for (std::size_t at = text.find(kLogLine); at != std::string::npos; at = text.find(kLogLine, at + 1)) ++count;
        return count;
    }

    // Serves one client on a thread; the future says whether the window was asked for.
    std::future<bool> serve(InstancePipe& pipe) {
        // launch::async forces a new thread, and the returned future's destructor waits for it, so
        // a test that ends early still waits up to kWait for the serve to time out.
        return std::async(std::launch::async, [&pipe] {
            bool asked = false;
            serve_one_client(
                pipe, [&] { asked = true; }, kWait);
            return asked;
        });
    }

    // Declared before name, which the POSIX branch builds from it: members are initialised in
    // declaration order.
    TempDir dir;
#ifdef _WIN32
    // The process id and a rising counter keep separate test runs, and successive tests in one
    // process, from sharing a pipe name.
    std::string name = fmt::format("\\\\.\\pipe\\easelry-test-{}-{}", GetCurrentProcessId(), counter()++);
    static std::atomic<int>& counter() {
        static std::atomic<int> n{0};
        return n;
    }
#else
    // The run folder does not exist beforehand; creating the pipe makes it, as the mode check in a
    // later test shows.
    std::string name = (dir / "run" / "instance").string();
#endif
};

TEST_F(InstancePipeTest, TheSecondLaunchActivatesTheFirstAndEnds) {
    InstancePipeStart first = claim_single_instance(name);
    ASSERT_TRUE(first.go_on);
    ASSERT_TRUE(first.pipe.has_value()) << first.problem;
    EXPECT_TRUE(first.problem.empty());

    // The server must be waiting before the second claim, which delivers its request to it and is
    // told to end.
    std::future<bool> asked = serve(*first.pipe);
    InstancePipeStart second = claim_single_instance(name);
    EXPECT_FALSE(second.go_on);
    EXPECT_FALSE(second.pipe.has_value());
    EXPECT_TRUE(asked.get());
    EXPECT_EQ(log_lines(), 1u);

    // Still the first: a third launch is refused the name as well.
    InstancePipeStart third = create_instance_pipe(name);
    EXPECT_FALSE(third.go_on);
}

TEST_F(InstancePipeTest, AnyConnectionCountsWhateverItWrites) {
    InstancePipeStart first = create_instance_pipe(name);
    ASSERT_TRUE(first.pipe.has_value());
    for (std::size_t bytes : {std::size_t(0), std::size_t(8), std::size_t(100)}) {
        std::future<bool> asked = serve(*first.pipe);
#ifdef _WIN32
        std::wstring wname(name.begin(), name.end());
        HANDLE client = INVALID_HANDLE_VALUE;
        // The serving thread may not have a pipe instance waiting yet, so the open is retried
        // every 10 ms for about 20 s at most.
        for (int i = 0; i < 2000 && client == INVALID_HANDLE_VALUE; ++i) {
            client = CreateFileW(wname.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
            if (client == INVALID_HANDLE_VALUE) Sleep(10);
        }
        ASSERT_NE(client, INVALID_HANDLE_VALUE);
        std::string payload(bytes, 'x');
        DWORD written = 0;
        // The zero-byte case writes nothing: opening and closing alone must count as a request.
        if (bytes > 0) WriteFile(client, payload.data(), static_cast<DWORD>(bytes), &written, nullptr);
        CloseHandle(client);
#else
        int client = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, name.data(), name.size());
        // Connect is expected to succeed at once, without retries, even if the serving thread has
        // not yet reached its accept.
        ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        std::string payload(bytes, 'x');
        // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would
        // end the test process.
        if (bytes > 0) { EXPECT_EQ(::send(client, payload.data(), bytes, MSG_NOSIGNAL), static_cast<ssize_t>(bytes)); }
        ::close(client);
#endif
        EXPECT_TRUE(asked.get()) << bytes << " bytes";
    }
    // One log line per connection whatever its length: 0, 8 and 100 bytes give 3.
    EXPECT_EQ(log_lines(), 3u);
}

TEST_F(InstancePipeTest, NoClientMeansNoRequest) {
    InstancePipeStart first = create_instance_pipe(name);
    ASSERT_TRUE(first.pipe.has_value());
    bool asked = false;
    // With no client within 50 ms, serve_one_client returns false and never calls back.
    EXPECT_FALSE(serve_one_client(
        *first.pipe, [&] { asked = true; }, 50ms));
    EXPECT_FALSE(asked);
    EXPECT_EQ(log_lines(), 0u);
    // Once the first instance is gone its name is free again.
    first.pipe.reset();
    EXPECT_TRUE(create_instance_pipe(name).pipe.has_value());
}

TEST_F(InstancePipeTest, ALaunchWhileTheFirstShutsDownStartsAsTheFirstInstance) {
    InstancePipeStart first = claim_single_instance(name);
    ASSERT_TRUE(first.pipe.has_value()) << first.problem;
    std::atomic<int> asked{0};
    // The server takes over the pipe and calls back for each request on its own, so the test polls
    // asked instead of waiting on a future.
    auto server = std::make_unique<PipeServer>(std::move(*first.pipe), [&] { ++asked; });
    EXPECT_FALSE(claim_single_instance(name).go_on);
    for (auto until = std::chrono::steady_clock::now() + kWait; asked == 0 && std::chrono::steady_clock::now() < until;)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(asked, 1);

    server->stop();  // shut-down has begun
#ifdef _WIN32
    // The pipe went with the serving: the later launch takes the name at once.
    InstancePipeStart later = claim_single_instance(name, 0ms);
    EXPECT_TRUE(later.go_on);
    EXPECT_TRUE(later.pipe.has_value());
#else
    // A request sent after stop is answered as Ending, not delivered, and asked stays 1.
    EXPECT_EQ(activate_running_instance(name), Activation::Ending);
    // The wait is bounded: an instance that never ends is not waited for for ever.
    InstancePipeStart gave_up = claim_single_instance(name, 100ms);
    // Giving up leaves go_on false and no pipe: the caller is told to end, not to run beside the
    // instance that is ending.
    EXPECT_FALSE(gave_up.go_on);
    EXPECT_FALSE(gave_up.pipe.has_value());

    auto later = std::async(std::launch::async, [&] { return claim_single_instance(name, kWait); });
    // Still claimed by the first, which has not ended yet.
    EXPECT_EQ(later.wait_for(300ms), std::future_status::timeout);
    server.reset();  // the first has ended
    InstancePipeStart taken = later.get();
    EXPECT_TRUE(taken.go_on);
    EXPECT_TRUE(taken.pipe.has_value());
#endif
    // Nothing reached the instance that was ending.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(log_lines(), 1u);
}

#ifdef _WIN32

TEST_F(InstancePipeTest, TheNameComesFromTheUsersSidNotFromUsername) {
    std::string before = instance_pipe_name();
    SetEnvironmentVariableW(L"USERNAME", L"SomeoneElse");
    EXPECT_EQ(instance_pipe_name(), before);
    // The SID is lower-cased into the name, so the name starts with s-1- and holds no upper-case
    // letter.
    EXPECT_TRUE(before.starts_with("\\\\.\\pipe\\easelry-s-1-")) << before;
    EXPECT_EQ(before.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ"), std::string::npos) << before;
}

TEST_F(InstancePipeTest, APipeBusyWithAnotherLaunchIsLeftAlone) {
    InstancePipeStart first = create_instance_pipe(name);
    ASSERT_TRUE(first.pipe.has_value());
    std::wstring wname(name.begin(), name.end());
    // The single instance is taken by a client that the server has not served yet.
    HANDLE holder = CreateFileW(wname.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    // With the only instance taken, a second client is refused with ERROR_PIPE_BUSY, and
    // activate_running_instance reports NotDelivered.
    HANDLE refused = CreateFileW(wname.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(refused, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PIPE_BUSY));
    EXPECT_EQ(activate_running_instance(name), Activation::NotDelivered);
    CloseHandle(holder);
}

TEST_F(InstancePipeTest, ANameHeldByAnotherUserIsNotARunningInstance) {
    // A pipe of this name that only SYSTEM may open, as another account would leave it.
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;GA;;;SY)", SDDL_REVISION_1, &descriptor,
                                                                     nullptr));
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    std::wstring wname(name.begin(), name.end());
    // FILE_FLAG_FIRST_PIPE_INSTANCE makes creation fail if the name already exists, so this handle
    // is the one that holds the name.
    HANDLE squatter = CreateNamedPipeW(wname.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                       PIPE_TYPE_BYTE, 1, 0, 256, 0, &attributes);
    LocalFree(descriptor);
    ASSERT_NE(squatter, INVALID_HANDLE_VALUE);
    // If the current user can still open the pipe, the system ignores the DACL and the case cannot
    // be shown, so the test is skipped.
    HANDLE probe = CreateFileW(wname.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
        CloseHandle(probe);
        CloseHandle(squatter);
        GTEST_SKIP() << "this system does not enforce pipe DACLs (as Wine does not)";
    }
    InstancePipeStart start = claim_single_instance(name);
    // The launch goes on without a pipe and says why, rather than treating the foreign pipe as a
    // running instance.
    EXPECT_TRUE(start.go_on);
    EXPECT_FALSE(start.pipe.has_value());
    EXPECT_NE(start.problem.find("belongs to another user"), std::string::npos) << start.problem;
    CloseHandle(squatter);
}

TEST_F(InstancePipeTest, OnlyTheCurrentUserIsAllowedIn) {
    InstancePipeStart first = create_instance_pipe(name);
    ASSERT_TRUE(first.pipe.has_value());
    std::wstring wname(name.begin(), name.end());
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // A client end opened for reading the security is enough to read the DACL.
    HANDLE client = CreateFileW(wname.c_str(), GENERIC_WRITE | READ_CONTROL, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(client, INVALID_HANDLE_VALUE) << GetLastError();
    ASSERT_EQ(GetSecurityInfo(client, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                              &descriptor),
              static_cast<DWORD>(ERROR_SUCCESS));
    ASSERT_NE(dacl, nullptr);
    // Exactly one access-allowed entry, whose SID must be the process token's user.
    ASSERT_EQ(dacl->AceCount, 1);
    ACCESS_ALLOWED_ACE* ace = nullptr;
    ASSERT_TRUE(GetAce(dacl, 0, reinterpret_cast<void**>(&ace)));
    EXPECT_EQ(ace->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);

    HANDLE token = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
    BYTE info[256];
    DWORD size = 0;
    ASSERT_TRUE(GetTokenInformation(token, TokenUser, info, sizeof info, &size));
    CloseHandle(token);
    EXPECT_TRUE(EqualSid(&ace->SidStart, reinterpret_cast<TOKEN_USER*>(info)->User.Sid));
    LocalFree(descriptor);
    CloseHandle(client);
}

#else

TEST_F(InstancePipeTest, TheSocketLivesInTheRuntimeFolderOrAPrivateOne) {
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    std::string restore = saved ? saved : "";
    setenv("XDG_RUNTIME_DIR", "/run/user/4242", 1);
    // An absolute XDG_RUNTIME_DIR holds an easelry folder; a relative one is ignored like an unset
    // one, falling back to a per-uid folder under /tmp.
    EXPECT_EQ(instance_pipe_name(), "/run/user/4242/easelry/instance");
    setenv("XDG_RUNTIME_DIR", "relative/run", 1);
    EXPECT_EQ(instance_pipe_name(), "/tmp/easelry-" + std::to_string(::geteuid()) + "/instance");
    unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(instance_pipe_name(), "/tmp/easelry-" + std::to_string(::geteuid()) + "/instance");
    // The variable is put back only if it was set; one that was unset stays unset after the
    // unsetenv above.
    if (saved) setenv("XDG_RUNTIME_DIR", restore.c_str(), 1);

    // The folder is made for the user alone.
    ASSERT_TRUE(create_instance_pipe(name).pipe.has_value());
    struct stat st {};
    ASSERT_EQ(::stat((dir / "run").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, ::geteuid());
}

TEST_F(InstancePipeTest, AFolderOthersCanReachIsRefusedAndSaidSo) {
    fs::create_directories(dir / "open");
    ::chmod((dir / "open").c_str(), 0755);
    fs::create_directory_symlink(dir / "open", dir / "link");
    struct Case {
        fs::path folder;
        std::string says;
    };
    // An open folder and a link to it are each refused with their own reason; the link is judged
    // as a link, not by the folder it leads to.
    std::vector<Case> cases = {{dir / "open", "is open to other users (mode 755)"}, {dir / "link", "is not a folder"}};
    // Only root can hand a folder to another uid, so that case is added only then.
    if (::geteuid() == 0) {
        fs::create_directories(dir / "theirs");
        ::chmod((dir / "theirs").c_str(), 0700);
        ASSERT_EQ(::chown((dir / "theirs").c_str(), 65534, 65534), 0);
        cases.push_back({dir / "theirs", "belongs to another user"});
    }
    for (const Case& c : cases) {
        InstancePipeStart start = claim_single_instance((c.folder / "instance").string());
        // Each refusal still lets the launch go on, only without a pipe, and the problem text
        // names the reason.
        EXPECT_TRUE(start.go_on) << c.folder;
        EXPECT_FALSE(start.pipe.has_value()) << c.folder;
        EXPECT_NE(start.problem.find(c.says), std::string::npos) << start.problem;
    }
}

TEST_F(InstancePipeTest, AStaleSocketOfAnEndedInstanceIsReplaced) {
    { ASSERT_TRUE(create_instance_pipe(name).pipe.has_value()); }
    ASSERT_TRUE(fs::exists(name));  // left behind, as after a crash
    // No one listens on the leftover socket, so the claim replaces it and becomes the first
    // instance.
    InstancePipeStart again = claim_single_instance(name);
    EXPECT_TRUE(again.go_on);
    EXPECT_TRUE(again.pipe.has_value());
}

TEST_F(InstancePipeTest, APeerOfAnotherUserIsIgnored) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
    InstancePipeStart first = create_instance_pipe(name);
    ASSERT_TRUE(first.pipe.has_value());
    // Let the other user reach the socket, as a careless folder would.
    ::chmod((dir / "run").c_str(), 0711);
    ::chmod(dir.path().c_str(), 0711);
    ::chmod(name.c_str(), 0666);

    std::future<bool> asked = serve(*first.pipe);
    // The child switches to another uid before connecting; exit codes 2 and 3 mark a failed switch
    // or a failed connect, so the parent's check for 0 shows the request was really sent.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, name.data(), name.size());
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ::_exit(3);
        (void)::send(fd, "activate", 8, MSG_NOSIGNAL);
        ::close(fd);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    // A connection from another uid must reach neither the callback nor the log.
    EXPECT_FALSE(asked.get());
    EXPECT_EQ(log_lines(), 0u);
    ::chmod(dir.path().c_str(), 0700);
}

#endif

}  // namespace
