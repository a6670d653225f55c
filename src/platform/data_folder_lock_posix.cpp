#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/data_folder_lock.h"

namespace easelry::platform {

namespace fs = std::filesystem;

namespace {

// 0 when taken, else the error of flock (EWOULDBLOCK: held elsewhere).
int flock_now(int fd) {
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
        if (errno != EINTR) return errno;
    }
}

}  // namespace

DataFolderLock::Try DataFolderLock::lock_opened(int fd, data::FileHandle& held, Error& error) {
    data::FileHandle file(fd);
    const int err = flock_now(fd);
    if (err == 0) {
        held = std::move(file);
        return Try::Taken;
    }
    if (err == EWOULDBLOCK) return Try::Held;
    error = os_error_from_errno(err);
    return Try::Failed;
}

// Close-on-exec: a program the window opens (a file manager) must not keep the
// folder locked after this process has ended. Never through a link, and never
// waiting on something that is no file (a pipe, a device).
DataFolderLock::Try DataFolderLock::try_file(const fs::path& file, data::FileHandle& held, Error& error) {
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
    if (fd < 0) {
        const int err = errno;
        error = os_error_from_errno(err);
        const bool unusable = err == EISDIR || err == ELOOP || err == EACCES || err == EPERM || err == ENXIO ||
                              err == ETXTBSY || err == EROFS;
        return unusable ? Try::Unusable : Try::Failed;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        error = Error("it is not a file");
        return Try::Unusable;
    }
    return lock_opened(fd, held, error);
}

DataFolderLock::Try DataFolderLock::try_folder(const fs::path& folder, data::FileHandle& held, Error& error) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        error = os_error_from_errno(errno);
        return Try::Failed;
    }
    return lock_opened(fd, held, error);
}

const bool DataFolderLock::kFolderBesideFile = true;

// Closing the file lets go of the lock.
void DataFolderLock::release() {
    (void)file_.close();
    (void)folder_.close();
}

}  // namespace easelry::platform
