#include "library/image_files.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "common/ascii.h"
#include "data/platform/file_io.h"

namespace easelry::library {

namespace fs = std::filesystem;

namespace {

// Length of the valid UTF-8 sequence at the start of `s`, or 0.
std::size_t utf8_sequence_length(std::string_view s) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    unsigned char lead = byte(0);
    if (lead < 0x80) return 1;
    std::size_t len;
    unsigned char lo = 0x80, hi = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) len = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) {
        len = 3;
        if (lead == 0xE0) lo = 0xA0;
        if (lead == 0xED) hi = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        len = 4;
        if (lead == 0xF0) lo = 0x90;
        if (lead == 0xF4) hi = 0x8F;
    } else return 0;
    if (s.size() < len) return 0;
    if (byte(1) < lo || byte(1) > hi) return 0;
    for (std::size_t i = 2; i < len; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
    return len;
}

std::string lossy_utf8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    while (!s.empty()) {
        std::size_t len = utf8_sequence_length(s);
        if (len == 0) {
            out += "\xEF\xBF\xBD";
            len = 1;
        } else {
            out.append(s.substr(0, len));
        }
        s.remove_prefix(len);
    }
    return out;
}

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
    std::string name = data::path_text(path.filename());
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
    if (!walked) return walked.error().with_context(fmt::format("Scanning {}", data::path_text(folder)));
    sort_in_image_path_order(paths);
    return paths;
}

void sort_in_image_path_order(std::vector<fs::path>& paths) {
    std::vector<std::pair<std::string, fs::path>> keyed;
    keyed.reserve(paths.size());
    for (auto& p : paths) {
        std::string key = lossy_path_text(p);
        for (char& c : key) c = ascii_lower(c);
        keyed.emplace_back(std::move(key), std::move(p));
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        // Byte order: compare as unsigned characters.
        return std::lexicographical_compare(a.first.begin(), a.first.end(), b.first.begin(), b.first.end(),
                                            [](char x, char y) {
                                                return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
                                            });
    });
    for (std::size_t i = 0; i < paths.size(); ++i) paths[i] = std::move(keyed[i].second);
}

std::string library_key(const fs::path& collections_dir, const fs::path& path) {
    // Paths found by the walk start with the collections folder itself: cut it off
    // as text, which is much cheaper than comparing components.
    const auto& base = collections_dir.native();
    const auto& full = path.native();
    std::size_t cut = base.size();
    while (cut > 0 && fs::path::preferred_separator == base[cut - 1]) --cut;
    if (cut > 0 && full.size() > cut + 1 && full.compare(0, cut, base, 0, cut) == 0 &&
        (full[cut] == fs::path::preferred_separator || full[cut] == '/')) {
        std::size_t start = cut;
        while (start < full.size() && (full[start] == fs::path::preferred_separator || full[start] == '/')) ++start;
#ifdef _WIN32
        std::string key = lossy_path_text(fs::path(full.substr(start)));
#else
        std::string key = lossy_utf8(std::string_view(full).substr(start));
#endif
        std::replace(key.begin(), key.end(), '\\', '/');
        return key;
    }
    // A path outside the collections folder is keyed by its whole text.
    fs::path relative = path.lexically_relative(collections_dir);
    if (relative.empty() || *relative.begin() == "..") relative = path;
    std::string key = lossy_path_text(relative);
    std::replace(key.begin(), key.end(), '\\', '/');
    return key;
}

std::string lossy_path_text(const fs::path& path) {
#ifdef _WIN32
    return data::path_text(path);
#else
    return lossy_utf8(path.native());
#endif
}

}  // namespace easelry::library
