#pragma once

#include <QString>

#include <cstddef>

#include "main/window/window_facade.h"

// What the window tells the user of a job: the status line, its tone, the refused
// input and the activity log. UI thread.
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

}  // namespace easelry::shell
