#pragma once

#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

// The program's entry among the programs the system starts at sign-in: a value of the
// current user's Run key on Windows, an XDG autostart file elsewhere. The entry, not
// "settings.json", says whether the program starts with the system and minimized.
namespace easelry::platform {

inline constexpr std::string_view kStartupEntryName = "Easelry";
// Names that earlier products of this program left behind, read in this order.
inline constexpr std::array<std::string_view, 2> kOlderStartupEntryNames = {"Corvane", "Mossrun"};
inline constexpr std::string_view kMinimizedSwitch = "--minimized";

// What an entry starts: the program's path and the text of its arguments.
struct StartupCommand {
    std::string program;
    std::string arguments;
};

// A Windows command line split after its program path: a path in double quotes, or
// up to the first blank when it is not quoted.
StartupCommand split_command_line(std::string_view text);

// The entries of one open place.
class StartupValues {
public:
    virtual ~StartupValues() = default;
    virtual Result<StartupCommand> read(std::string_view name) = 0;
    virtual Status write(std::string_view name, std::string_view executable, bool minimized) = 0;
    // An entry that does not exist fails with ErrorKind::NotFound.
    virtual Status remove(std::string_view name) = 0;
};

// Where the entries live, and the program they should start.
class StartupEntryStore {
public:
    virtual ~StartupEntryStore() = default;
    // `create` makes the place when it is missing.
    virtual Result<std::unique_ptr<StartupValues>> open(bool create) = 0;
    virtual Result<std::string> executable_path() = 0;
};

struct StartupEntryState {
    bool found = false;
    bool minimized = false;  // only with found
};

// The first entry that reads, under the current name and then the older ones.
// Never fails: any problem reads as no entry. Minimized only when the switch stands
// in the arguments, never when it is only part of the program's path.
StartupEntryState read_startup_entry(StartupEntryStore& store);

// Removes the older entries, then writes the entry for the running program (enable)
// or removes it; removing an entry that is not there succeeds.
Status sync_startup_entry(StartupEntryStore& store, bool enable, bool minimized);

// The current user's place on this system.
std::unique_ptr<StartupEntryStore> default_startup_entry_store();

#ifdef _WIN32
// The Run key at `subkey` of the current user's hive (tests use a key of their own).
std::unique_ptr<StartupEntryStore> make_run_key_store(std::string subkey);
inline constexpr std::string_view kRunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
#else
// Autostart files "{name in lower case}.desktop" in `folder`.
std::unique_ptr<StartupEntryStore> make_autostart_store(std::filesystem::path folder);
#endif

}  // namespace easelry::platform
