/*
 * Turns SIGTERM into an orderly quit by writing one byte from the handler to a wake pipe. A thread
 * of the watch's own polls that pipe, runs at_once there and queues quit to the watch's thread. A
 * second pipe only stops that thread. The pipes are made first, then the thread starts, and only
 * then is the handler installed; the destructor undoes these steps in reverse.
 */
#include <QMetaObject>

#include <cerrno>
#include <csignal>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <fmt/format.h>

#include "common/result.h"
#include "data/log.h"
#include "main/platform/termination.h"

namespace easelry::shell::desktop {

namespace {

// The signal handler may only write to a descriptor; the watch's thread reads the
// other end, so the request is heard even while the event loop is busy.
int g_wake_fd = -1;

extern "C" void on_termination_signal(int) {
    const int saved = errno;
    const char byte = 1;
    if (g_wake_fd >= 0) (void)!::write(g_wake_fd, &byte, 1);
    errno = saved;
}

struct Pipe {
    int read = -1;
    int write = -1;
};

// O_CLOEXEC keeps both ends out of started programs. The wake pipe also gets O_NONBLOCK, so
// draining it stops when it is empty.
Status make_pipe(Pipe& pipe, int flags) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | flags) != 0) return os_error_from_errno(errno);
    pipe = {fds[0], fds[1]};
    return success();
}

void close_pipe(Pipe& pipe) {
    for (int fd : {pipe.read, pipe.write})
        if (fd >= 0) ::close(fd);
    pipe = {};
}

class TerminationWatch final : public QObject {
public:
    TerminationWatch(Pipe wake, Pipe stop) : wake_(wake), stop_(stop) {}

    void start(std::function<void()> at_once, std::function<void()> quit) {
        thread_ = std::thread([this, at_once = std::move(at_once), quit = std::move(quit)] {
            for (;;) {
                // Waits on both pipes with no timeout; a signal that breaks poll only makes it
                // wait again.
                pollfd ready[2] = {{wake_.read, POLLIN, 0}, {stop_.read, POLLIN, 0}};
                if (::poll(ready, 2, -1) < 0) {
                    if (errno == EINTR) continue;
                    log::error(fmt::format("The system's request to end is no longer watched: {}",
                                           os_error_from_errno(errno).text));
                    return;
                }
                // Any event on the stop pipe ends the thread, even when a wake byte is also
                // waiting.
                if (ready[1].revents != 0) return;
                char bytes[16];
                // All pending bytes are drained, so several signals that arrive close together
                // lead to one at_once and one quit.
                while (::read(wake_.read, bytes, sizeof bytes) > 0) {}
                log::info("The system asked Easelry to end");
                if (at_once) at_once();
                // Dropped with this object when it is gone before the event loop runs it.
                QMetaObject::invokeMethod(this, quit, Qt::QueuedConnection);
            }
        });
    }

    // Once the thread runs: from now on SIGTERM wakes it instead of ending the process.
    void install() {
        g_wake_fd = wake_.write;
        struct sigaction action {};
        action.sa_handler = on_termination_signal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(SIGTERM, &action, &previous_);
        installed_ = true;
    }

    ~TerminationWatch() override {
        if (installed_) {
            ::sigaction(SIGTERM, &previous_, nullptr);
            g_wake_fd = -1;
        }
        if (thread_.joinable()) {
            const char byte = 1;
            // One byte on the stop pipe ends the thread. The pipes are closed only after join,
            // once the thread no longer polls them.
            while (::write(stop_.write, &byte, 1) < 0 && errno == EINTR) {}
            thread_.join();
        }
        close_pipe(wake_);
        close_pipe(stop_);
    }

private:
    Pipe wake_;
    Pipe stop_;
    struct sigaction previous_ {};
    bool installed_ = false;
    std::thread thread_;
};

}  // namespace

std::unique_ptr<QObject> watch_termination_requests(std::function<void()> at_once, std::function<void()> quit) {
    Pipe wake;
    Pipe stop;
    Status made = make_pipe(wake, O_NONBLOCK);
    if (made) made = make_pipe(stop, 0);
    if (!made) {
        // Only the wake pipe can be open here; a pipe that failed keeps its ends at -1, which
        // close_pipe skips.
        close_pipe(wake);
        log::error(fmt::format("A request from the system to end will end Easelry at once: {}", made.error().text));
        return nullptr;
    }
    auto watch = std::make_unique<TerminationWatch>(wake, stop);
    try {
        watch->start(std::move(at_once), std::move(quit));
    } catch (const std::system_error& e) {
        log::error(fmt::format("A request from the system to end will end Easelry at once: {}", e.what()));
        return nullptr;
    }
    watch->install();
    return watch;
}

}  // namespace easelry::shell::desktop
