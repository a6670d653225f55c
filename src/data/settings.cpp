#include "data/settings.h"

#include <array>

#include "data/json_store.h"
#include "data/log.h"

namespace easelry::data {

namespace {

constexpr std::array<std::string_view, 15> kSettingsFields =
    {"schema_version",      "tv_ip",     "token",         "library_path",       "theme",           "rotation_enabled",
     "rotation_time",       "selection", "tv_retention",  "start_with_windows", "start_minimized", "connect_on_startup",
     "no_matte_by_default", "window",    "tv_cert_sha256"};

constexpr std::array<std::string_view, 5> kWindowFields = {"width", "height", "x", "y", "maximized"};

// The stored token as it goes into memory: protected forms are opened, plain ones kept.
std::string open_token(const std::string& stored, const TokenProtector& protector) {
    if (stored.empty() || !TokenProtector::is_protected_form(stored)) return stored;
    auto plain = protector.unprotect(stored);
    if (!plain) {
        log::info(fmt::format("The saved pairing token cannot be used here ({}); the TV must be paired again",
                              plain.error().text));
        return {};
    }
    return *plain;
}

}  // namespace

Settings default_settings() { return Settings{}; }

WindowPlacement read_window_placement(json::Reader& r) {
    WindowPlacement w;
    r.read_struct(
        "struct WindowPlacement", kWindowFields,
        [&](std::size_t i) {
            switch (i) {
                case 0: w.width = r.read_u32(); break;
                case 1: w.height = r.read_u32(); break;
                case 2: w.x = r.read_optional_i32(); break;
                case 3: w.y = r.read_optional_i32(); break;
                case 4: w.maximized = r.read_bool(); break;
            }
        },
        [&](const std::string&) { r.skip_value(); }, true);
    return w;
}

Settings read_settings(json::Reader& r) {
    Settings s;
    r.read_struct(
        "struct Settings", kSettingsFields,
        [&](std::size_t i) {
            switch (i) {
                case 0: s.schema_version = r.read_u32(); break;
                case 1: s.tv_ip = r.read_string(); break;
                case 2: s.token = r.read_string(); break;
                case 3: s.library_path = r.read_string(); break;
                case 4: s.theme = r.read_string(); break;
                case 5: s.rotation_enabled = r.read_bool(); break;
                case 6: s.rotation_time = r.read_string(); break;
                case 7: s.selection = r.read_string(); break;
                case 8: s.tv_retention = r.read_u32(); break;
                case 9: s.start_with_windows = r.read_bool(); break;
                case 10: s.start_minimized = r.read_bool(); break;
                case 11: s.connect_on_startup = r.read_bool(); break;
                case 12: s.no_matte_by_default = r.read_bool(); break;
                case 13: s.window = read_window_placement(r); break;
                case 14: s.tv_cert_sha256 = r.read_string(); break;
            }
        },
        [&](const std::string& key) { s.extra[key] = r.read_any(); }, false);
    return s;
}

nlohmann::ordered_json window_placement_to_json(const WindowPlacement& w) {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["width"] = w.width;
    j["height"] = w.height;
    j["x"] = w.x ? nlohmann::ordered_json(*w.x) : nlohmann::ordered_json(nullptr);
    j["y"] = w.y ? nlohmann::ordered_json(*w.y) : nlohmann::ordered_json(nullptr);
    j["maximized"] = w.maximized;
    return j;
}

nlohmann::ordered_json settings_to_json(const Settings& s, const std::string& stored_token) {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["schema_version"] = s.schema_version;
    j["tv_ip"] = s.tv_ip;
    j["token"] = stored_token;
    j["library_path"] = s.library_path;
    j["theme"] = s.theme;
    j["rotation_enabled"] = s.rotation_enabled;
    j["rotation_time"] = s.rotation_time;
    j["selection"] = s.selection;
    j["tv_retention"] = s.tv_retention;
    j["start_with_windows"] = s.start_with_windows;
    j["start_minimized"] = s.start_minimized;
    j["connect_on_startup"] = s.connect_on_startup;
    j["no_matte_by_default"] = s.no_matte_by_default;
    j["window"] = window_placement_to_json(s.window);
    j["tv_cert_sha256"] = s.tv_cert_sha256;
    for (const auto& [key, value] : s.extra) j[key] = nlohmann::ordered_json(value);
    return j;
}

Result<Settings> load_settings(const DataPaths& paths, const TokenProtector& protector) {
    auto loaded = load_record<Settings>(paths.settings_file, default_settings(),
                                        [](json::Reader& r) { return read_settings(r); });
    if (!loaded) return loaded;
    loaded->token = open_token(loaded->token, protector);
    return loaded;
}

Result<Settings> load_settings(const DataPaths& paths) { return load_settings(paths, default_token_protector()); }

Status save_settings(const std::filesystem::path& path, const Settings& s, const TokenProtector& protector) {
    std::string stored;
    if (!s.token.empty()) {
        auto protected_token = protector.protect(s.token);
        if (!protected_token) return protected_token.error().with_context("Saving the pairing token");
        stored = std::move(*protected_token);
    }
    return save_record_text(path, pretty_json(settings_to_json(s, stored)));
}

Status save_settings(const std::filesystem::path& path, const Settings& s) {
    return save_settings(path, s, default_token_protector());
}

Result<Settings> save_window_placement(const DataPaths& paths, const WindowPlacement& window,
                                       const Settings& fallback) {
    Result<Settings> outcome = Error("not saved");
    with_record_lock(paths.settings_file, [&] {
        auto latest = load_settings(paths);
        Settings merged = latest ? std::move(*latest) : fallback;
        merged.window = window;
        if (auto saved = save_settings(paths.settings_file, merged); !saved) outcome = saved.error();
        else outcome = std::move(merged);
    });
    return outcome;
}

}  // namespace easelry::data
