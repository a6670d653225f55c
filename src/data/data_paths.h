#pragma once

#include <filesystem>

#include "common/result.h"

// Every path of the portable data folder beside the executable, decided once.
namespace easelry::data {

struct DataPaths {
    std::filesystem::path data_dir;
    std::filesystem::path settings_file;
    std::filesystem::path state_file;
    std::filesystem::path ownership_file;
    std::filesystem::path collections_dir;
    std::filesystem::path collections_file;
    std::filesystem::path log_file;
    std::filesystem::path prepared_dir;
    std::filesystem::path thumbnails_dir;
    std::filesystem::path tv_thumbnails_dir;

    // The paths of the data folder under `base` ("base/data/..."); nothing is touched.
    static DataPaths under(const std::filesystem::path& base);

    DataPaths clone() const { return *this; }
};

// The data folder beside the running executable: builds the paths, creates the
// folders and proves the folder writable.
Result<DataPaths> resolve_data_paths();

// The same steps for an explicit base folder (tests, and the executable's folder).
Result<DataPaths> resolve_data_paths_under(const std::filesystem::path& base);

// Takes the television address and token over from the earlier program's
// "config.json" under `local_app_data`, only when neither "settings.json" nor its
// backup "settings.json.bak" exists yet.
// Returns true when settings were imported. A bad earlier file is an error for the
// caller to log; it never blocks start-up and the earlier file is never changed.
Result<bool> import_earlier_settings(const DataPaths& paths, const std::filesystem::path& local_app_data);

// Same, with LOCALAPPDATA from the environment (nothing to do when it is unset).
Result<bool> import_earlier_settings(const DataPaths& paths);

}  // namespace easelry::data
