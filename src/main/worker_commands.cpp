/*
 * Queues window commands for the worker, each tagged with the page it reports to as an integer
 * origin, and checks the television address those commands carry. send_worker_command is for
 * commands the user starts and updates the shared bookkeeping; queue_quietly leaves it alone.
 */
#include "main/worker_commands.h"

#include <utility>

#include "main/qt_text.h"
#include "main/status_line.h"
#include "tv/device/ipv4.h"

namespace easelry::shell {

bool send_worker_command(WindowFacade& window, const ShellContext& shared, const worker::WorkerHandle& handle,
                         worker::WorkerCommand command) {
    // Read before the move below hands the command to the queue.
    const bool connect = std::holds_alternative<worker::WorkerCommand::Connect>(command.value);
    command.origin = command_origin(window.reportingPage());
    if (auto sent = worker::queue_command(handle, std::move(command)); !sent) {
        show_input_error(window, qtext(worker::kWorkerStoppedMessage));
        return false;
    }
    // Counted only after a successful queue, so a refused Connect adds nothing to
    // connects_waiting.
    if (connect) ++shared.bookkeeping->connects_waiting;
    shared.bookkeeping->standing_failure.clear();
    return true;
}

void queue_quietly(const worker::WorkerHandle& handle, std::optional<Pages::Page> page, worker::WorkerCommand command) {
    command.origin = command_origin(page);
    (void)worker::queue_command(handle, std::move(command));
}

// No page becomes -1; origin_page turns that, and any value outside 0..kPageCount-1, back into
// nothing.
int command_origin(std::optional<Pages::Page> page) { return page ? static_cast<int>(*page) : -1; }

std::optional<Pages::Page> origin_page(int origin) {
    if (origin < 0 || origin >= Pages::kPageCount) return std::nullopt;
    return static_cast<Pages::Page>(origin);
}

QString trimmed_tv_address(const WindowFacade& window) { return window.tvAddress().trimmed(); }

std::optional<std::string> tv_address_for_command(WindowFacade& window) {
    QString address = trimmed_tv_address(window);
    if (address.isEmpty()) {
        show_input_error(window, QStringLiteral("Enter the TV IPv4 address first"));
        return std::nullopt;
    }
    // Nothing but an IPv4 address ever reaches a socket.
    if (!tv::parse_ipv4(utf8(address))) {
        show_input_error(window, QString::fromLatin1(kNotAnIpv4Address));
        return std::nullopt;
    }
    return utf8(address);
}

}  // namespace easelry::shell
