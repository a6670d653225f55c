#include "library/cache_files.h"

#include <atomic>
#include <chrono>

#include <fmt/format.h>

#include "data/platform/file_io.h"
#include "library/fingerprints.h"

namespace easelry::library {

namespace fs = std::filesystem;

bool exists_as_file(const fs::path& path) {
    auto meta = data::read_file_metadata(path);
    return meta && !meta->is_directory;
}

fs::path unique_temporary_name(const fs::path& target) {
    static std::atomic<unsigned long long> counter{0};
    fs::path name = target;
    name += fmt::format(".tmp-{}-{}", data::process_id(), counter.fetch_add(1));
    return name;
}

Status write_cache_file(const fs::path& target, std::string_view bytes) {
    fs::path temporary = unique_temporary_name(target);
    Status written = data::write_file_durably(temporary, bytes);
    if (written) written = data::replace_file(temporary, target);
    if (!written) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
    }
    return written;
}

}  // namespace easelry::library
