#include "library/image_files.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "common/ascii.h"
#include "common/utf8.h"
#include "data/platform/file_io.h"

namespace easelry::library {

namespace fs = std::filesystem;

namespace {

bool is_within(const fs::path& inner, const fs::path& outer) {
    auto i = inner.begin();
    for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
        if (o->empty()) continue;  // a trailing separator
        if (i == inner.end() || *i != *o) return false;
    }
    return true;
}

struct Walk {
    fs::path boundary;
    // Resolved folders from the start of the walk down to the folder being listed.
    std::vector<fs::path> chain;
    std::vector<fs::path>& paths;
};

Status walk_folder(Walk& walk, const fs::path& folder) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return os_error(ec);
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return os_error(ec);
        const fs::path& path = it->path();
        // The entry's type from the listing where it has one; links are followed.
        std::error_code type_ec;
        bool is_directory = it->is_directory(type_ec);
        if (!type_ec && is_directory) {
            fs::path resolved;
            // Anything but a plain directory (a link, or a junction on Windows) is resolved
            // before it is entered.
            std::error_code link_ec;
            const bool plain_directory = fs::is_directory(it->symlink_status(link_ec)) && !link_ec;
            if (!plain_directory) {
                resolved = fs::canonical(path, link_ec);
                if (link_ec) continue;
                if (!is_within(resolved, walk.boundary)) continue;
                if (std::find(walk.chain.begin(), walk.chain.end(), resolved) != walk.chain.end()) continue;
            } else {
                resolved = walk.chain.back() / path.filename();
            }
            walk.chain.push_back(std::move(resolved));
            Status inner = walk_folder(walk, path);
            walk.chain.pop_back();
            if (!inner) return inner;
            continue;
        }
        if (is_supported_image(path)) walk.paths.push_back(path);
    }
    if (ec) return os_error(ec);
    return success();
}

}  // namespace

bool is_supported_image(const fs::path& path) {
    std::string name = path_text(path.filename());
    std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return false;
    std::string_view ext = std::string_view(name).substr(dot + 1);
    for (std::string_view known : {"jpg", "jpeg", "png", "webp"})
        if (ascii_iequals(ext, known)) return true;
    return false;
}

Status collect_image_files(const fs::path& folder, std::vector<fs::path>& paths) {
    return collect_image_files(folder, paths, folder);
}

Status collect_image_files(const fs::path& folder, std::vector<fs::path>& paths, const fs::path& boundary) {
    std::error_code ec;
    fs::path start = fs::canonical(folder, ec);
    if (ec) return os_error(ec);
    fs::path bound = fs::canonical(boundary, ec);
    if (ec) return os_error(ec);
    if (!is_within(start, bound)) return success();
    Walk walk{std::move(bound), {std::move(start)}, paths};
    return walk_folder(walk, folder);
}

Result<std::vector<fs::path>> find_images_below(const fs::path& folder) {
    std::vector<fs::path> paths;
    Status walked = collect_image_files(folder, paths);
    if (!walked) return walked.error().with_context(fmt::format("Scanning {}", path_text(folder)));
    sort_in_image_path_order(paths);
    return paths;
}

void sort_in_image_path_order(std::vector<fs::path>& paths) {
    std::vector<std::pair<std::string, fs::path>> keyed;
    keyed.reserve(paths.size());
    for (auto& p : paths) {
        std::string key = path_text(p);
        for (char& c : key) c = ascii_lower(c);
        keyed.emplace_back(std::move(key), std::move(p));
    }
    // Byte order: std::string compares its characters as unsigned char, a memcmp.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < paths.size(); ++i) paths[i] = std::move(keyed[i].second);
}

namespace {

std::string slashed(std::string text) {
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

bool is_separator(fs::path::value_type c) { return c == fs::path::preferred_separator || c == '/'; }

// The key when `path` is `base` as text followed by a plain rest: no empty or "."
// part, which the component-wise rule would skip. None when that does not hold.
std::optional<std::string> key_by_text(const fs::path& path, const fs::path& base) {
    const auto& full = path.native();
    const auto& prefix = base.native();
    std::size_t cut = prefix.size();
    while (cut > 0 && is_separator(prefix[cut - 1])) --cut;
    if (cut == 0 || full.size() <= cut + 1 || !is_separator(full[cut]) || full.compare(0, cut, prefix, 0, cut) != 0)
        return std::nullopt;
    const auto rest = std::basic_string_view<fs::path::value_type>(full).substr(cut + 1);
    std::size_t part_start = 0;
    for (std::size_t i = 0; i <= rest.size(); ++i) {
        if (i < rest.size() && !is_separator(rest[i])) continue;
        const auto part = rest.substr(part_start, i - part_start);
        if (part.empty() || (part.size() == 1 && part[0] == '.')) return std::nullopt;
        part_start = i + 1;
    }
    return slashed(path_text(fs::path(rest)));
}

std::vector<fs::path> parts_of(const fs::path& path) {
    std::vector<fs::path> parts;
    for (const auto& part : path) {
        if (part.empty() || part == ".") continue;
        parts.push_back(part);
    }
    return parts;
}

}  // namespace

std::optional<std::string> library_key(const fs::path& path, const fs::path& base) {
    // The walk's paths start with the collections folder as text: cutting it off is
    // much cheaper than splitting both into parts.
    if (auto key = key_by_text(path, base)) return key;
    const auto path_parts = parts_of(path);
    const auto base_parts = parts_of(base);
    if (path_parts.size() <= base_parts.size()) return std::nullopt;
    for (std::size_t i = 0; i < base_parts.size(); ++i) {
        if (path_parts[i] != base_parts[i]) return std::nullopt;
    }
    std::string key;
    for (std::size_t i = base_parts.size(); i < path_parts.size(); ++i) {
        if (!key.empty()) key += '/';
        key += path_text(path_parts[i]);
    }
    return slashed(std::move(key));
}

std::string library_key_or_path(const fs::path& image, const fs::path& collections_dir) {
    if (auto key = library_key(image, collections_dir)) return *key;
    return slashed(path_text(image));
}

}  // namespace easelry::library
