#pragma once

#include <QPointer>
#include <QString>

#include <cstddef>
#include <optional>

#include "main/shell_records.h"
#include "main/window/window_facade.h"

// What the window tells the user of a job: the status line, its tone, the refused
// input and the activity log. UI thread.
namespace easelry::shell {

// The activity log keeps only its last this many bytes of UTF-8.
inline constexpr std::size_t kActivityLogLimit = 30'000;

// While it lives, what the window is told goes to the status of `page` (kNoPage: to no
// page's); the page before comes back at its end.
class ReportFor {
public:
    ReportFor(WindowFacade& window, std::optional<Pages::Page> page);
    ~ReportFor();
    ReportFor(const ReportFor&) = delete;
    ReportFor& operator=(const ReportFor&) = delete;

private:
    // A handler may outlive the window it ran for.
    QPointer<WindowFacade> window_;
    WindowFacade::ReportingOverride before_;
};

// What a job says that reached another television than the one the records followed.
extern const QString kOtherTvNote;
// The text with kOtherTvNote as its last sentence, once.
QString with_other_tv_note(const QString& text);
// The text with `note` as its last sentence, once.
QString with_note(const QString& text, const QString& note);

// busy on, progress 0, the text, tone working (in this order).
void show_working_status(WindowFacade& window, const QString& text);
// The text, tone done, last error "None"; busy untouched. Ends the shell's standing failure.
// An outcome of work that reached another television ends with kOtherTvNote, one of
// work whose page has an outcome note ends with that, and its page shows it as notable.
void show_done_status(WindowFacade& window, const ShellContext& shared, const QString& text);
// The text in the failed tone, kept as the shell's standing failure that a library
// reload after it shows again; Last error is left to the caller. kOtherTvNote as above.
void show_failed_status(WindowFacade& window, const ShellContext& shared, const QString& text);
// The result of a library reload: "Collections are up to date" as done, or, after a
// failure of the reporting page's job that nothing newer answered, that failure again
// with Last error kept (a failure of another page's job stays with its Last error). The
// reporting page takes it only while its job is still at work: a load never replaces
// a result, a failure or a hint that page shows. `in_view`: the load is that job's own
// result (a rescan the user asked for), which stays in view on the page as notable.
void show_reload_status(WindowFacade& window, const ShellContext& shared, bool in_view);
// busy off, "Input required", tone failed, the message as last error, "ERROR Input: {}".
void show_input_error(WindowFacade& window, const QString& message);
// Appends a line after "\n" and keeps the last 30,000 bytes, cut on a character boundary.
void append_activity_line(WindowFacade& window, const QString& line);
// The log text that appending `line` to `log` gives (the cut included).
QString activity_log_after(const QString& log, const QString& line);

}  // namespace easelry::shell
