/*
 * Implements the single-instance pipe on POSIX as a Unix domain socket in a private folder, with a
 * flock'd file beside it. create_instance_pipe takes the lock first, because the lock, not the
 * socket file, tells whether an owner is alive; it then replaces any old socket and listens. The
 * InstancePipe keeps the listener in handle_ and the lock in extra_. PipeServer polls the listener
 * together with a self-pipe, so stop() can end the wait by writing one byte; it then closes only
 * the listener, and the lock stays until the object goes.
 */
#ifndef _WIN32

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <fmt/format.h>

#include "data/log.h"
#include "data/platform/file_io.h"
#include "platform/instance_pipe.h"

namespace easelry::platform {

namespace fs = std::filesystem;

// Gives this file's free functions the private constructor and the listening socket.
struct InstancePipeAccess {
    static InstancePipe make(int socket, int lock) { return InstancePipe(socket, lock); }
    static int socket(const InstancePipe& pipe) { return static_cast<int>(pipe.handle_); }
};

// The listening end alone: connects are refused from now on, and the lock, the claim,
// stays with the pipe.
void InstancePipe::stop_answering() {
    // The lock fd in extra_ stays open, so create_instance_pipe in a later launch still fails its
    // flock, and the socket file stays on disk, so connects to it are refused (Ending).
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
    handle_ = -1;
}

void InstancePipe::close() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
    if (extra_ >= 0) ::close(static_cast<int>(extra_));
    handle_ = extra_ = -1;
}

namespace {

// The folder must be the user's own and closed to everyone else; it is made when missing.
Status check_private_folder(const fs::path& folder) {
    // EEXIST is accepted, since the folder may already exist; the checks below decide whether it
    // can be used.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return os_error_from_errno(errno).with_context(fmt::format("cannot create {}", folder.string()));
    struct stat st {};
    // lstat, not stat: a link in the folder's place is not followed and fails the folder test.
    if (::lstat(folder.c_str(), &st) != 0) return os_error_from_errno(errno).with_context(folder.string());
    if (!S_ISDIR(st.st_mode)) return Error(fmt::format("{} is not a folder", folder.string()));
    if (st.st_uid != ::geteuid()) return Error(fmt::format("{} belongs to another user", folder.string()));
    // Any group or other permission bit is refused; for example, mode 0755 is reported as "mode
    // 755".
    if ((st.st_mode & 077) != 0)
        return Error(fmt::format("{} is open to other users (mode {:o})", folder.string(), st.st_mode & 0777));
    return success();
}

bool socket_address(const std::string& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    // sun_path must also hold the terminating zero left by the memset, so a path exactly as long
    // as sun_path is refused.
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.data(), path.size());
    return true;
}

int poll_timeout(std::chrono::milliseconds wait) {
    // -1 makes poll wait without a limit, and a negative wait becomes 0, which polls once and
    // returns.
    if (wait == std::chrono::milliseconds::max() || wait.count() > INT_MAX) return -1;
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(wait.count(), 0));
}

}  // namespace

std::string instance_pipe_name() {
    auto runtime = data::environment_variable("XDG_RUNTIME_DIR");
    // A relative or missing XDG_RUNTIME_DIR falls back to a folder under /tmp named after the
    // effective uid.
    if (runtime && fs::path(*runtime).is_absolute()) return (fs::path(*runtime) / "easelry" / "instance").string();
    return fmt::format("/tmp/easelry-{}/instance", ::geteuid());
}

InstancePipeStart create_instance_pipe(const std::string& name) {
    InstancePipeStart start;
    sockaddr_un address{};
    if (!socket_address(name, address)) {
        // The early returns that set problem keep go_on true and give no pipe: this instance runs
        // without listening.
        start.problem = fmt::format("The single-instance socket path {} is too long", name);
        return start;
    }
    if (Status folder = check_private_folder(fs::path(name).parent_path()); !folder) {
        start.problem = fmt::format("The single-instance socket cannot be used: {}", folder.error().text);
        return start;
    }

    // The lock decides who is first; the socket file alone could be a stale one.
    const std::string lock_path = name + ".lock";
    int lock = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    // With no lock file there is no claim: this instance goes on without a pipe and without a
    // problem text.
    if (lock < 0) return start;
    if (::flock(lock, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        ::close(lock);
        // EWOULDBLOCK means another process holds the lock, so that process owns the pipe; any
        // other flock error only costs this instance its pipe.
        if (err == EWOULDBLOCK) start.go_on = false;
        return start;
    }

    ::unlink(name.c_str());
    int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0) {
        ::close(lock);
        return start;
    }
    if (::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 1) != 0) {
        ::close(listener);
        ::close(lock);
        return start;
    }
    // The lock fd goes into the pipe and stays open as long as the pipe does: that is the claim.
    start.pipe = InstancePipeAccess::make(listener, lock);
    return start;
}

Activation activate_running_instance(const std::string& name) {
    sockaddr_un address{};
    // A path too long for sun_path cannot be connected to, so nothing is delivered.
    if (!socket_address(name, address)) return Activation::NotDelivered;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return Activation::NotDelivered;
    // Non-blocking: a server busy with another launch is not waited for.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // connect sets errno, which close could overwrite, so it is saved first.
        const int err = errno;
        ::close(fd);
        // No listener behind a claimed name: the owner has stopped answering to end.
        return err == ECONNREFUSED || err == ENOENT ? Activation::Ending : Activation::NotDelivered;
    }
    ucred peer{};
    socklen_t length = sizeof peer;
    // SO_PEERCRED gives the uid of the listener's process; a listener of another uid is Foreign
    // even within our own folder.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::geteuid()) {
        ::close(fd);
        return Activation::Foreign;
    }
    (void)::send(fd, kActivateMessage.data(), kActivateMessage.size(), MSG_NOSIGNAL);
    ::close(fd);
    return Activation::Delivered;
}

namespace {

enum class Waited { Client, TimedOut, Interrupted, Stopped, Failed };

// Waits for a client on `listener`, or for `stop` (when not -1) to become readable.
Waited wait_for_client(int listener, int stop, std::chrono::milliseconds wait) {
    // When stop is -1, only the first entry is polled.
    pollfd ready[2] = {{listener, POLLIN, 0}, {stop, POLLIN, 0}};
    int polled = ::poll(ready, stop >= 0 ? 2 : 1, poll_timeout(wait));
    if (polled < 0) return errno == EINTR ? Waited::Interrupted : Waited::Failed;
    if (polled == 0) return Waited::TimedOut;
    // stop is checked first, so a stop request wins when a client is waiting too; any revents on
    // it, hangup included, counts.
    if (stop >= 0 && ready[1].revents != 0) return Waited::Stopped;
    return Waited::Client;
}

// Takes the waiting client; false when the pipe failed.
bool answer_client(int listener, const std::function<void()>& on_activate, std::chrono::milliseconds read_wait) {
    int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    // Aborted or vanished connections and interrupted calls leave the listener working (true); any
    // other accept error fails the pipe.
    if (client < 0) return errno == EINTR || errno == ECONNABORTED || errno == EAGAIN;

    ucred peer{};
    socklen_t length = sizeof peer;
    if (::getsockopt(client, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::geteuid()) {
        ::close(client);
        // A connection from another uid is dropped without the log line and without on_activate.
        return true;
    }
    // The connection is the request; the bytes are read only to be dropped.
    read_wait = std::max(read_wait, std::chrono::milliseconds(1));
    timeval limit{};
    limit.tv_sec = static_cast<time_t>(read_wait.count() / 1000);
    limit.tv_usec = static_cast<suseconds_t>((read_wait.count() % 1000) * 1000);
    (void)::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    char buffer[32] = {};
    (void)::recv(client, buffer, sizeof buffer, 0);
    ::close(client);

    log::info("A second launch asked for the window");
    if (on_activate) on_activate();
    return true;
}

}  // namespace

bool serve_one_client(InstancePipe& pipe, const std::function<void()>& on_activate, std::chrono::milliseconds wait,
                      std::chrono::milliseconds read_wait) {
    const int listener = InstancePipeAccess::socket(pipe);
    // A pipe that has stopped answering has no listener left to serve.
    if (listener < 0) return false;
    switch (wait_for_client(listener, -1, wait)) {
        case Waited::Client: return answer_client(listener, on_activate, read_wait);
        // An interrupted poll counts as a working pipe; a timeout or a poll failure gives false.
        case Waited::Interrupted: return true;
        default: return false;
    }
}

struct PipeServer::Serving {
    InstancePipe pipe;
    // Made by pipe2 in the constructor; the serving thread polls stop[0].
    int stop[2] = {-1, -1};  // a byte written to stop[1] ends the serving
    std::thread thread;

    ~Serving() {
        for (int fd : stop)
            if (fd >= 0) ::close(fd);
    }
};

// Any failure here resets serving_, which also destroys the moved-in pipe and its lock, and stop()
// then does nothing.
PipeServer::PipeServer(InstancePipe pipe, std::function<void()> on_activate) : serving_(std::make_unique<Serving>()) {
    Serving& s = *serving_;
    s.pipe = std::move(pipe);
    if (::pipe2(s.stop, O_CLOEXEC) != 0) {
        log::error(fmt::format("The single-instance pipe cannot be served: {}", os_error_from_errno(errno).text));
        serving_.reset();
        return;
    }
    const int listener = InstancePipeAccess::socket(s.pipe);
    const int stop = s.stop[0];
    // The fds are copied into the thread's lambda; they stay open until stop() has joined the
    // thread.
    if (!start_thread(s.thread, [listener, stop, on_activate = std::move(on_activate)] {
            switch (wait_for_client(listener, stop, std::chrono::milliseconds::max())) {
                case Waited::Stopped: return Step::Stopped;
                case Waited::Client:
                    return answer_client(listener, on_activate, std::chrono::seconds(2)) ? Step::Again : Step::Failed;
                case Waited::Failed: return Step::Failed;
                default: return Step::Again;
            }
        }))
        serving_.reset();
}

PipeServer::~PipeServer() { stop(); }

void PipeServer::stop() {
    // Returns when serving never started or stop() already ran, so the destructor's call after an
    // explicit stop() is harmless.
    if (!serving_ || !serving_->thread.joinable()) return;
    const char byte = 1;
    // A write interrupted by a signal is retried, so that the thread surely wakes.
    while (::write(serving_->stop[1], &byte, 1) < 0 && errno == EINTR) {}
    serving_->thread.join();
    // The listener is closed only after the join, so the thread never polls a closed fd; the lock
    // stays until serving_ is destroyed.
    serving_->pipe.stop_answering();
}

}  // namespace easelry::platform

#endif
