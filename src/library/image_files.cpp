#include "library/image_files.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string_view>
#include <thread>

#include "common/ascii.h"
#include "common/utf8.h"
#include "data/platform/file_io.h"
#include "library/image_format.h"

namespace easelry::library {

namespace fs = std::filesystem;

namespace {

bool is_separator(fs::path::value_type c) { return c == fs::path::preferred_separator || c == '/'; }

bool is_within(const fs::path& inner, const fs::path& outer) {
    auto i = inner.begin();
    for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
        if (o->empty()) continue;  // a trailing separator
        if (i == inner.end() || *i != *o) return false;
    }
    return true;
}

using Wanted = std::function<bool(const fs::path::string_type&)>;

// The rules of links of one walk: where links may lead, and which files the caller's
// walks list.
struct Bounds {
    fs::path boundary;  // real path
    Wanted wanted;
    ListedFile listed;
};

// Why the walk passes over the link `path`, met in the folder whose real path is
// `real_folder`; none for a link to a file that no walk lists where it lies, a file of
// its own.
std::optional<PassedOverLink> passed_over(fs::path path, bool folder, const fs::path& real_folder,
                                          const Bounds& bounds) {
    PassedOverLink link;
    link.path = std::move(path);
    link.folder = folder;
    std::error_code ec;
    link.target = fs::canonical(link.path, ec);
    if (ec) {
        link.why = PassedOverLink::Why::Unresolved;
        link.target.clear();
        link.error = os_error(ec).text;
    } else if (!is_within(link.target, bounds.boundary)) {
        if (!folder) return std::nullopt;
        link.why = PassedOverLink::Why::Outside;
    } else if (folder) {
        if (is_within(real_folder, link.target)) link.why = PassedOverLink::Why::Loop;
    } else if (!bounds.wanted(link.target.filename().native()) || !bounds.listed(link.target)) {
        return std::nullopt;
    }
    return link;
}

// A folder still to be walked, with its real path (the walk's start resolved, then
// the names of plain folders: no link is ever entered).
struct Pending {
    fs::path folder;
    fs::path real;
};

// One entry of a listing as the walk takes it: a file to list, a folder to walk or a
// link passed over. Nothing for an entry left out.
struct Taken {
    std::optional<ImageFile> file;
    std::optional<Pending> folder;
    std::optional<PassedOverLink> passed;
};

Taken take_entry(const Pending& at, data::FolderEntry& entry, const Bounds& bounds) {
    using Kind = data::FolderEntry::Kind;
    fs::path path = path_in(at.folder, entry.name);
    switch (entry.kind) {
        case Kind::File: return Taken{ImageFile{std::move(path), entry.metadata}, std::nullopt, std::nullopt};
        case Kind::Folder: return Taken{std::nullopt, Pending{std::move(path), at.real / entry.name}, std::nullopt};
        case Kind::LinkedFile:
        case Kind::LinkedFolder: {
            const bool folder = entry.kind == Kind::LinkedFolder;
            auto passed = passed_over(path, folder, at.real, bounds);
            if (!passed) return Taken{ImageFile{std::move(path), entry.metadata}, std::nullopt, std::nullopt};
            return Taken{std::nullopt, std::nullopt, std::move(passed)};
        }
    }
    return {};
}

Status walk_folder(const Pending& at, const Bounds& bounds, std::vector<ImageFile>& files,
                   std::vector<PassedOverLink>& passed) {
    std::vector<data::FolderEntry> entries;
    Status listed = data::list_folder(at.folder, bounds.wanted, entries);
    if (!listed) return listed;
    // Files and folders in the listing's order, each folder walked where it is met.
    for (auto& entry : entries) {
        Taken taken = take_entry(at, entry, bounds);
        if (taken.file) files.push_back(std::move(*taken.file));
        if (taken.passed) passed.push_back(std::move(*taken.passed));
        if (!taken.folder) continue;
        if (Status inner = walk_folder(*taken.folder, bounds, files, passed); !inner) return inner;
    }
    return success();
}

// The walk on several threads with the serial walk's result: the upper folders are
// listed first into a plan of files, folders still to walk, links passed over and
// errors in walk order; the folders are then walked apart and the pieces joined in
// that order.
Status walk_in_parallel(Pending start, const Bounds& bounds, unsigned threads, std::vector<ImageFile>& files,
                        std::vector<PassedOverLink>& passed) {
    struct Step {
        Taken taken;
        std::optional<Error> error;
    };
    std::vector<Step> plan(1);
    plan[0].taken.folder = std::move(start);
    const std::size_t enough = 4 * static_cast<std::size_t>(threads);
    for (int depth = 0; depth < 3; ++depth) {
        const auto open =
            std::count_if(plan.begin(), plan.end(), [](const Step& s) { return s.taken.folder.has_value(); });
        if (open == 0 || static_cast<std::size_t>(open) >= enough) break;
        std::vector<Step> next;
        for (auto& step : plan) {
            if (!step.taken.folder) {
                next.push_back(std::move(step));
                continue;
            }
            std::vector<data::FolderEntry> entries;
            if (Status listed = data::list_folder(step.taken.folder->folder, bounds.wanted, entries); !listed) {
                next.push_back(Step{{}, listed.error()});
                continue;
            }
            for (auto& entry : entries) next.push_back(Step{take_entry(*step.taken.folder, entry, bounds), {}});
        }
        plan = std::move(next);
    }

    struct Piece {
        std::vector<ImageFile> files;
        std::vector<PassedOverLink> passed;
        Status status = success();
    };
    std::vector<Piece> pieces(plan.size());
    std::vector<std::size_t> open;
    for (std::size_t i = 0; i < plan.size(); ++i)
        if (plan[i].taken.folder) open.push_back(i);
    std::atomic<std::size_t> next{0};
    auto worker = [&] {
        for (std::size_t k; (k = next.fetch_add(1)) < open.size();) {
            Piece& piece = pieces[open[k]];
            piece.status = walk_folder(*plan[open[k]].taken.folder, bounds, piece.files, piece.passed);
        }
    };
    std::vector<std::thread> pool;
    const std::size_t helpers = std::min<std::size_t>(threads, open.size());
    for (std::size_t t = 1; t < helpers; ++t) pool.emplace_back(worker);
    worker();
    for (auto& t : pool) t.join();

    for (std::size_t i = 0; i < plan.size(); ++i) {
        Step& step = plan[i];
        if (step.error) return std::move(*step.error);
        if (step.taken.file) files.push_back(std::move(*step.taken.file));
        if (step.taken.passed) passed.push_back(std::move(*step.taken.passed));
        if (!step.taken.folder) continue;
        auto& piece = pieces[i];
        files.insert(files.end(), std::make_move_iterator(piece.files.begin()),
                     std::make_move_iterator(piece.files.end()));
        passed.insert(passed.end(), std::make_move_iterator(piece.passed.begin()),
                      std::make_move_iterator(piece.passed.end()));
        if (!piece.status) return piece.status;
    }
    return success();
}

}  // namespace

fs::path path_in(const fs::path& folder, const fs::path::string_type& name) {
    if (!folder.has_filename()) return folder / name;
    fs::path::string_type text;
    text.reserve(folder.native().size() + 1 + name.size());
    text += folder.native();
    text += fs::path::preferred_separator;
    text += name;
    return fs::path(std::move(text));
}

bool is_supported_image_name(const fs::path::string_type& name) { return image_format_of_name(name).has_value(); }

bool is_supported_image(const fs::path& path) { return is_supported_image_name(path.filename().native()); }

Status collect_image_files(const fs::path& folder, std::vector<fs::path>& paths) {
    return collect_image_files(folder, paths, folder);
}

Status collect_image_files(const fs::path& folder, std::vector<fs::path>& paths, const fs::path& boundary) {
    std::vector<ImageFile> files;
    Status walked = collect_image_files(folder, files, boundary);
    paths.reserve(paths.size() + files.size());
    for (auto& file : files) paths.push_back(std::move(file.path));
    return walked;
}

Status collect_image_files(const fs::path& folder, std::vector<ImageFile>& files, const fs::path& boundary,
                           unsigned threads, std::vector<PassedOverLink>* passed, const ListedFile& listed) {
    std::error_code ec;
    fs::path real = fs::canonical(folder, ec);
    if (ec) return os_error(ec);
    Bounds bounds{fs::canonical(boundary, ec), is_supported_image_name, listed};
    if (ec) return os_error(ec);
    if (!is_within(real, bounds.boundary)) return success();
    if (!bounds.listed) bounds.listed = [&real](const fs::path& target) { return is_within(target, real); };
    std::vector<PassedOverLink> ignored;
    std::vector<PassedOverLink>& links = passed ? *passed : ignored;
    Pending start{folder, real};
    if (threads > 1) return walk_in_parallel(std::move(start), bounds, threads, files, links);
    return walk_folder(start, bounds, files, links);
}

Result<std::vector<fs::path>> find_images_below(const fs::path& folder) {
    std::vector<fs::path> paths;
    if (path_has_nul(folder)) {
        const std::string text = path_text(folder);
        return Error(fmt::format("Scanning {}: the path holds a NUL character", text.substr(0, text.find('\0'))));
    }
    Status walked = collect_image_files(folder, paths);
    if (!walked) return walked.error().with_context(fmt::format("Scanning {}", path_text(folder)));
    sort_in_image_path_order(paths);
    return paths;
}

namespace {

template <class Item, class PathOf>
void sort_by_path_text(std::vector<Item>& items, PathOf path_of) {
    if (items.size() < 2) return;
    // A start that every path shares, up to a separator, orders nothing: the keys leave
    // it out (the text of what follows a separator does not depend on what precedes it).
    const auto& first = path_of(items.front()).native();
    std::size_t shared = first.size();
    for (const auto& item : items) {
        const auto& text = path_of(item).native();
        std::size_t n = 0;
        const std::size_t limit = std::min(shared, text.size());
        while (n < limit && text[n] == first[n]) ++n;
        shared = n;
    }
    while (shared > 0 && !is_separator(first[shared - 1])) --shared;

    std::vector<std::string> keys;
    keys.reserve(items.size());
    for (const auto& item : items) {
        const auto& text = path_of(item).native();
        std::string key = native_text(std::basic_string_view<fs::path::value_type>(text).substr(shared));
        for (char& c : key) c = ascii_lower(c);
        keys.push_back(std::move(key));
    }
    // Byte order: std::string compares its characters as unsigned char, a memcmp. The
    // first 16 bytes, as numbers in that order, settle nearly every comparison inline;
    // keys that share them are compared whole.
    struct Ordered {
        std::uint64_t head[2];
        std::size_t index;
    };
    std::vector<Ordered> order(items.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i].index = i;
        for (std::size_t part = 0; part < 2; ++part) {
            std::uint64_t head = 0;
            for (std::size_t b = 0; b < 8; ++b) {
                const std::size_t at = 8 * part + b;
                const auto byte = at < keys[i].size() ? static_cast<unsigned char>(keys[i][at]) : 0u;
                head = head << 8 | byte;
            }
            order[i].head[part] = head;
        }
    }
    std::stable_sort(order.begin(), order.end(), [&](const Ordered& a, const Ordered& b) {
        if (a.head[0] != b.head[0]) return a.head[0] < b.head[0];
        if (a.head[1] != b.head[1]) return a.head[1] < b.head[1];
        return keys[a.index] < keys[b.index];
    });
    std::vector<Item> sorted;
    sorted.reserve(items.size());
    for (const Ordered& o : order) sorted.push_back(std::move(items[o.index]));
    items = std::move(sorted);
}

}  // namespace

void sort_in_image_path_order(std::vector<fs::path>& paths) {
    sort_by_path_text(paths, [](const fs::path& path) -> const fs::path& { return path; });
}

void sort_in_image_path_order(std::vector<ImageFile>& files) {
    sort_by_path_text(files, [](const ImageFile& file) -> const fs::path& { return file.path; });
}

namespace {

std::string slashed(std::string text) {
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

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
    return slashed(native_text(rest));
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
