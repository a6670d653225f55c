/*
 * Reads and rewrites the program's startup entry through the StartupEntryStore and StartupValues
 * interfaces, whatever place holds them. Reading opens without creating and tries the current name
 * before the older ones. Syncing opens with create, clears the older names, then writes or removes
 * the current one.
 */
#include "platform/startup_entry.h"

namespace easelry::platform {

StartupCommand split_command_line(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    std::size_t start = 0;
    while (start < text.size() && blank(text[start])) ++start;
    text.remove_prefix(start);
    if (!text.empty() && text.front() == '"') {
        std::size_t close = text.find('"', 1);
        // An unclosed quote makes the rest of the text the program, with no arguments.
        if (close == std::string_view::npos) return {std::string(text.substr(1)), {}};
        return {std::string(text.substr(1, close - 1)), std::string(text.substr(close + 1))};
    }
    std::size_t end = 0;
    while (end < text.size() && !blank(text[end])) ++end;
    // Arguments keep their leading blank: "a.exe --minimized" gives "a.exe" and " --minimized".
    return {std::string(text.substr(0, end)), std::string(text.substr(end))};
}

StartupEntryState read_startup_entry(StartupEntryStore& store) {
    auto values = store.open(false);
    if (!values) return {};
    const auto found = [&](std::string_view name) -> std::optional<StartupEntryState> {
        auto command = (*values)->read(name);
        if (!command) return std::nullopt;
        // A substring search in the arguments only, so a program path containing the switch does
        // not count.
        return StartupEntryState{true, command->arguments.find(kMinimizedSwitch) != std::string::npos};
    };
    if (auto state = found(kStartupEntryName)) return *state;
    for (std::string_view name : kOlderStartupEntryNames)
        if (auto state = found(name)) return *state;
    return {};
}

Status sync_startup_entry(StartupEntryStore& store, bool enable, bool minimized) {
    auto values = store.open(true);
    if (!values) return values.error();
    // Failures here are ignored, so a missing older entry never stops the sync.
    for (std::string_view name : kOlderStartupEntryNames) (void)(*values)->remove(name);
    if (enable) {
        auto executable = store.executable_path();
        if (!executable) return executable.error();
        return (*values)->write(kStartupEntryName, *executable, minimized);
    }
    Status removed = (*values)->remove(kStartupEntryName);
    if (!removed && removed.error().kind != ErrorKind::NotFound) return removed;
    return success();
}

}  // namespace easelry::platform
