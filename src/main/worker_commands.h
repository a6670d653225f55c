#pragma once

#include <QString>

#include <optional>
#include <string>

#include "common/result.h"
#include "main/shell_records.h"
#include "main/window/window_facade.h"
#include "worker/worker.h"

// Commands from the window to the worker, and the television address they carry.
// UI thread.
namespace easelry::shell {

// The origin a command carries for the page that queued it, and the page back.
int command_origin(std::optional<Pages::Page> page);
std::optional<Pages::Page> origin_page(int origin);

// Queues a command for the reporting page; a stopped worker is reported through
// show_input_error (false). A queued Connect is counted in the shell's connects
// waiting. A command the user starts ends a standing failure: its own result answers
// from now on.
bool send_worker_command(WindowFacade& window, const ShellContext& shared, const worker::WorkerHandle& handle,
                         worker::WorkerCommand command);
// Queues a command the user did not start, for `page`: a stopped worker goes
// unreported, and the standing failure and the connects waiting stay as they are.
void queue_quietly(const worker::WorkerHandle& handle, std::optional<Pages::Page> page, worker::WorkerCommand command);

// The television address the shell sends and saves: the field without the white space
// around it. Every command that carries the address takes it from here.
QString trimmed_tv_address(const WindowFacade& window);
inline constexpr const char* kNotAnIpv4Address = "The TV address must be an IPv4 address such as 192.168.1.80";
// The trimmed address for a television command, or nothing after refusing an empty
// field with "Enter the TV IPv4 address first" or anything but an IPv4 address with
// kNotAnIpv4Address.
std::optional<std::string> tv_address_for_command(WindowFacade& window);

}  // namespace easelry::shell
