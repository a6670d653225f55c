#pragma once

#include <QString>

#include <cstdint>
#include <exception>
#include <functional>
#include <source_location>
#include <string>
#include <string_view>

// Broken invariants in the shell: where they happened goes to the log as a PANIC line
// and into an error box, and the failing handler or event is abandoned while the
// program goes on.
namespace easelry::shell {

// libstdc++'s std::source_location needs a builtin that clang has only from 15 on, and
// the sanitizer build uses Debian 12's clang 14: there the same from older builtins.
#if defined(__clang__) && __clang_major__ < 15
class SourceLocation {
public:
    static constexpr SourceLocation current(const char* file = __builtin_FILE(),
                                            std::uint_least32_t line = __builtin_LINE(),
                                            std::uint_least32_t column = __builtin_COLUMN()) noexcept {
        SourceLocation where;
        where.file_ = file;
        where.line_ = line;
        where.column_ = column;
        return where;
    }
    constexpr const char* file_name() const noexcept { return file_; }
    constexpr std::uint_least32_t line() const noexcept { return line_; }
    constexpr std::uint_least32_t column() const noexcept { return column_; }

private:
    const char* file_ = "";
    std::uint_least32_t line_ = 0;
    std::uint_least32_t column_ = 0;
};
#else
using SourceLocation = std::source_location;
#endif

inline constexpr const char* kPanicCaption = "Easelry encountered an unexpected error";

// Shows a modal error box (caption, text). The platform's box by default; tests hand
// in one that only records.
using ErrorBox = std::function<void(const QString& caption, const QString& text)>;

// "panicked at {file}:{line}:{column}", with ":\n{message}" when there is a message.
// The file is named relative to the project's root.
std::string panic_description(const SourceLocation& where, std::string_view message);

// A broken invariant raised by the shell's own code, with the place it was raised.
class Panic : public std::exception {
public:
    Panic(std::string_view message, SourceLocation where);
    const char* what() const noexcept override { return description_.c_str(); }
    const std::string& description() const { return description_; }

private:
    std::string description_;
};

[[noreturn]] void panic(std::string_view message, SourceLocation where = SourceLocation::current());

// Makes `box` the box of every panic report (the log's failure hook included).
void install_panic_box(ErrorBox box);

// Logs "PANIC {description}" and shows the panic box.
void report_shell_panic(const std::string& description);

// Runs `f`; a panic or any other exception that leaves it is reported, naming `what`
// (a callback or event) and the place of the call, and goes no further.
void run_guarded(std::string_view what, const std::function<void()>& f,
                 SourceLocation where = SourceLocation::current());

}  // namespace easelry::shell
