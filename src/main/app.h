#pragma once

// Start-up and shut-down of the program: builds the window and runs the event loop.
namespace easelry::shell {

int run_app(int argc, char** argv);

}  // namespace easelry::shell
