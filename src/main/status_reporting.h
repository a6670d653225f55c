#pragma once

#include <QString>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "library/collections/manifest.h"
#include "main/shell_records.h"
#include "main/window/window_facade.h"
#include "worker/worker.h"

// How handlers and worker events talk to the user and to the worker: the status line,
// refused inputs, the activity log, queueing commands, the picked collection and the
// labels made from stored values. All of it runs on the UI thread.
namespace easelry::shell {

// The activity log keeps only its last this many bytes of UTF-8.
inline constexpr std::size_t kActivityLogLimit = 30'000;

// busy on, progress 0, the text, tone working (in this order).
void show_working_status(WindowFacade& window, const QString& text);
// The text, tone done, last error "None"; busy untouched. Ends a standing failure.
void show_done_status(WindowFacade& window, const QString& text);
// The text in the failed tone, kept as the standing failure that a library reload
// after it shows again; Last error is left to the caller.
void show_failed_status(WindowFacade& window, const QString& text);
// The result of a library reload: "Collections are up to date" as done, or, after a
// failure that nothing newer answered, that failure again with Last error kept.
void show_reload_status(WindowFacade& window);
// busy off, "Input required", tone failed, the message as last error, "ERROR Input: {}".
void show_input_error(WindowFacade& window, const QString& message);
// Appends a line after "\n" and keeps the last 30,000 bytes, cut on a character boundary.
void append_activity_line(WindowFacade& window, const QString& line);
// The log text that appending `line` to `log` gives (the cut included).
QString activity_log_after(const QString& log, const QString& line);

// Queues a command; a stopped worker is reported through show_input_error (false).
// A queued Connect is counted in the window's connectsWaiting. A command the user
// starts ends a standing failure: its own result answers from now on.
bool send_worker_command(WindowFacade& window, const worker::WorkerHandle& handle, worker::WorkerCommand command);
// Queues a command without touching the window.
Status try_send_command(const worker::WorkerHandle& handle, worker::WorkerCommand command);

// The television address the shell sends and saves: the field without the white space
// around it. Every command that carries the address takes it from here.
QString trimmed_tv_address(const WindowFacade& window);
inline constexpr const char* kNotAnIpv4Address = "The TV address must be an IPv4 address such as 192.168.1.80";
// The trimmed address for a television command, or nothing after refusing an empty
// field with "Enter the TV IPv4 address first" or anything but an IPv4 address with
// kNotAnIpv4Address.
std::optional<std::string> tv_address_for_command(WindowFacade& window);

std::optional<std::string> current_collection_folder(const UiCaches& caches);
std::optional<library::Collection> current_collection(const UiCaches& caches);
std::optional<library::Collection> collection_at(const UiCaches& caches, int row);

// Runs `f` on the UI thread later; dropped when the application has gone.
void post_to_ui(std::function<void()> f);

// Texts and paths between the core (UTF-8, filesystem paths) and the window.
QString qtext(std::string_view text);
std::string utf8(const QString& text);
QString path_qtext(const std::filesystem::path& path);
std::filesystem::path qtext_path(const QString& text);

}  // namespace easelry::shell
