#pragma once

#include <chrono>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <vector>

#include "worker/worker_clock.h"

namespace easelry::worker::testing {

// A clock that moves only when the test says so. Timed waits return after a short
// real pause so that a moved clock is seen; tests use wait_for_idle() to learn that
// the worker has come back to its idle wait.
class FakeWorkerClock final : public WorkerClock {
public:
    // Noon of a fixed local day, whenever and wherever the test runs: hours of moves
    // stay within the day, and no date comes from the machine.
    FakeWorkerClock() : steady_(SteadyTime{} + std::chrono::hours(1)) { set_local_time(2026, 6, 10, 12, 0, 0); }

    // Local wall-clock time (interpreted in the process's time zone).
    void set_local_time(int year, int month, int day, int hour, int minute, int second) {
        std::tm tm{};
        tm.tm_year = year - 1900;
        tm.tm_mon = month - 1;
        tm.tm_mday = day;
        tm.tm_hour = hour;
        tm.tm_min = minute;
        tm.tm_sec = second;
        tm.tm_isdst = -1;
        std::lock_guard lock(mutex_);
        system_ = std::chrono::system_clock::from_time_t(std::mktime(&tm));
    }

    void set_system_time(SystemTime when) {
        std::lock_guard lock(mutex_);
        system_ = when;
    }

    SystemTime system_now() override {
        std::lock_guard lock(mutex_);
        return system_;
    }
    SteadyTime steady_now() override {
        std::lock_guard lock(mutex_);
        return steady_;
    }
    void sleep_for(Duration duration) override {
        std::lock_guard lock(mutex_);
        sleeps_.push_back(duration);
        system_ += std::chrono::duration_cast<std::chrono::system_clock::duration>(duration);
        steady_ += duration;
    }
    void wait_until(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, SteadyTime deadline) override {
        {
            std::lock_guard own(mutex_);
            waiting_deadline_ = deadline;
            ++waits_;
        }
        changed_.notify_all();
        cv.wait_for(lock, std::chrono::milliseconds(2));
        std::lock_guard own(mutex_);
        waiting_deadline_.reset();
    }

    void advance(Duration duration) {
        std::lock_guard lock(mutex_);
        system_ += std::chrono::duration_cast<std::chrono::system_clock::duration>(duration);
        steady_ += duration;
    }

    // How often a timed wait began so far. A wait that begins after a command was
    // queued means the command was taken and handled.
    unsigned long long wait_count() {
        std::lock_guard lock(mutex_);
        return waits_;
    }

    // Blocks until the worker waits for a deadline that lies after the clock's now,
    // that is, it has handled everything up to now, in a wait that began after
    // `after_count` waits. Returns that deadline.
    SteadyTime wait_for_idle(unsigned long long after_count = 0) {
        std::unique_lock lock(mutex_);
        bool ok = changed_.wait_for(lock, std::chrono::seconds(60), [&] {
            return waits_ > after_count && waiting_deadline_ && *waiting_deadline_ > steady_;
        });
        if (!ok) throw std::runtime_error("the worker never came back to its idle wait");
        return *waiting_deadline_;
    }

    // Lets the worker's idle wait run out once and waits until it waits again.
    void run_idle_timeout() {
        SteadyTime deadline = wait_for_idle();
        {
            std::lock_guard lock(mutex_);
            auto step = deadline - steady_;
            system_ += std::chrono::duration_cast<std::chrono::system_clock::duration>(step);
            steady_ = deadline;
        }
        wait_for_idle();
    }

    std::vector<Duration> sleeps() {
        std::lock_guard lock(mutex_);
        return sleeps_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    SystemTime system_;
    SteadyTime steady_;
    std::optional<SteadyTime> waiting_deadline_;
    unsigned long long waits_ = 0;
    std::vector<Duration> sleeps_;
};

}  // namespace easelry::worker::testing
