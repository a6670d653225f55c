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
// Where that name holds no file the lock can use (a folder, a link, which is never
// followed, a file this user cannot open), the lock is taken on the data folder itself:
// every instance that finds the name so takes that one. Windows: the folder held open
// for adding files, shared with readers but not with another such open; elsewhere flock
// on the folder, which the holder of the file locks too (where the system can): an
// instance of a user who cannot open the file meets it there.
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

    bool held() const { return file_.native() != -1 || folder_.native() != -1; }
    void release();

private:
    friend DataFolderClaim lock_data_folder(const std::filesystem::path&, std::chrono::milliseconds);
    DataFolderLock(data::FileHandle file, data::FileHandle folder)
        : file_(std::move(file)), folder_(std::move(folder)) {}
    // Whether the holder of the lock file takes the folder's lock beside it. Not on
    // Windows: there a program that opens the folder to add files would keep Easelry from
    // starting, and nobody moves the held file away meanwhile.
    static const bool kFolderBesideFile;
    // The system's part: one try of the lock on the lock file (made when missing) or on
    // the data folder. Unusable: the lock file's name holds no file the lock can use.
    enum class Try { Taken, Held, Unusable, Failed };
    static Try try_file(const std::filesystem::path& file, data::FileHandle& held, Error& error);
    static Try try_folder(const std::filesystem::path& folder, data::FileHandle& held, Error& error);
#ifndef _WIN32
    // flock on the open `fd`, which `held` keeps when it is taken (else it is closed).
    static Try lock_opened(int fd, data::FileHandle& held, Error& error);
#endif

    data::FileHandle file_;
    data::FileHandle folder_;
};

struct DataFolderClaim {
    enum class Outcome {
        Ours,      // `lock` holds the folder (`problem` says why when it is on the folder itself)
        InUse,     // another instance holds it
        Unlocked,  // no lock could be taken (`problem` says why): the program does not start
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
