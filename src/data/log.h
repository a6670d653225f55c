#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>

#include "common/result.h"

// The program's one log file. Every thread appends lines through log_line; each
// line is opened, written and closed so the file can be read or removed meanwhile.
namespace easelry::log {

inline constexpr const char* kVersion = "0.15.1";

// Rotates a log over 1,500,000 bytes to "log.1", sets the log path once, writes the
// start line and installs the failure hook.
Status init_log(const std::filesystem::path& path);

// A message is logged up to this many bytes, cut before a character with "..." after.
inline constexpr std::size_t kMaxMessageBytes = 16 * 1024;

// Appends "{time} [{level}] {message}\n"; never fails towards the caller.
void log_line(std::string_view level, std::string_view message);

inline void info(std::string_view message) { log_line("INFO", message); }
inline void error(std::string_view message) { log_line("ERROR", message); }

// The message as one line: CR becomes a space, LF becomes " | ".
std::string single_line(std::string_view message);

// What a broken invariant shows after it is logged; the shell installs a box here.
using PanicNotifier = void (*)(const std::string& description);
void set_panic_notifier(PanicNotifier notifier);
// Logs a PANIC line and calls the notifier. Called by the installed failure hook.
void report_panic(const std::string& description);

// For tests: forget the log path so another init can set it.
void reset_for_tests();

}  // namespace easelry::log
