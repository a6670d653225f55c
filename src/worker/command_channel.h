#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "worker/worker_clock.h"

// An unbounded multi-producer, single-consumer channel with a receive that waits
// until a deadline. The channel closes when the last sender is gone or when any
// sender closes it; whatever was queued before is still received, in order.
namespace easelry::worker {

enum class ReceiveStatus { Received, TimedOut, Closed };

namespace channel_detail {

template <class T>
struct Shared {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<T> items;
    std::size_t senders = 0;
    bool closed = false;  // by a sender, while other senders may still be held
    bool receiver_alive = true;
};

}  // namespace channel_detail

template <class T>
class ChannelSender {
public:
    ChannelSender() = default;
    explicit ChannelSender(std::shared_ptr<channel_detail::Shared<T>> shared) : shared_(std::move(shared)) { attach(); }
    ChannelSender(const ChannelSender& other) : shared_(other.shared_) { attach(); }
    ChannelSender(ChannelSender&& other) noexcept : shared_(std::move(other.shared_)) {}
    ChannelSender& operator=(ChannelSender other) noexcept {
        std::swap(shared_, other.shared_);
        return *this;
    }
    ~ChannelSender() { detach(); }

    // Queues the value; false when the receiver is gone (the value is dropped).
    bool send(T value) const {
        if (!shared_) return false;
        {
            std::lock_guard lock(shared_->mutex);
            if (!shared_->receiver_alive || shared_->closed) return false;
            shared_->items.push_back(std::move(value));
        }
        shared_->ready.notify_one();
        return true;
    }

    // Closes the channel for every sender: later sends fail, and the receiver wakes and
    // ends once it has taken what was queued.
    void close() const {
        if (!shared_) return;
        {
            std::lock_guard lock(shared_->mutex);
            shared_->closed = true;
        }
        shared_->ready.notify_all();
    }

private:
    void attach() {
        if (!shared_) return;
        std::lock_guard lock(shared_->mutex);
        ++shared_->senders;
    }
    void detach() {
        if (!shared_) return;
        {
            std::lock_guard lock(shared_->mutex);
            --shared_->senders;
        }
        shared_->ready.notify_all();
        shared_.reset();
    }

    std::shared_ptr<channel_detail::Shared<T>> shared_;
};

template <class T>
class ChannelReceiver {
public:
    explicit ChannelReceiver(std::shared_ptr<channel_detail::Shared<T>> shared) : shared_(std::move(shared)) {}
    ChannelReceiver(ChannelReceiver&&) noexcept = default;
    ChannelReceiver& operator=(ChannelReceiver&&) noexcept = default;
    ChannelReceiver(const ChannelReceiver&) = delete;
    ChannelReceiver& operator=(const ChannelReceiver&) = delete;
    ~ChannelReceiver() {
        if (!shared_) return;
        std::lock_guard lock(shared_->mutex);
        shared_->receiver_alive = false;
        shared_->items.clear();
    }

    // Whether a value is queued (for work that lets a command go first).
    bool has_pending() const {
        std::lock_guard lock(shared_->mutex);
        return !shared_->items.empty();
    }

    // Whether the channel is closed (or every sender is gone), queued values or not.
    bool closed() const {
        std::lock_guard lock(shared_->mutex);
        return shared_->senders == 0 || shared_->closed;
    }

    // Takes the oldest queued value into `out`; waits on `clock` until `deadline` when
    // nothing is queued. Closed only once the channel is closed (or every sender is
    // gone) and the queue is empty.
    ReceiveStatus receive_until(WorkerClock& clock, WorkerClock::SteadyTime deadline, std::optional<T>& out) {
        std::unique_lock lock(shared_->mutex);
        for (;;) {
            if (!shared_->items.empty()) {
                out.emplace(std::move(shared_->items.front()));
                shared_->items.pop_front();
                return ReceiveStatus::Received;
            }
            if (shared_->senders == 0 || shared_->closed) return ReceiveStatus::Closed;
            if (clock.steady_now() >= deadline) return ReceiveStatus::TimedOut;
            clock.wait_until(shared_->ready, lock, deadline);
        }
    }

private:
    std::shared_ptr<channel_detail::Shared<T>> shared_;
};

template <class T>
std::pair<ChannelSender<T>, ChannelReceiver<T>> make_channel() {
    auto shared = std::make_shared<channel_detail::Shared<T>>();
    return {ChannelSender<T>(shared), ChannelReceiver<T>(shared)};
}

}  // namespace easelry::worker
