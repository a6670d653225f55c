/*
 * Builds the text of panic reports and routes them to the log and to an installed error box.
 * install_panic_box stores the box and hooks notify_panic into the log, so a panic the log reports
 * reaches the box; run_guarded turns any exception leaving a callback into such a report. A Panic
 * carries its finished description from where it was raised, not where it is caught.
 */
#include "main/panic.h"

#include <filesystem>
#include <mutex>

#include <fmt/format.h>

#include "data/log.h"

namespace easelry::shell {

namespace {

// g_box is read and written only under this lock.
std::mutex g_box_lock;
ErrorBox g_box;

// Ninja hands the compiler paths relative to the build folder; both forms become
// paths relative to the project's root.
std::string project_relative(std::string_view file) {
    std::string text(file);
#if defined(EASELRY_SOURCE_ROOT) && defined(EASELRY_BUILD_ROOT)
    std::filesystem::path path(text);
    if (path.is_relative()) path = std::filesystem::path(EASELRY_BUILD_ROOT) / path;
    text = path.lexically_normal().generic_string();
    const std::string root = std::filesystem::path(EASELRY_SOURCE_ROOT).lexically_normal().generic_string();
    // A path outside the source root keeps its normalised absolute form.
    if (text.rfind(root, 0) == 0) text.erase(0, root.size());
#endif
    return text;
}

void notify_panic(const std::string& description) {
    ErrorBox box;
    {
        std::lock_guard lock(g_box_lock);
        // The box is copied out and called after the lock is released, so a box that itself
        // reports or installs a box does not deadlock.
        box = g_box;
    }
    if (box) box(QString::fromLatin1(kPanicCaption), QString::fromStdString(description));
}

}  // namespace

std::string panic_description(const SourceLocation& where, std::string_view message) {
    std::string text =
        fmt::format("panicked at {}:{}:{}", project_relative(where.file_name()), where.line(), where.column());
    if (!message.empty()) text += fmt::format(":\n{}", message);
    return text;
}

Panic::Panic(std::string_view message, SourceLocation where) : description_(panic_description(where, message)) {}

void panic(std::string_view message, SourceLocation where) { throw Panic(message, where); }

void install_panic_box(ErrorBox box) {
    {
        std::lock_guard lock(g_box_lock);
        g_box = std::move(box);
    }
    log::set_panic_notifier(&notify_panic);
}

void report_shell_panic(const std::string& description) { log::report_panic(description); }

void run_guarded(std::string_view what, const std::function<void()>& f, SourceLocation where) {
    try {
        f();
    } catch (const Panic& p) { report_shell_panic(p.description()); } catch (const std::exception& e) {
        // A non-Panic exception has no place of its own, so it is reported at the place
        // run_guarded was called from.
        report_shell_panic(panic_description(where, fmt::format("{}: {}", what, e.what())));
    } catch (...) { report_shell_panic(panic_description(where, fmt::format("{}: unknown failure", what))); }
}

}  // namespace easelry::shell
