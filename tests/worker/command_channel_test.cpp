/*
 * Checks the worker's command channel. make_channel gives a copyable sender and a receiver.
 * receive_until waits against a WorkerClock and returns Received for a value, Closed once the
 * channel has ended, or TimedOut at the deadline. FakeWorkerClock reports the deadline a waiter is
 * blocked on and moves time only when told to; the system clock is used where a real second thread
 * sends. Queued values outlive their senders, a close by any sender copy ends the channel for all,
 * and sending fails once the receiver is gone.
 */
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "worker/command_channel.h"
#include "worker/fake_worker_clock.h"
#include "worker/worker_command.h"

namespace easelry::worker {
namespace {

using namespace std::chrono_literals;

// Three sends from two sender copies arrive in send order. Closed comes only after the queue has
// drained.
TEST(CommandChannel, DeliversInOrderThenClosesAfterTheLastSenderIsGone) {
    testing::FakeWorkerClock clock;
    auto [sender, receiver] = make_channel<int>();
    {
        auto second = sender;
        sender.send(1);
        second.send(2);
        sender.send(3);
    }
    sender = ChannelSender<int>();  // every sender gone, three values still queued

    std::optional<int> out;
    std::vector<int> got;
    auto deadline = clock.steady_now() + 30s;
    // std::exchange empties out after each value, so a value cannot be counted twice.
    while (receiver.receive_until(clock, deadline, out) == ReceiveStatus::Received)
        got.push_back(*std::exchange(out, {}));
    EXPECT_EQ(got, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(receiver.receive_until(clock, deadline, out), ReceiveStatus::Closed);
}

TEST(CommandChannel, TimesOutOnlyWhenTheClockReachesTheDeadline) {
    testing::FakeWorkerClock clock;
    auto [sender, receiver] = make_channel<int>();
    auto deadline = clock.steady_now() + 30s;
    std::optional<int> out;
    ReceiveStatus status = ReceiveStatus::Received;
    std::thread waiter([&, &receiver = receiver] { status = receiver.receive_until(clock, deadline, out); });
    // wait_for_idle returns once the waiter is blocked and tells which deadline it waits for.
    // After 29 s it is still blocked, and only the final second reaches the deadline.
    EXPECT_EQ(clock.wait_for_idle(), deadline);
    clock.advance(29s);
    EXPECT_EQ(clock.wait_for_idle(), deadline);  // still waiting
    clock.advance(1s);
    waiter.join();
    EXPECT_EQ(status, ReceiveStatus::TimedOut);
    EXPECT_FALSE(out.has_value());
}

TEST(CommandChannel, AWaitingReceiverWakesForAValueFromAnotherThread) {
    auto clock = system_worker_clock();
    auto [sender, receiver] = make_channel<std::string>();
    std::thread producer([s = sender] { s.send("hello"); });
    std::optional<std::string> out;
    EXPECT_EQ(receiver.receive_until(*clock, clock->steady_now() + 60s, out), ReceiveStatus::Received);
    EXPECT_EQ(out, "hello");
    producer.join();
}

TEST(CommandChannel, SendFailsOnceTheReceiverIsGone) {
    auto [sender, receiver] = make_channel<int>();
    EXPECT_TRUE(sender.send(1));
    { auto gone = std::move(receiver); }
    EXPECT_FALSE(sender.send(2));
    EXPECT_FALSE(ChannelSender<int>().send(3));
}

TEST(CommandChannel, ClosingWakesTheWaitingReceiverWhileOtherSendersAreHeld) {
    auto clock = system_worker_clock();
    auto [sender, receiver] = make_channel<int>();
    auto held = sender;  // a clone kept elsewhere must not keep the channel open
    ASSERT_TRUE(sender.send(1));
    std::optional<int> out;
    std::vector<ReceiveStatus> seen;
    std::thread waiter([&, &receiver = receiver] {
        // The deadline lies far beyond the test: only the close can end the wait.
        auto deadline = clock->steady_now() + 1h;
        for (;;) {
            seen.push_back(receiver.receive_until(*clock, deadline, out));
            if (seen.back() != ReceiveStatus::Received) return;
        }
    });
    // The close comes from the held copy, not from sender. The queued 1 is still delivered first,
    // and then Closed ends the wait, after which neither copy can send.
    held.close();
    waiter.join();
    EXPECT_EQ(seen, (std::vector<ReceiveStatus>{ReceiveStatus::Received, ReceiveStatus::Closed}));
    EXPECT_EQ(out, 1);
    EXPECT_FALSE(sender.send(2));
    EXPECT_FALSE(held.send(3));
}

// Pins the first, the SaveSettings and the last alternative by index, along with the count of 25.
// Inserting or reordering alternatives changes these numbers.
TEST(WorkerCommandTest, VariantsKeepTheirOrder) {
    WorkerCommand first = WorkerCommand::Discover{"127.0.0.1"};
    WorkerCommand save = WorkerCommand::SaveSettings{};
    WorkerCommand last = WorkerCommand::RunRotationNow{};
    EXPECT_EQ(first.value.index(), 0u);
    EXPECT_EQ(save.value.index(), 23u);
    EXPECT_EQ(last.value.index(), 24u);
    EXPECT_EQ(std::variant_size_v<WorkerCommand::Variant>, 25u);
}

}  // namespace
}  // namespace easelry::worker
