#pragma once

#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "main/handlers/handler_env.h"
#include "main/registrations.h"
#include "main/window/window_facade.h"
#include "worker/command_channel.h"

// A facade with every window callback registered on a command queue that no worker
// reads: a test raises callbacks and looks at what was queued.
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
    // Every command queued since the last call, in order.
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
