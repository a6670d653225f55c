/*
 * Turns collection display names into folder names under the collections directory and keeps the
 * manifest of collections in step with those folders. collection_folder_name maps a display name
 * to a folder name, and unique_display_name numbers it until no taken name matches;
 * create_collection and rename_collection use both and retry when the file system still finds a
 * clash. collection_folder_path is the gate for commands on an existing collection: the name must
 * be one fit component, listed in the manifest, and not a link. Changes are saved with
 * save_collections, and sync_collection_manifest rebuilds the manifest from the folders.
 */
#include "library/collections/collection_folders.h"

#include <algorithm>
#include <array>
#include <set>

#include <fmt/format.h>
#include <unicode/uchar.h>

#include "common/ascii.h"
#include "common/utf8.h"
#include "data/json_store.h"
#include "data/log.h"
#include "data/platform/file_io.h"
#include "data/time_text.h"

namespace easelry::library {

namespace fs = std::filesystem;

namespace {

// Counted in code points, not bytes, when collection_folder_name cuts a name.
constexpr std::size_t kMaxFolderChars = 64;
// Bounds the retries of create_collection and rename_collection when the file system keeps finding
// a folder under a name the text comparison thought free.
constexpr int kMaxCreateAttempts = 10000;

// Calls `f` with every code point of `text`; what is not UTF-8 comes as U+FFFD.
template <class F>
void for_each_code_point(std::string_view text, F&& f) {
    // The loop has no step of its own: next_code_point must move pos past each code point it
    // returns.
    for (std::size_t pos = 0; pos < text.size();) f(static_cast<UChar32>(next_code_point(text, pos)));
}

bool is_white_space(UChar32 c) { return c >= 0 && u_hasBinaryProperty(c, UCHAR_WHITE_SPACE); }

// Letters of any script, digits, letter and other numbers, and space, parentheses, dash and
// underscore are kept; any other code point becomes a space, so "Cats/Dogs!" gives "Cats Dogs".
bool keeps_in_folder_name(UChar32 c) {
    if (c < 0) return false;
    if (c == ' ' || c == '(' || c == ')' || c == '-' || c == '_') return true;
    if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
    const auto type = static_cast<UCharCategory>(u_charType(c));
    return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

// `text` without white space (in the Unicode sense) at either end.
std::string trim_white_space(std::string_view text) {
    // begin starts past the end and end at zero, so empty or all-white-space text leaves begin >=
    // end and gives an empty string; end is set just after each code point that is not white
    // space.
    std::size_t begin = text.size(), end = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t start = pos;
        if (!is_white_space(static_cast<UChar32>(next_code_point(text, pos)))) {
            begin = std::min(begin, start);
            end = pos;
        }
    }
    if (begin >= end) return {};
    return std::string(text.substr(begin, end - begin));
}

// Compares the whole name, case aside: "Con" and "COM1" match, "console", "COM0" and "COM10" do
// not.
bool is_device_name(std::string_view name) {
    static constexpr std::array<std::string_view, 4> kPlain = {"con", "prn", "aux", "nul"};
    for (auto d : kPlain) {
        if (ascii_iequals(name, d)) return true;
    }
    // Shorter names cannot be a port name of the form COMn or LPTn.
    if (name.size() < 4) return false;
    const std::string_view prefix = name.substr(0, 3);
    if (!ascii_iequals(prefix, "com") && !ascii_iequals(prefix, "lpt")) return false;
    const std::string_view digit = name.substr(3);
    // Windows also takes the Latin-1 superscripts as port numbers ("COM¹").
    return (digit.size() == 1 && digit[0] >= '1' && digit[0] <= '9') || digit == "\xc2\xb9" || digit == "\xc2\xb2" ||
           digit == "\xc2\xb3";
}

// Anything at `p`, the entry itself and not what a link points to.
bool entry_exists(const fs::path& p) {
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link still counts as an entry.
    auto st = fs::symlink_status(p, ec);
    return !ec && st.type() != fs::file_type::not_found && st.type() != fs::file_type::none;
}

// A folder of its own: no link, nor a junction on Windows.
bool is_real_directory(const fs::path& p) {
    std::error_code ec;
    return fs::symlink_status(p, ec).type() == fs::file_type::directory && !ec && !data::is_link(p);
}

// The names of every entry directly in `dir` (files and links too); empty when unreadable.
std::vector<std::string> names_on_disk(const fs::path& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    // An error partway ends the loop silently and keeps the names read so far.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        names.push_back(path_text(it->path().filename()));
    }
    return names;
}

std::string error_text(const std::error_code& ec) { return os_error(ec).text; }

// Returns the first entry with exactly this folder; the pointer is into manifest.items and does
// not outlive a change to that vector.
const Collection* find_collection(const Manifest& manifest, std::string_view folder) {
    for (const auto& c : manifest.items) {
        if (c.folder == folder) return &c;
    }
    return nullptr;
}

// The same message serves an unfit name, a folder missing from the manifest and an entry that is
// not a real folder.
Error no_longer_exists(std::string_view folder) {
    return Error(fmt::format("Collection \"{}\" no longer exists", folder));
}

// Deletes depth first, descending only into real folders; the first failure stops the walk and
// leaves what was not yet removed.
Status remove_tree(const fs::path& p) {
    std::error_code ec;
    auto st = fs::symlink_status(p, ec);
    if (ec) return os_error(ec);
    if (st.type() == fs::file_type::directory && !data::is_link(p)) {
        std::vector<fs::path> children;
        // All children are listed before any is removed, so removing does not disturb the
        // iteration.
        for (fs::directory_iterator it(p, ec), end; !ec && it != end; it.increment(ec)) children.push_back(it->path());
        if (ec) return os_error(ec);
        for (const auto& child : children) {
            if (auto removed = remove_tree(child); !removed) return removed;
        }
    }
    // A link (to a file or a folder) is removed as the link itself.
    fs::remove(p, ec);
    if (ec) return os_error(ec);
    return success();
}

}  // namespace

// Maps the display name, joins its words with single spaces, prefixes "collection " when nothing
// is left or the name is a device name, then cuts and trims; "  ***" becomes "collection" and
// "nul" becomes "collection nul".
std::string collection_folder_name(std::string_view display_name) {
    std::string mapped;
    for_each_code_point(display_name, [&](UChar32 c) {
        if (keeps_in_folder_name(c)) append_utf8(mapped, c);
        else mapped += ' ';
    });

    // Every code point not kept is already a plain space, so splitting on ' ' drops leading and
    // trailing spaces and collapses each run to one.
    std::string joined;
    std::size_t at = 0;
    while (at < mapped.size()) {
        std::size_t next = mapped.find(' ', at);
        if (next == std::string::npos) next = mapped.size();
        if (next > at) {
            if (!joined.empty()) joined += ' ';
            joined.append(mapped, at, next - at);
        }
        at = next + 1;
    }

    // trim_white_space removes the space that "collection " leaves when joined is empty.
    if (joined.empty() || is_device_name(joined)) joined = trim_white_space("collection " + joined);

    std::string cut;
    std::size_t count = 0;
    // count goes up for every code point, but only the first kMaxFolderChars are appended.
    for_each_code_point(joined, [&](UChar32 c) {
        if (count++ < kMaxFolderChars) append_utf8(cut, c);
    });
    // Trimmed again because the cut can end on a space, as when the 64th code point is one.
    return trim_white_space(cut);
}

// Compares ASCII letters without case, so a taken "cats" blocks "Cats"; with base "Cats" and
// "cats" and "Cats 2" taken, the result is "Cats 3".
std::string unique_display_name(std::string_view base, const std::vector<std::string>& taken) {
    auto is_taken = [&](std::string_view candidate) {
        return std::any_of(taken.begin(), taken.end(),
                           [&](const std::string& t) { return ascii_iequals(t, candidate); });
    };
    if (!is_taken(base)) return std::string(base);
    for (unsigned long long counter = 2;; ++counter) {
        std::string candidate = fmt::format("{} {}", base, counter);
        if (!is_taken(candidate)) return candidate;
    }
}

// Splits the name at its last dot unless the dot leads it or the name is "..": "photo.jpg" gives
// "photo-2.jpg" and then "photo-3.jpg", "archive.tar.gz" gives "archive.tar-2.gz", and ".hidden"
// gives ".hidden-2".
fs::path unique_file_path(const fs::path& folder, const fs::path& source) {
    const std::string name = path_text(source.filename());
    std::string stem = name;
    std::string extension;
    if (name != "..") {
        std::size_t dot = name.rfind('.');
        if (dot != std::string::npos && dot != 0) {
            stem = name.substr(0, dot);
            extension = name.substr(dot);
        }
    }
    // Anything that is there, even a dangling link, is taken: writing through a link
    // could reach outside the folder.
    auto exists = [](const fs::path& p) {
        std::error_code ec;
        // fs::status follows a link to what it points to, and entry_exists adds links that point
        // nowhere.
        return fs::exists(fs::status(p, ec)) || entry_exists(p);
    };
    fs::path candidate = folder / path_from_text(stem + extension);
    for (unsigned long long counter = 2; exists(candidate); ++counter) {
        candidate = folder / path_from_text(fmt::format("{}-{}{}", stem, counter, extension));
    }
    return candidate;
}

// Returns the reason a name is unfit, or nothing when it fits; the checks run over bytes, and
// UTF-8 validity is tested last.
std::optional<std::string> unfit_folder_name(std::string_view folder) {
    if (folder.empty() || folder == "." || folder == "..") return "it names no folder of its own";
    for (char c : folder) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) return "its name holds a control character";
        if (c == '/' || c == '\\' || c == ':') return "its name holds a \"/\", \"\\\" or \":\"";
    }
#ifdef _WIN32
    // Windows drops trailing dots and spaces, so such a name would open another folder.
    if (folder.back() == '.' || folder.back() == ' ') return "its name ends in a dot or a space";
#endif
    if (!is_valid_utf8(folder)) return "its name is not valid Unicode text";
    return std::nullopt;
}

bool is_single_folder_component(std::string_view folder) { return !unfit_folder_name(folder); }

// A fit, listed name whose path does not exist yet still yields the path; callers that need the
// folder check that it is there.
Result<fs::path> collection_folder_path(const data::DataPaths& paths, const Manifest& manifest,
                                        std::string_view folder) {
    if (!is_single_folder_component(folder) || !find_collection(manifest, folder)) return no_longer_exists(folder);
    fs::path path = paths.collections_dir / path_from_text(folder);
    if (entry_exists(path) && !is_real_directory(path)) return no_longer_exists(folder);
    return path;
}

const Collection* find_collection_named(const Manifest& manifest, std::string_view name) {
    // Only the query is trimmed; names compare exactly, byte for byte and with case.
    const std::string trimmed = trim_white_space(name);
    for (const auto& c : manifest.items)
        if (c.name == trimmed) return &c;
    return nullptr;
}

// Returns the new folder name. Folders listed in the manifest and every name on disk, files
// included, count as taken, so a new collection never reuses either.
Result<std::string> create_collection(const data::DataPaths& paths, Manifest& manifest, std::string_view name) {
    const std::string trimmed = trim_white_space(name);
    if (trimmed.empty()) return Error("Enter a name for the collection");

    const std::string base = collection_folder_name(trimmed);
    std::vector<std::string> taken;
    for (const auto& c : manifest.items) taken.push_back(c.folder);
    for (auto& n : names_on_disk(paths.collections_dir)) taken.push_back(std::move(n));

    std::error_code ec;
    fs::create_directories(paths.collections_dir, ec);
    if (ec) return Error(fmt::format("Creating the collection folder: {}", error_text(ec)));

    std::string folder;
    for (int attempt = 0;; ++attempt) {
        std::string candidate = unique_display_name(base, taken);
        // create_directory returning false without an error means a folder already stands under
        // that name, so the candidate joins taken and the next number is tried.
        bool created = fs::create_directory(paths.collections_dir / path_from_text(candidate), ec);
        if (ec) return Error(fmt::format("Creating the collection folder: {}", error_text(ec)));
        if (created) {
            folder = std::move(candidate);
            break;
        }
        // The file system found a folder under another spelling of the name (case or
        // normalisation); using it would merge two collections.
        if (attempt >= kMaxCreateAttempts) {
            return Error(fmt::format("Creating the collection folder: {}",
                                     error_text(std::make_error_code(std::errc::file_exists))));
        }
        taken.push_back(std::move(candidate));
    }

    // The new entry is appended after the existing ones and saved at once.
    manifest.items.push_back(Collection{folder, trimmed, true, data::now_rfc3339(), {}});
    if (auto saved = save_collections(paths.collections_file, manifest); !saved) {
        return Error(fmt::format("Saving {}: {}", path_text(paths.collections_file), saved.error().text));
    }
    return folder;
}

// The three out parameters may each be null; returns the manifest as it now stands, whether or not
// it was saved when not_saved is given.
Result<Manifest> sync_collection_manifest(const data::DataPaths& paths, std::string* damage_note,
                                          std::vector<LeftOutFolder>* left_out, std::optional<Error>* not_saved) {
    const fs::path& dir = paths.collections_dir;
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return Error(fmt::format("Creating {}: {}", path_text(dir), error_text(ec)));

    // A manifest that cannot be read hides no collection: the folders are listed again,
    // and the damaged file is kept aside before the new one is saved.
    auto loaded = load_collections(paths.collections_file);
    std::optional<Error> damaged;
    Manifest manifest;
    if (loaded) manifest = std::move(*loaded);
    else damaged = loaded.error();

    // New folders are later appended in this byte order, so "B" comes before "a".
    std::set<std::string> folders;  // std::string orders by bytes
    auto reading_failed = [&](const std::error_code& e) {
        return Error(fmt::format("Reading {}: {}", path_text(dir), error_text(e)));
    };
    fs::directory_iterator it(dir, ec);
    if (ec) return reading_failed(ec);
    for (fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) return reading_failed(ec);
        const fs::path file_name = it->path().filename();
        std::string name = path_text(file_name);
        // Names starting with a dot are skipped without a report.
        if (name.empty() || name.front() == '.') continue;
        std::error_code type_ec;
        // is_directory follows links, so a link to a folder passes here and is reported just
        // below; a link to a file is skipped unreported.
        if (!it->is_directory(type_ec) || type_ec) continue;  // links followed: files are no collections
        auto leave_out = [&](bool link, std::string reason) {
            if (left_out) left_out->push_back(LeftOutFolder{name, link, std::move(reason)});
        };
        // Only real folders: a link could lead the scan, imports and deletes outside.
        if (!is_real_directory(it->path())) {
            leave_out(true, "a collection is a folder of its own, not a link");
            continue;
        }
        // A name that is not valid Unicode does not survive as text.
        if (path_from_text(name).native() != file_name.native()) {
            leave_out(false, "its name is not valid Unicode text");
            continue;
        }
        // A name that commands would refuse is no collection either.
        if (auto unfit = unfit_folder_name(name)) {
            leave_out(false, std::move(*unfit));
            continue;
        }
        folders.insert(std::move(name));
    }
    if (ec) return reading_failed(ec);

    bool changed = false;
    // One collection per folder: a second entry for a folder (an edited or merged file)
    // is dropped, the first one stored wins.
    std::set<std::string> listed;
    // An entry goes when its folder is not on disk or its folder was already seen: with entries A,
    // B and a second A and only folder A on disk, just the first A stays.
    auto gone = std::remove_if(manifest.items.begin(), manifest.items.end(), [&](const Collection& c) {
        return !folders.count(c.folder) || !listed.insert(c.folder).second;
    });
    if (gone != manifest.items.end()) {
        manifest.items.erase(gone, manifest.items.end());
        changed = true;
    }
    for (const auto& folder : folders) {
        if (find_collection(manifest, folder)) continue;
        // A folder the manifest lacks becomes a collection named after its folder.
        manifest.items.push_back(Collection{folder, folder, true, data::now_rfc3339(), {}});
        changed = true;
    }

    // False: the caller is told of the failed save, and the manifest is not saved.
    auto save_failed = [&](const Error& error) {
        // True means the error is kept in not_saved and the caller goes on with the unsaved
        // manifest; false means the error is returned instead.
        if (!not_saved) return false;
        *not_saved = error;
        return true;
    };
    std::optional<fs::path> kept;
    if (damaged) {
        changed = true;
        // The damaged file and its .json.bak companion are both set aside; kept ends as the path
        // of the last one that was moved.
        for (const fs::path& file :
             {paths.collections_file, data::companion_path(paths.collections_file, "json.bak")}) {
            auto aside = data::keep_damaged_file_aside(file);
            if (!aside) {
                if (!save_failed(aside.error()))
                    return Error(fmt::format("Saving {}: {}", path_text(paths.collections_file), aside.error().text));
                // While a damaged file could not be kept aside, no new file is saved over it.
                changed = false;
                break;
            }
            if (*aside) kept = *aside;
        }
    }
    if (changed) {
        if (auto saved = save_collections(paths.collections_file, manifest); !saved && !save_failed(saved.error())) {
            return Error(fmt::format("Saving {}: {}", path_text(paths.collections_file), saved.error().text));
        }
    }
    if (damaged && damage_note) {
        *damage_note = fmt::format(
            "{}. The collections are listed again from their folders, each named after its folder and in the "
            "rotation; the damaged file is kept as {}",
            damaged->text, kept ? path_text(*kept) : std::string("a \"collections.json.corrupt-\" copy"));
    }
    return manifest;
}

// The new name is compared with the entry's display name, not its folder: an unchanged name
// returns at once with false and touches nothing.
Result<CollectionRename> rename_collection(const data::DataPaths& paths, Manifest& manifest, std::string_view folder,
                                           std::string_view new_name) {
    const std::string trimmed = trim_white_space(new_name);
    if (trimmed.empty()) return Error("Enter a name for the collection");

    auto old_path = collection_folder_path(paths, manifest, folder);
    if (!old_path) return old_path.error();
    // Never end: collection_folder_path has already found this folder in the manifest.
    auto entry = std::find_if(manifest.items.begin(), manifest.items.end(),
                              [&](const Collection& c) { return c.folder == folder; });
    const std::string old_folder(folder);
    if (entry->name == trimmed) return CollectionRename{old_folder, old_folder, false};

    const std::string base = collection_folder_name(trimmed);
    std::vector<std::string> taken;
    for (const auto& c : manifest.items) {
        // The entry's own folder is left out of taken, so the new name may map back to it.
        if (&c != &*entry) taken.push_back(c.folder);
    }
    for (auto& n : names_on_disk(paths.collections_dir)) {
        if (n != old_folder) taken.push_back(std::move(n));
    }

    std::string new_folder;
    for (int attempt = 0;; ++attempt) {
        new_folder = unique_display_name(base, taken);
        // The new name maps to the same folder, for example "Cats!" for folder "Cats", so only the
        // display name changes.
        if (new_folder == old_folder) break;
        fs::path target = paths.collections_dir / path_from_text(new_folder);
        std::error_code ec;
        // Another spelling of the own folder (a case change) may be renamed to; anything
        // else already there is taken.
        if (!entry_exists(target) || fs::equivalent(*old_path, target, ec)) break;
        if (attempt >= kMaxCreateAttempts) {
            return Error(fmt::format("Renaming the collection folder: {}",
                                     error_text(std::make_error_code(std::errc::file_exists))));
        }
        taken.push_back(new_folder);
    }

    const fs::path new_path = paths.collections_dir / path_from_text(new_folder);
    const bool moved = new_folder != old_folder;
    if (moved) {
        if (auto renamed = data::rename_owned_path(*old_path, new_path); !renamed) {
            return Error(fmt::format("Renaming the collection folder: {}", renamed.error().text));
        }
    }

    // On a failed save the entry is restored and the folder renamed back; a failure of that rename
    // is only logged, and the save error is returned.
    const Collection before = *entry;
    entry->folder = new_folder;
    entry->name = trimmed;
    if (auto saved = save_collections(paths.collections_file, manifest); !saved) {
        *entry = before;
        if (moved) {
            if (auto back = data::rename_owned_path(new_path, *old_path); !back) {
                log::error(fmt::format("Renaming the collection folder {} back to {}: {}", path_text(new_path),
                                       path_text(*old_path), back.error().text));
            }
        }
        return Error(fmt::format("Saving {}: {}", path_text(paths.collections_file), saved.error().text));
    }
    return CollectionRename{old_folder, new_folder, true};
}

// The manifest is taken as const and left unchanged here.
Status remove_collection_folder(const data::DataPaths& paths, const Manifest& manifest, std::string_view folder) {
    auto path = collection_folder_path(paths, manifest, folder);
    if (!path) return path.error();
    // Reached only when nothing is at the path, since collection_folder_path rejects anything else
    // there that is not a real folder.
    if (!is_real_directory(*path)) return success();
    if (auto removed = remove_tree(*path); !removed) {
        return Error(fmt::format("Deleting {}: {}", path_text(*path), removed.error().text));
    }
    return success();
}

}  // namespace easelry::library
