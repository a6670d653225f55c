#pragma once

#include <QString>

#include <exception>
#include <functional>
#include <source_location>
#include <string>
#include <string_view>

// Broken invariants in the shell: where they happened goes to the log as a PANIC line
// and into an error box, and the failing handler or event is abandoned while the
// program goes on.
namespace easelry::shell {

inline constexpr const char* kPanicCaption = "Easelry encountered an unexpected error";

// Shows a modal error box (caption, text). The platform's box by default; tests hand
// in one that only records.
using ErrorBox = std::function<void(const QString& caption, const QString& text)>;

// "panicked at {file}:{line}:{column}", with ":\n{message}" when there is a message.
// The file is named relative to the project's root.
std::string panic_description(const std::source_location& where, std::string_view message);

// A broken invariant raised by the shell's own code, with the place it was raised.
class Panic : public std::exception {
public:
    Panic(std::string_view message, std::source_location where);
    const char* what() const noexcept override { return description_.c_str(); }
    const std::string& description() const { return description_; }

private:
    std::string description_;
};

[[noreturn]] void panic(std::string_view message, std::source_location where = std::source_location::current());

// Makes `box` the box of every panic report (the log's failure hook included).
void install_panic_box(ErrorBox box);

// Logs "PANIC {description}" and shows the panic box.
void report_shell_panic(const std::string& description);

// Runs `f`; a panic or any other exception that leaves it is reported, naming `what`
// (a callback or event) and the place of the call, and goes no further.
void run_guarded(std::string_view what, const std::function<void()>& f,
                 std::source_location where = std::source_location::current());

}  // namespace easelry::shell
