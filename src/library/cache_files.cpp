#include "library/cache_files.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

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

namespace {

// "{name}.tmp-{pid}-{n}", as unique_temporary_name makes it.
bool is_temporary_name(const std::string& name) {
    const auto at = name.rfind(".tmp-");
    if (at == std::string::npos || at == 0) return false;
    const std::string_view rest = std::string_view(name).substr(at + 5);
    const auto dash = rest.find('-');
    if (dash == std::string_view::npos || dash == 0 || dash + 1 == rest.size()) return false;
    auto digits = [](std::string_view text) {
        return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    return digits(rest.substr(0, dash)) && digits(rest.substr(dash + 1));
}

}  // namespace

std::size_t remove_temporary_leftovers(const fs::path& folder) {
    std::vector<fs::path> leftovers;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code entry_ec;
        if (!it->is_regular_file(entry_ec) || it->is_symlink(entry_ec)) continue;
        if (is_temporary_name(it->path().filename().string())) leftovers.push_back(it->path());
    }
    std::size_t removed = 0;
    for (const auto& leftover : leftovers)
        if (fs::remove(leftover, ec)) ++removed;
    return removed;
}

Status write_cache_file(const fs::path& target, std::string_view bytes,
                        const std::function<Status(const fs::path&)>& check) {
    if (!check) {
        auto at_once = data::write_new_file_at_once(target, bytes);
        if (!at_once) return at_once.error();
        if (*at_once) return success();
    }
    fs::path temporary = unique_temporary_name(target);
    Status written = data::write_file_durably(temporary, bytes);
    if (written && check) written = check(temporary);
    if (written) written = data::replace_file(temporary, target);
    if (!written) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
    }
    return written;
}

}  // namespace easelry::library
