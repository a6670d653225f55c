/*
 * Keeps one log path, set once by init_log, and appends each line under g_lock so that threads
 * write their lines one at a time. log_line copies the path under g_path_lock, then writes under
 * g_lock, so the two locks are never held together. init_log rotates an oversized file before it
 * sets the path, writes the start line, then installs terminate_hook, which logs an uncaught
 * exception as a PANIC line, calls the notifier and aborts.
 */
#include "data/log.h"

#include <atomic>
#include <cstdio>
#include <exception>
#include <mutex>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "common/utf8.h"
#include "data/platform/file_io.h"
#include "data/time_text.h"

namespace easelry::log {

namespace fs = std::filesystem;

namespace {

std::mutex g_lock;
std::mutex g_path_lock;
std::optional<fs::path> g_path;
// Lets log_line return before init or after reset without taking a lock; the path itself is still
// checked under g_path_lock.
std::atomic<bool> g_has_path{false};
std::atomic<PanicNotifier> g_notifier{nullptr};

void terminate_hook() {
    std::string description = "terminate called";
    if (auto ex = std::current_exception()) {
        try {
            std::rethrow_exception(ex);
        } catch (const std::exception& e) {
            description = fmt::format("uncaught exception: {}", e.what());
        } catch (...) { description = "uncaught exception of unknown type"; }
    }
    report_panic(description);
    std::abort();
}

}  // namespace

// Example: "a\r\nb" becomes "a  | b".
std::string single_line(std::string_view message) {
    std::string out;
    out.reserve(message.size());
    for (char c : message) {
        if (c == '\r') out += ' ';
        else if (c == '\n') out += " | ";
        else out += c;
    }
    return out;
}

Status init_log(const fs::path& path) {
    std::error_code ec;
    auto size = fs::file_size(path, ec);
    // A missing file sets ec, so a first start rotates nothing.
    if (!ec && size > 1'500'000) {
        fs::path old = path;
        // "x.log" becomes "x.log.1"; an older rotation there is removed first.
        old.replace_extension("log.1");
        (void)data::remove_file(old);
        // A failed rotation returns before the path is set, so nothing is logged.
        if (auto st = data::replace_file(path, old); !st) return st.error();
    }
    {
        std::lock_guard lock(g_path_lock);
        // A second init keeps the first path; only reset_for_tests clears it.
        if (!g_path) g_path = path;
        g_has_path = true;
    }
    log_line("INFO", fmt::format("Easelry {} started", kVersion));
    std::set_terminate(terminate_hook);
    return success();
}

void log_line(std::string_view level, std::string_view message) {
    if (!g_has_path.load()) return;
    fs::path path;
    {
        std::lock_guard lock(g_path_lock);
        if (!g_path) return;
        path = *g_path;
    }
    // A value from a damaged file or a peer cannot make every line of the log huge.
    std::string text = single_line(short_prefix(message, kMaxMessageBytes));
    std::lock_guard lock(g_lock);
    (void)data::append_to_file(path, fmt::format("{} [{}] {}\n", data::now_rfc3339(), level, text));
}

void set_panic_notifier(PanicNotifier notifier) { g_notifier = notifier; }

void report_panic(const std::string& description) {
    log_line("PANIC", description);
    if (auto notify = g_notifier.load()) notify(description);
}

void reset_for_tests() {
    std::lock_guard lock(g_path_lock);
    g_path.reset();
    g_has_path = false;
}

}  // namespace easelry::log
