/*
 * Supplies the real clock behind WorkerClock and turns wall-clock instants into local calendar
 * fields and the texts built from them. The system clock passes readings, sleeps and timed waits
 * straight to the standard library. local_date_time splits an instant into whole seconds, which
 * the platform local-time call breaks into fields, and the leftover fraction, kept as nanoseconds.
 */
#include "worker/worker_clock.h"

#include <ctime>
#include <thread>

#include <fmt/format.h>

#include "data/platform/local_time.h"

namespace easelry::worker {

namespace {

class SystemWorkerClock final : public WorkerClock {
public:
    SystemTime system_now() override { return std::chrono::system_clock::now(); }
    SteadyTime steady_now() override { return std::chrono::steady_clock::now(); }
    void sleep_for(Duration duration) override { std::this_thread::sleep_for(duration); }
    void wait_until(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, SteadyTime deadline) override {
        // May return on a notify, at the deadline or spuriously, as the interface allows.
        cv.wait_until(lock, deadline);
    }
};

}  // namespace

std::shared_ptr<WorkerClock> system_worker_clock() { return std::make_shared<SystemWorkerClock>(); }

LocalDateTime local_date_time(WorkerClock::SystemTime when) {
    using namespace std::chrono;
    auto since = when.time_since_epoch();
    // floor keeps the remainder non-negative: an instant 1.5 s before the epoch gives -2 s and 0.5
    // s, where truncation would give -1 s and -0.5 s.
    auto secs = floor<seconds>(since);
    auto t = static_cast<std::time_t>(secs.count());
    const std::tm tm = data::local_time(t).fields;
    LocalDateTime local;
    // std::tm counts years from 1900 and months from 0.
    local.year = tm.tm_year + 1900;
    local.month = tm.tm_mon + 1;
    local.day = tm.tm_mday;
    local.hour = tm.tm_hour;
    local.minute = tm.tm_min;
    local.second = tm.tm_sec;
    local.nanosecond = static_cast<std::uint32_t>(duration_cast<nanoseconds>(since - secs).count());
    return local;
}

std::string local_date_text(const LocalDateTime& local) {
    return fmt::format("{:04}-{:02}-{:02}", local.year, local.month, local.day);
}

std::string local_minute_text(const LocalDateTime& local) {
    return fmt::format("{} {:02}:{:02}", local_date_text(local), local.hour, local.minute);
}

}  // namespace easelry::worker
