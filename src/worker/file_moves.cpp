#include "worker/file_moves.h"

#include <string>
#include <system_error>

#include <fmt/format.h>

namespace easelry::worker {

namespace fs = std::filesystem;

namespace {

// A name beside `destination` for the copy under way; never an existing entry.
fs::path partial_copy_path(const fs::path& destination) {
    for (int n = 0;; ++n) {
        fs::path candidate = destination;
        candidate += n == 0 ? std::string(".part") : fmt::format(".{}.part", n);
        std::error_code ec;
        if (!fs::exists(fs::symlink_status(candidate, ec))) return candidate;
    }
}

void discard(const fs::path& path) {
    std::error_code ignored;
    fs::remove(path, ignored);
}

}  // namespace

Status move_file(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::rename(from, to, ec);
    if (!ec) return success();
    return copy_then_delete(from, to);
}

Status copy_then_delete(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    const auto size = fs::file_size(from, ec);
    if (ec) return os_error(ec);
    const fs::path partial = partial_copy_path(to);
    if (!fs::copy_file(from, partial, fs::copy_options::none, ec) || ec) {
        discard(partial);
        return ec ? os_error(ec) : Error("the copy was not made");
    }
    const auto copied = fs::file_size(partial, ec);
    if (ec || copied != size) {
        discard(partial);
        return ec ? os_error(ec) : Error(fmt::format("the copy holds {} of {} bytes", copied, size));
    }
    fs::rename(partial, to, ec);
    if (ec) {
        discard(partial);
        return os_error(ec);
    }
    fs::remove(from, ec);
    if (ec) {
        // Two copies would be worse than none moved: take the new one back.
        discard(to);
        return os_error(ec);
    }
    return success();
}

}  // namespace easelry::worker
