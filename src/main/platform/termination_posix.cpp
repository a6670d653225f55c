#include <QSocketNotifier>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include "common/result.h"
#include "data/log.h"
#include "main/platform/termination.h"

namespace easelry::shell::platform {

namespace {

// The signal handler may only write to a descriptor; the event loop reads the other end.
int g_wake_fd = -1;

extern "C" void on_termination_signal(int) {
    const int saved = errno;
    const char byte = 1;
    if (g_wake_fd >= 0) (void)!::write(g_wake_fd, &byte, 1);
    errno = saved;
}

class TerminationWatch final : public QObject {
public:
    TerminationWatch(int read_fd, int write_fd, struct sigaction previous, std::function<void()> quit)
        : read_fd_(read_fd), write_fd_(write_fd), previous_(previous), notifier_(read_fd, QSocketNotifier::Read, this) {
        connect(&notifier_, &QSocketNotifier::activated, this, [this, quit = std::move(quit)] {
            char bytes[16];
            while (::read(read_fd_, bytes, sizeof bytes) > 0) {}
            log::info("The system asked Easelry to end");
            quit();
        });
    }
    ~TerminationWatch() override {
        ::sigaction(SIGTERM, &previous_, nullptr);
        g_wake_fd = -1;
        ::close(read_fd_);
        ::close(write_fd_);
    }

private:
    int read_fd_;
    int write_fd_;
    struct sigaction previous_;
    QSocketNotifier notifier_;
};

}  // namespace

std::unique_ptr<QObject> watch_termination_requests(std::function<void()> quit) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        log::error(fmt::format("A request from the system to end will end Easelry at once: {}",
                               os_error_from_errno(errno).text));
        return nullptr;
    }
    g_wake_fd = fds[1];
    struct sigaction action {};
    action.sa_handler = on_termination_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    struct sigaction previous {};
    ::sigaction(SIGTERM, &action, &previous);
    return std::make_unique<TerminationWatch>(fds[0], fds[1], previous, std::move(quit));
}

}  // namespace easelry::shell::platform
