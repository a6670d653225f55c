#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

// The worker's only view of time: wall-clock readings for local dates and the daily
// rotation, a monotonic clock for deadlines, and every pause and timed wait. Tests
// hand in a clock they drive by hand, so no test waits for real seconds.
namespace easelry::worker {

class WorkerClock {
public:
    using SystemTime = std::chrono::system_clock::time_point;
    using SteadyTime = std::chrono::steady_clock::time_point;
    using Duration = std::chrono::steady_clock::duration;

    virtual ~WorkerClock() = default;

    virtual SystemTime system_now() = 0;
    virtual SteadyTime steady_now() = 0;
    virtual void sleep_for(Duration duration) = 0;

    // Blocks on `cv` (with `lock` held on entry and on return) until it is notified or
    // this clock reaches `deadline`. May return early; callers test their condition
    // and the deadline again.
    virtual void wait_until(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, SteadyTime deadline) = 0;
};

// The real clocks and a real sleep.
std::shared_ptr<WorkerClock> system_worker_clock();

// A point in time as the local calendar and clock show it.
struct LocalDateTime {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    std::uint32_t nanosecond = 0;
};

LocalDateTime local_date_time(WorkerClock::SystemTime when);

// "%Y-%m-%d" and "%Y-%m-%d %H:%M" of a local point in time.
std::string local_date_text(const LocalDateTime& local);
std::string local_minute_text(const LocalDateTime& local);

}  // namespace easelry::worker
