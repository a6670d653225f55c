/*
 * Fills FileMetadata from stat, which follows symbolic links; a folder reports size zero, and the
 * write time keeps its nanoseconds from st_mtim.
 */
#include <sys/stat.h>

#include <cerrno>

#include "data/platform/file_metadata.h"

namespace easelry::data {

Result<FileMetadata> read_file_metadata(const std::filesystem::path& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return os_error_from_errno(errno);
    FileMetadata meta;
    meta.is_directory = S_ISDIR(st.st_mode);
    meta.size = meta.is_directory ? 0 : static_cast<std::uint64_t>(st.st_size);
    meta.modified = unix_time_from_posix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    return meta;
}

}  // namespace easelry::data
