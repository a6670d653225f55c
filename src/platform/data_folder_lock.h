#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include "data/platform/file_io.h"

// One instance per data folder, whatever the single-instance pipe allows (a runtime
// folder open to others, another user, another machine on a shared folder): a lock on
// a file in the data folder, held while the process uses it. Windows: an exclusive
// byte-range lock (LockFileEx); elsewhere flock. Both belong to the open file, so two
// opens in one process exclude each other as two processes do, and the system lets
// go of them when the process ends, however it ends.
namespace easelry::platform {

inline constexpr std::string_view kDataFolderLockName = "instance.lock";

struct DataFolderClaim;

// The held lock. Move-only; let go of with the object or by release().
class DataFolderLock {
public:
    DataFolderLock() = default;
    DataFolderLock(DataFolderLock&& other) noexcept = default;
    DataFolderLock& operator=(DataFolderLock&& other) noexcept;
    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;
    ~DataFolderLock() { release(); }

    bool held() const { return file_.native() != -1; }
    void release();

private:
    friend DataFolderClaim lock_data_folder(const std::filesystem::path&, std::chrono::milliseconds);
    explicit DataFolderLock(data::FileHandle file) : file_(std::move(file)) {}
    // The system's part: the lock file opened, and one try of the lock.
    enum class Try { Taken, Held, Failed };
    static Result<data::FileHandle> open_file(const std::filesystem::path& file);
    static Try try_lock(const data::FileHandle& file, Error& error);

    data::FileHandle file_;
};

struct DataFolderClaim {
    enum class Outcome {
        Ours,      // `lock` holds the folder
        InUse,     // another instance holds it
        Unlocked,  // no lock could be taken (`problem` says why): the program runs without
    };
    Outcome outcome = Outcome::Unlocked;
    DataFolderLock lock;
    std::string problem;
};

// Takes the lock of `data_dir` (which exists), waiting at most `wait` for a holder to
// let go: an instance that is ending keeps it until its process has ended.
DataFolderClaim lock_data_folder(const std::filesystem::path& data_dir,
                                 std::chrono::milliseconds wait = std::chrono::milliseconds(0));

}  // namespace easelry::platform
