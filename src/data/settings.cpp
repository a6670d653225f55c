/*
 * Reads and writes the settings record through two field tables, the window placement's (nested
 * under "window") and the record's own, and loads and saves the file through the record store
 * within kSettingsBounds. The token is the one value changed on its way. save_settings protects it
 * and settings_text writes that stored form, while load_settings opens it after the read, so a
 * Settings in memory holds it plain. save_window_placement reloads, changes and saves under the
 * file's lock.
 */
#include "data/settings.h"

#include <array>

#include "common/utf8.h"
#include "data/json_store.h"
#include "data/log.h"
#include "data/record_fields.h"

namespace easelry::data {

namespace {

using namespace record_fields;

// An address or host name never needs more; the bound keeps a damaged value from being
// taken in (and logged at every connection).
constexpr std::size_t kMaxAddressBytes = 255;
// Any other text of the settings: a folder path is the longest.
constexpr std::size_t kMaxTextBytes = 32 * 1024;

const std::array<Field<WindowPlacement>, 5> kWindowFields = {
    field<&WindowPlacement::width>("width"),
    field<&WindowPlacement::height>("height"),
    field<&WindowPlacement::x>("x"),
    field<&WindowPlacement::y>("y"),
    field<&WindowPlacement::maximized>("maximized"),
};

// Row order is the key order of the written file; unknown keys of this record go into
// Settings::extra, while unknown keys of the nested window object are skipped.
const std::array<Field<Settings>, 16> kSettingsFields = {
    field<&Settings::schema_version>("schema_version"),
    bounded_text<&Settings::tv_ip, kMaxAddressBytes>("tv_ip"),
    bounded_text<&Settings::token, kMaxTextBytes>("token"),
    bounded_text<&Settings::library_path, kMaxTextBytes>("library_path"),
    bounded_text<&Settings::theme, kMaxTextBytes>("theme"),
    field<&Settings::rotation_enabled>("rotation_enabled"),
    bounded_text<&Settings::rotation_time, kMaxTextBytes>("rotation_time"),
    bounded_text<&Settings::selection, kMaxTextBytes>("selection"),
    field<&Settings::tv_retention>("tv_retention"),
    field<&Settings::start_with_windows>("start_with_windows"),
    field<&Settings::start_minimized>("start_minimized"),
    field<&Settings::connect_on_startup>("connect_on_startup"),
    field<&Settings::no_matte_by_default>("no_matte_by_default"),
    Field<Settings>{"window", false,
                    [](json::Reader& r, Settings& s, FieldFaults* faults) {
                        // Passing `faults` on lets a bad window value cost only that value:
                        // read_fields files each nested fault under the "window." prefix, such as
                        // "window.width".
                        s.window = read_window_placement(r, faults);
                    },
                    [](json::Writer& w, const Settings& s) { write_window_placement(w, s.window); }},
    bounded_text<&Settings::tv_cert_sha256, kMaxTextBytes>("tv_cert_sha256"),
    bounded_text<&Settings::library_import_started, kMaxTextBytes>("library_import_started", kLeftOutWhenEmpty),
};

// The stored token as it goes into memory: protected forms are opened, plain ones kept.
std::string open_token(const std::string& stored, const TokenProtector& protector) {
    // A token not in the protected form is taken as it is, so a plain token in the file still
    // loads; an empty one stays empty.
    if (stored.empty() || !TokenProtector::is_protected_form(stored)) return stored;
    auto plain = protector.unprotect(stored);
    if (!plain) {
        // Dropping the token instead of failing lets the rest of the settings load; with an empty
        // token the television has to be paired again.
        log::info(fmt::format("The saved pairing token cannot be used here ({}); the TV must be paired again",
                              plain.error().text));
        return {};
    }
    return *plain;
}

}  // namespace

Settings default_settings() { return Settings{}; }

WindowPlacement read_window_placement(json::Reader& r, FieldFaults* faults) {
    WindowPlacement w;
    read_fields(r, "struct WindowPlacement", kWindowFields, w, nullptr, true, faults);
    return w;
}

Settings read_settings(json::Reader& r, FieldFaults* faults) {
    Settings s;
    read_fields(r, "struct Settings", kSettingsFields, s, &s.extra, false, faults);
    return s;
}

void write_window_placement(json::Writer& writer, const WindowPlacement& w) { write_fields(writer, kWindowFields, w); }

std::string settings_text(const Settings& s, const std::string& stored_token) {
    // Working on a copy keeps the caller's plain token out of the text: only `stored_token` is
    // written.
    Settings stored = s;
    stored.token = stored_token;
    return record_text([&](json::Writer& w) { write_fields(w, kSettingsFields, stored, &stored.extra); });
}

Result<Settings> load_settings(const DataPaths& paths, const TokenProtector& protector) {
    FieldFaults faults;
    // The same `faults` is filled by read_settings and handed to load_record, so the store gets
    // every value that took its default.
    auto loaded = load_record<Settings>(
        paths.settings_file, kSettingsBounds, default_settings(),
        [&](json::Reader& r) { return read_settings(r, &faults); }, &faults);
    if (!loaded) return loaded;
    // The token is opened only after a successful load; a load error returns before the protector
    // is used.
    loaded->token = open_token(loaded->token, protector);
    return loaded;
}

Result<Settings> load_settings(const DataPaths& paths) { return load_settings(paths, default_token_protector()); }

Status save_settings(const std::filesystem::path& path, const Settings& s, const TokenProtector& protector) {
    std::string stored;
    // An empty token is written as an empty text without going to the protector; a token that
    // cannot be protected stops the save before anything is written.
    if (!s.token.empty()) {
        auto protected_token = protector.protect(s.token);
        if (!protected_token)
            return protected_token.error().with_context(fmt::format("Saving the pairing token in {}", path_text(path)));
        stored = std::move(*protected_token);
    }
    if (auto saved = save_record_text(path, settings_text(s, stored), kSettingsBounds.max_bytes); !saved)
        return saved.error().with_context(fmt::format("Saving {}", path_text(path)));
    return success();
}

Status save_settings(const std::filesystem::path& path, const Settings& s) {
    return save_settings(path, s, default_token_protector());
}

Result<Settings> save_window_placement(const DataPaths& paths, const WindowPlacement& window,
                                       const Settings& fallback) {
    Result<Settings> outcome = Error("not saved");
    with_record_lock(paths.settings_file, [&] {
        auto latest = load_settings(paths);
        // A file that does not load still gets the new window saved, on top of `fallback`, so the
        // placement is not lost.
        Settings merged = latest ? std::move(*latest) : fallback;
        merged.window = window;
        // On success the merged record is returned, its token plain as it was loaded.
        if (auto saved = save_settings(paths.settings_file, merged); !saved) outcome = saved.error();
        else outcome = std::move(merged);
    });
    return outcome;
}

}  // namespace easelry::data
