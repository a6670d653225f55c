#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "data/data_paths.h"
#include "data/json_reader.h"
#include "data/json_writer.h"
#include "data/record_fields.h"
#include "data/token_protection.h"

// "settings.json": the user's choices and the paired television.
namespace easelry::data {

struct WindowPlacement {
    std::uint32_t width = 1180;
    std::uint32_t height = 760;
    std::optional<std::int32_t> x;
    std::optional<std::int32_t> y;
    bool maximized = false;

    bool operator==(const WindowPlacement&) const = default;
};

struct Settings {
    std::uint32_t schema_version = 1;
    std::string tv_ip;
    std::string token;  // always the plain token in memory; protected in the file
    std::string library_path;
    std::string theme = "system";
    bool rotation_enabled = false;
    std::string rotation_time = "07:00";
    std::string selection = "random_no_repeat";
    std::uint32_t tv_retention = 10;
    bool start_with_windows = false;
    bool start_minimized = false;
    bool connect_on_startup = true;
    bool no_matte_by_default = true;
    WindowPlacement window;
    // SHA-256 (lower-case hex) of the certificate of the television the token belongs to.
    std::string tv_cert_sha256;
    // The earlier artwork folder (library_path) once its import has started; cleared
    // with library_path when the import is done. Written only while it is set.
    std::string library_import_started;
    ExtraKeys extra;

    bool operator==(const Settings&) const = default;
};

Settings default_settings();

// A value that does not read as its key's type (or a text over its bound) takes its
// default, with an ERROR line naming the file and the key; the file is kept aside
// before the next save. Only a file that is no JSON record at all fails the load.
Result<Settings> load_settings(const DataPaths& paths);
Result<Settings> load_settings(const DataPaths& paths, const TokenProtector& protector);
Status save_settings(const std::filesystem::path& path, const Settings& settings);
Status save_settings(const std::filesystem::path& path, const Settings& settings, const TokenProtector& protector);

// Puts `window` into the latest saved record and saves it, under the file's lock, so
// nothing else of a newer save (address, token, pin) is written back. When the file
// could not be read, `fallback` with `window` is saved and the damaged file is moved
// aside first. Returns the record as saved.
Result<Settings> save_window_placement(const DataPaths& paths, const WindowPlacement& window, const Settings& fallback);

// The record as it is written (token already in its stored form) and read back.
std::string settings_text(const Settings& settings, const std::string& stored_token);
// With `faults`, a value that does not read takes its default and is added there; without,
// it fails the read.
Settings read_settings(json::Reader& reader, FieldFaults* faults = nullptr);
WindowPlacement read_window_placement(json::Reader& reader, FieldFaults* faults = nullptr);
void write_window_placement(json::Writer& writer, const WindowPlacement& window);

}  // namespace easelry::data
