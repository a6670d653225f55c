#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "main/handlers/handler_env.h"
#include "main/registrations.h"
#include "main/window/window_facade.h"
#include "support/fake_desktop.h"
#include "worker/command_channel.h"

// The window's facade with every signal connected to its handler on a worker channel
// that the test reads: handlers run as the shell runs them, and sent() shows what they
// queued.
namespace easelry::shell {

struct HandlerFixture : ::testing::Test {
    using WorkerCommand = worker::WorkerCommand;

    WindowFacade window{nullptr};
    HandlerEnv env;
    std::shared_ptr<testing::FakeDesktop> desktop = std::make_shared<testing::FakeDesktop>();
    std::optional<worker::CommandReceiver> receiver;
    std::shared_ptr<worker::WorkerClock> clock = worker::system_worker_clock();
    std::shared_ptr<EventGate> gate = std::make_shared<EventGate>(&window);
    // The handlers' connections end with it.
    std::unique_ptr<QObject> context;

    HandlerFixture() : HandlerFixture(data::DataPaths{}) {}
    // The handlers keep a copy of the paths, so a fixture with a data folder names it here.
    explicit HandlerFixture(data::DataPaths paths) {
        auto [sender, r] = worker::make_channel<WorkerCommand>();
        receiver.emplace(std::move(r));
        env.worker = worker::WorkerHandle{std::move(sender), std::make_shared<std::atomic<bool>>(false), nullptr};
        env.shared.window = &window;
        env.background = std::make_shared<BackgroundWork>(gate);
        env.paths = std::move(paths);
        env.desktop = desktop;
        connect_handlers();
    }
    // As at shut-down: no answer reaches the window once the test is over.
    ~HandlerFixture() override {
        gate->close();
        (void)env.background->wait_for(std::chrono::minutes(5));
    }
    // Connects the handlers anew, with the environment as it is now.
    void connect_handlers() {
        context = std::make_unique<QObject>();
        register_window_callbacks(window, env, *context);
    }
    std::vector<WorkerCommand> sent() {
        std::vector<WorkerCommand> out;
        std::optional<WorkerCommand> c;
        while (receiver->receive_until(*clock, clock->steady_now(), c) == worker::ReceiveStatus::Received) {
            out.push_back(std::move(*c));
            c.reset();
        }
        return out;
    }
    // The one command sent, which must be a T: a failure and a blank T otherwise.
    template <class T>
    static T only_sent(const std::vector<WorkerCommand>& commands) {
        EXPECT_EQ(commands.size(), 1u);
        if (commands.empty() || !std::holds_alternative<T>(commands[0].value)) {
            ADD_FAILURE() << "not the command expected";
            return T{};
        }
        return std::get<T>(commands[0].value);
    }
    template <class T>
    T only_sent() {
        return only_sent<T>(sent());
    }
};

}  // namespace easelry::shell
