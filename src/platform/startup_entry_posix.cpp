/*
 * Keeps the startup entry as an XDG autostart desktop file, one file per entry name, in a folder
 * under the user's configuration folder. Writing quotes the executable for the Exec key, escapes
 * the line as a desktop-file string and replaces the file through a temporary. Reading undoes the
 * string escapes, splits Exec into arguments and rejoins all but the first with spaces.
 * AutostartStore only checks and creates the folder, and AutostartValues does the file work for
 * each call.
 */
#ifndef _WIN32

#include <algorithm>
#include <system_error>
#include <vector>

#include <pwd.h>
#include <unistd.h>

#include <fmt/format.h>

#include "common/utf8.h"
#include "data/platform/file_io.h"
#include "platform/startup_entry.h"

namespace easelry::platform {

namespace fs = std::filesystem;

namespace {

// An autostart file is small; anything larger is not ours and reads as no entry.
constexpr std::uintmax_t kMaxEntryBytes = 64 * 1024;

// Lowers ASCII letters only, so "MyApp" maps to "myapp.desktop" and other bytes stay as they are.
std::string file_name_of(std::string_view name) {
    std::string file(name);
    std::transform(file.begin(), file.end(), file.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c); });
    return file + ".desktop";
}

// One argument of an Exec line, always quoted: inside quotes '"', '`', '$' and '\'
// take a backslash, and '%' is doubled because it starts a field code.
std::string quote_exec_argument(std::string_view argument) {
    // For example, /opt/a$b%x becomes "/opt/a\$b%%x"; escape_value later doubles that backslash
    // again for the file.
    std::string out = "\"";
    for (char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') out.push_back('\\');
        if (c == '%') out.push_back('%');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

// The escapes of a desktop file's string values.
std::string escape_value(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            default: out.push_back(c);
        }
    }
    // Only a leading space takes the \s escape; spaces elsewhere stay literal.
    if (!out.empty() && out.front() == ' ') out.replace(0, 1, "\\s");
    return out;
}

std::string unescape_value(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (text[i] != '\\' || i + 1 == text.size()) {
            out.push_back(text[i]);
            continue;
        }
        switch (text[++i]) {
            case 's': out.push_back(' '); break;
            case 'n': out.push_back('\n'); break;
            case 't': out.push_back('\t'); break;
            case 'r': out.push_back('\r'); break;
            case '\\': out.push_back('\\'); break;
            // An unknown escape keeps both the backslash and the character, so the \$ written by
            // quote_exec_argument survives for split_exec.
            default: out.push_back('\\'); out.push_back(text[i]);
        }
    }
    return out;
}

// The arguments of an Exec line: blanks separate them, double quotes group, and
// inside quotes a backslash takes the next character as it is.
std::vector<std::string> split_exec(std::string_view exec) {
    std::vector<std::string> arguments;
    std::string current;
    bool in_argument = false;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        char c = exec[i];
        // A quoted part joins any text touching it into the same argument, and "" alone still
        // makes an empty argument because in_argument is set.
        if (c == '"') {
            in_argument = true;
            for (++i; i < exec.size() && exec[i] != '"'; ++i) {
                // Skips the backslash so the next character is taken literally, and a doubled %%
                // keeps one %.
                if (exec[i] == '\\' && i + 1 < exec.size()) ++i;
                else if (exec[i] == '%' && i + 1 < exec.size() && exec[i + 1] == '%') ++i;
                current.push_back(exec[i]);
            }
        } else if (c == ' ' || c == '\t' || c == '\n') {
            if (in_argument) arguments.push_back(std::exchange(current, {}));
            in_argument = false;
        } else {
            in_argument = true;
            current.push_back(c);
            // Outside quotes %% also collapses to one % by skipping the second.
            if (c == '%' && i + 1 < exec.size() && exec[i + 1] == '%') ++i;
        }
    }
    if (in_argument) arguments.push_back(std::move(current));
    return arguments;
}

struct DesktopEntry {
    std::optional<std::string> exec;
    bool hidden = false;
};

// The keys of the "[Desktop Entry]" group that matter here.
DesktopEntry parse_desktop_entry(std::string_view text) {
    DesktopEntry entry;
    bool in_group = false;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without a line feed consumes the rest of the text.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            // Any other group header ends the group, so keys of later groups are skipped.
            in_group = line == "[Desktop Entry]";
            continue;
        }
        if (!in_group) continue;
        std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        std::string_view key = line.substr(0, equals);
        while (!key.empty() && key.back() == ' ') key.remove_suffix(1);
        std::string_view value = line.substr(equals + 1);
        while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
        // A repeated key overwrites, so the last Exec in the group wins; Hidden counts only when
        // it is exactly "true".
        if (key == "Exec") entry.exec = unescape_value(value);
        else if (key == "Hidden") entry.hidden = value == "true";
    }
    return entry;
}

class AutostartValues final : public StartupValues {
public:
    explicit AutostartValues(fs::path folder) : folder_(std::move(folder)) {}

    Result<StartupCommand> read(std::string_view name) override {
        fs::path path = folder_ / file_name_of(name);
        std::error_code ec;
        // A missing file fails here with the system error; read_startup_entry reads any failure as
        // no entry.
        auto size = fs::file_size(path, ec);
        if (ec) return os_error(ec);
        if (size > kMaxEntryBytes) return Error(fmt::format("{} is too large", path.string()), ErrorKind::InvalidData);
        auto text = data::read_whole_file(path);
        if (!text) return text.error();
        DesktopEntry entry = parse_desktop_entry(*text);
        // A hidden entry is one the user turned off.
        if (!entry.exec || entry.hidden) return Error("no entry", ErrorKind::NotFound);
        auto arguments = split_exec(*entry.exec);
        if (arguments.empty()) return Error("empty command", ErrorKind::InvalidData);
        StartupCommand command{arguments.front(), {}};
        // Rejoining drops the quoting: Exec="/opt/app" --minimized yields the program /opt/app and
        // the arguments " --minimized", the same shape split_command_line gives.
        for (std::size_t i = 1; i < arguments.size(); ++i) command.arguments += " " + arguments[i];
        return command;
    }

    Status write(std::string_view name, std::string_view executable, bool minimized) override {
        std::string exec = quote_exec_argument(executable);
        if (minimized) exec += " --minimized";
        std::string text = fmt::format(
            "[Desktop Entry]\nType=Application\nName=Easelry\nExec={}\nTerminal=false\n"
            "X-GNOME-Autostart-enabled=true\n",
            escape_value(exec));
        // The file name comes from name, while the Name key inside the file is fixed.
        fs::path path = folder_ / file_name_of(name);
        fs::path temporary = path;
        temporary += ".tmp";
        // The whole text goes to a .tmp sibling first and only then replaces the entry; when the
        // replace fails, the temporary is deleted.
        if (Status st = data::write_file_durably(temporary, text); !st) return st;
        if (Status st = data::replace_file(temporary, path); !st) {
            std::error_code ignored;
            fs::remove(temporary, ignored);
            return st;
        }
        return success();
    }

    Status remove(std::string_view name) override {
        std::error_code ec;
        // fs::remove returns false with no error code when the file is absent, which becomes the
        // NotFound that sync_startup_entry accepts.
        if (fs::remove(folder_ / file_name_of(name), ec)) return success();
        if (ec) return os_error(ec);
        return Error("no entry", ErrorKind::NotFound);
    }

private:
    fs::path folder_;
};

class AutostartStore final : public StartupEntryStore {
public:
    explicit AutostartStore(fs::path folder) : folder_(std::move(folder)) {}

    Result<std::unique_ptr<StartupValues>> open(bool create) override {
        // An empty folder comes from default_startup_entry_store when no home folder can be found.
        if (folder_.empty()) return Error("the autostart folder is unknown: no home folder is set");
        // Without create, a missing folder is not an error here; each read then fails on its file.
        if (create) {
            std::error_code ec;
            fs::create_directories(folder_, ec);
            if (ec) return os_error(ec);
        }
        return std::unique_ptr<StartupValues>(std::make_unique<AutostartValues>(folder_));
    }

    Result<std::string> executable_path() override {
        auto path = data::executable_path();
        if (!path) return path.error();
        return path_text(*path);
    }

private:
    fs::path folder_;
};

}  // namespace

std::unique_ptr<StartupEntryStore> make_autostart_store(fs::path folder) {
    return std::make_unique<AutostartStore>(std::move(folder));
}

std::unique_ptr<StartupEntryStore> default_startup_entry_store() {
    // $XDG_CONFIG_HOME counts only when it is an absolute path.
    auto config = data::environment_variable("XDG_CONFIG_HOME");
    fs::path base;
    // With XDG_CONFIG_HOME unset and HOME=/home/u the folder is /home/u/.config/autostart; an
    // empty HOME falls through to the password database.
    if (config && fs::path(*config).is_absolute()) base = *config;
    else if (auto home = data::environment_variable("HOME"); home && !home->empty()) base = fs::path(*home) / ".config";
    else if (const passwd* user = ::getpwuid(::getuid()); user && user->pw_dir)
        base = fs::path(user->pw_dir) / ".config";
    else return make_autostart_store({});
    return make_autostart_store(base / "autostart");
}

}  // namespace easelry::platform

#endif
