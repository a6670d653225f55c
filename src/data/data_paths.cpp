/*
 * Lays out the portable data folder under a base directory, makes it ready for use, and carries
 * settings over once from an earlier program. Resolving creates the folders and proves the data
 * folder writable with a probe file written by write_file_durably and then removed, so an unusable
 * location fails at start-up with a readable message. The import reads the earlier config.json
 * within the settings size and record bounds, then saves a fresh settings file.
 */
#include "data/data_paths.h"

#include <fmt/format.h>

#include "common/utf8.h"
#include "data/json_reader.h"
#include "data/json_store.h"
#include "data/platform/file_io.h"
#include "data/settings.h"

namespace easelry::data {

namespace fs = std::filesystem;

DataPaths DataPaths::under(const fs::path& base) {
    DataPaths p;
    p.data_dir = base / "data";
    p.settings_file = p.data_dir / "settings.json";
    p.state_file = p.data_dir / "state.json";
    p.ownership_file = p.data_dir / "ownership.json";
    p.collections_dir = p.data_dir / "collections";
    p.collections_file = p.data_dir / "collections.json";
    p.log_file = p.data_dir / "app.log";
    p.prepared_dir = p.data_dir / "cache" / "prepared";
    p.thumbnails_dir = p.data_dir / "cache" / "thumbnails";
    p.tv_thumbnails_dir = p.data_dir / "cache" / "tv-thumbnails";
    return p;
}

Result<DataPaths> resolve_data_paths_under(const fs::path& base) {
    DataPaths p = DataPaths::under(base);
    // create_directories also makes data_dir and the cache folder above the cache directories, so
    // data_dir exists before the probe is written.
    for (const fs::path* dir : {&p.collections_dir, &p.prepared_dir, &p.thumbnails_dir, &p.tv_thumbnails_dir}) {
        std::error_code ec;
        fs::create_directories(*dir, ec);
        if (ec) return os_error(ec).with_context(fmt::format("Easelry cannot create {}", path_text(*dir)));
    }
    fs::path probe = p.data_dir / ".write-test";
    if (auto st = write_file_durably(probe, "Easelry write test"); !st) {
        Error e = st.error();
        e.text = fmt::format("Easelry cannot write to {}: {}", path_text(p.data_dir), e.text);
        return e;
    }
    std::error_code ec;
    fs::remove(probe, ec);
    if (ec) return os_error(ec).with_context(fmt::format("Easelry cannot remove {}", path_text(probe)));
    return p;
}

Result<DataPaths> resolve_data_paths() {
    auto exe = executable_path();
    if (!exe) return exe.error().with_context("Easelry cannot find its own folder");
    fs::path base = exe->parent_path();
    // An executable path with no parent would give an empty base; "." keeps the paths relative to
    // the working folder.
    if (base.empty()) base = ".";
    return resolve_data_paths_under(base);
}

Result<bool> import_earlier_settings(const DataPaths& paths, const fs::path& local_app_data) {
    // Only settings that are really absent let the import run: one we merely cannot
    // read is never replaced, and a backup left by an interrupted save is the user's.
    std::error_code ec;
    for (const fs::path& file : {paths.settings_file, companion_path(paths.settings_file, "json.bak")}) {
        // With an error code, an entry that cannot be examined reports a type other than not_found
        // and so blocks the import. symlink_status also counts a dangling link as present.
        if (fs::symlink_status(file, ec).type() != fs::file_type::not_found) return false;
    }
    fs::path earlier = local_app_data / "Corvane" / "config.json";
    if (!fs::is_regular_file(earlier, ec)) return false;
    auto text = read_whole_file(earlier, kSettingsBounds.max_bytes);
    if (!text) return text.error().with_context(fmt::format("Reading {}", path_text(earlier)));
    // The byte order mark goes first so that it fails neither the UTF-8 check nor the parse.
    strip_utf8_bom(*text);
    if (!is_valid_utf8(*text))
        return Error(fmt::format("Reading {}: stream did not contain valid UTF-8", path_text(earlier)),
                     ErrorKind::InvalidData);
    nlohmann::json value;
    try {
        value = json::parse_record(*text, record_limits(kSettingsBounds), [](json::Reader& r) { return r.read_any(); });
    } catch (const json::ReadError& e) {
        return Error(fmt::format("{}: {}", path_text(earlier), e.what()), ErrorKind::Other);
    }
    Settings settings = default_settings();
    // Only string values of the two keys are taken and every other setting keeps its default. A
    // value that is not an object still saves plain defaults and returns true.
    if (value.is_object()) {
        if (auto it = value.find("tv_ip"); it != value.end() && it->is_string()) settings.tv_ip = *it;
        if (auto it = value.find("token"); it != value.end() && it->is_string()) settings.token = *it;
    }
    if (auto st = save_settings(paths.settings_file, settings); !st) return st.error();
    return true;
}

Result<bool> import_earlier_settings(const DataPaths& paths) {
    auto local = environment_variable("LOCALAPPDATA");
    if (!local) return false;
    return import_earlier_settings(paths, path_from_text(*local));
}

}  // namespace easelry::data
