#include "platform/data_folder_lock.h"

#include <thread>

#include <fmt/format.h>

#include "common/utf8.h"

namespace easelry::platform {

namespace fs = std::filesystem;

DataFolderLock& DataFolderLock::operator=(DataFolderLock&& other) noexcept {
    if (this != &other) {
        release();
        file_ = std::move(other.file_);
    }
    return *this;
}

DataFolderClaim lock_data_folder(const fs::path& data_dir, std::chrono::milliseconds wait) {
    DataFolderClaim claim;
    const fs::path path = data_dir / fs::path(std::string(kDataFolderLockName));
    auto unlocked = [&](const Error& error) {
        claim.problem = fmt::format("The data folder cannot be locked against a second instance: {}: {}",
                                    path_text(path), error.text);
        return std::move(claim);
    };
    auto file = DataFolderLock::open_file(path);
    if (!file) return unlocked(file.error());
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        Error error;
        switch (DataFolderLock::try_lock(*file, error)) {
            case DataFolderLock::Try::Taken:
                claim.outcome = DataFolderClaim::Outcome::Ours;
                claim.lock = DataFolderLock(std::move(*file));
                return claim;
            case DataFolderLock::Try::Failed: return unlocked(error);
            case DataFolderLock::Try::Held: break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            claim.outcome = DataFolderClaim::Outcome::InUse;
            return claim;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

}  // namespace easelry::platform
