#pragma once

#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "main/registrations.h"
#include "worker/command_channel.h"

// The window's callbacks on the real handlers, with a worker queue the test reads.
namespace easelry::shell {

struct HandlerFixture : ::testing::Test {
    WindowFacade window{nullptr};
    HandlerEnv env;
    std::optional<worker::CommandReceiver> receiver;
    std::shared_ptr<worker::WorkerClock> clock = worker::system_worker_clock();

    HandlerFixture() {
        auto [sender, r] = worker::make_channel<worker::WorkerCommand>();
        receiver.emplace(std::move(r));
        env.worker = worker::WorkerHandle{std::move(sender), std::make_shared<std::atomic<bool>>(false), nullptr};
        env.shared.window = &window;
        register_window_callbacks(window, env);
    }
    // The commands queued so far.
    std::vector<worker::WorkerCommand> sent() {
        std::vector<worker::WorkerCommand> out;
        std::optional<worker::WorkerCommand> c;
        while (receiver->receive_until(*clock, clock->steady_now(), c) == worker::ReceiveStatus::Received) {
            out.push_back(std::move(*c));
            c.reset();
        }
        return out;
    }
};

}  // namespace easelry::shell
