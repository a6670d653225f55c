#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/data_folder_lock.h"

namespace easelry::platform {

namespace fs = std::filesystem;

// Close-on-exec: a program the window opens (a file manager) must not keep the
// folder locked after this process has ended.
Result<data::FileHandle> DataFolderLock::open_file(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return os_error_from_errno(errno);
    return data::FileHandle(fd);
}

DataFolderLock::Try DataFolderLock::try_lock(const data::FileHandle& file, Error& error) {
    for (;;) {
        if (::flock(static_cast<int>(file.native()), LOCK_EX | LOCK_NB) == 0) return Try::Taken;
        if (errno == EINTR) continue;
        if (errno == EWOULDBLOCK) return Try::Held;
        error = os_error_from_errno(errno);
        return Try::Failed;
    }
}

// Closing the file lets go of the lock.
void DataFolderLock::release() { (void)file_.close(); }

}  // namespace easelry::platform
