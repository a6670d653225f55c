/*
 * Claims the data folder against a second instance by locking a lock file inside it, or the folder
 * itself when the file cannot hold a lock. Each attempt opens fresh handles: a taken lock goes
 * into the returned claim, an unusable or failed one returns Unlocked with the reasons, and a held
 * one retries every 50 ms until the wait runs out, then returns InUse.
 */
#include "platform/data_folder_lock.h"

#include <thread>

#include <fmt/format.h>

#include "common/utf8.h"

namespace easelry::platform {

namespace fs = std::filesystem;

// Self-assignment is skipped, as release() would otherwise drop the very handles about to be kept.
DataFolderLock& DataFolderLock::operator=(DataFolderLock&& other) noexcept {
    if (this != &other) {
        release();
        file_ = std::move(other.file_);
        folder_ = std::move(other.folder_);
    }
    return *this;
}

DataFolderClaim lock_data_folder(const fs::path& data_dir, std::chrono::milliseconds wait) {
    DataFolderClaim claim;
    const fs::path path = data_dir / fs::path(std::string(kDataFolderLockName));
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        Error file_error, folder_error;
        data::FileHandle file, folder;
        DataFolderLock::Try tried = DataFolderLock::try_file(path, file, file_error);
        // Set only when the file can take no lock, so the folder stands in for it and the messages
        // name both.
        const bool on_folder = tried == DataFolderLock::Try::Unusable;
        if (on_folder) {
            tried = DataFolderLock::try_folder(data_dir, folder, folder_error);
        } else if (tried == DataFolderLock::Try::Taken && DataFolderLock::kFolderBesideFile) {
            // Held there: by an instance that could not use the file. A folder that takes
            // no lock (a network folder) leaves the file to hold it.
            if (DataFolderLock::try_folder(data_dir, folder, folder_error) == DataFolderLock::Try::Held) {
                (void)file.close();
                // The file lock just taken is not kept; this attempt is retried like any held one.
                tried = DataFolderLock::Try::Held;
            }
        }
        switch (tried) {
            case DataFolderLock::Try::Taken:
                claim.outcome = DataFolderClaim::Outcome::Ours;
                claim.lock = DataFolderLock(std::move(file), std::move(folder));
                if (on_folder)
                    claim.problem = fmt::format(
                        "The lock against a second instance is taken on the data folder itself, as {} cannot hold "
                        "it: {}",
                        path_text(path), file_error.text);
                return claim;
            case DataFolderLock::Try::Unusable:
            case DataFolderLock::Try::Failed:
                claim.outcome = DataFolderClaim::Outcome::Unlocked;
                claim.problem = fmt::format("The data folder cannot be locked against a second instance: {}: {}",
                                            path_text(path), file_error.text);
                // The folder's error is added only when the folder was tried.
                if (on_folder) claim.problem += fmt::format("; {}: {}", path_text(data_dir), folder_error.text);
                return claim;
            case DataFolderLock::Try::Held: break;
        }
        // Checked after each attempt, so a zero wait still tries once; a 120 ms wait makes about
        // three tries before InUse.
        if (std::chrono::steady_clock::now() >= deadline) {
            claim.outcome = DataFolderClaim::Outcome::InUse;
            return claim;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

}  // namespace easelry::platform
