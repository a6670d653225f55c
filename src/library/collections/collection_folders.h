#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "data/data_paths.h"
#include "library/collections/manifest.h"

// The rules that tie a collection's folder under "collections" to its manifest entry:
// display name to folder name, unique names, free file names, creating and renaming
// collections, and bringing the manifest in line with the folders on disk.
//
// Every folder name taken from a record or a command goes through
// collection_folder_path, so nothing can reach outside the collections folder.
namespace easelry::library {

// A display name as a folder name: letters and digits of any script, spaces, "()-_";
// never empty, never a Windows device name, at most 64 characters.
std::string collection_folder_name(std::string_view display_name);

// `base`, or "{base} {n}" with the first n >= 2 that no taken name equals, ignoring
// ASCII case.
std::string unique_display_name(std::string_view base, const std::vector<std::string>& taken);

// A path in `folder` that does not exist yet, named after `source`'s file name
// ("lake.jpg", "lake-2.jpg", ...). A link, even a dangling one, counts as existing.
std::filesystem::path unique_file_path(const std::filesystem::path& folder, const std::filesystem::path& source);

// Creates a folder for the typed `name` and appends its entry to `manifest`, then
// saves the manifest. Returns the new folder name. Folder names already on disk count
// as taken too, so a case-insensitive file system never merges two collections.
Result<std::string> create_collection(const data::DataPaths& paths, Manifest& manifest, std::string_view name);

// The collection that create_collection made for the typed `name`, if there is one.
const Collection* find_collection_named(const Manifest& manifest, std::string_view name);

// A folder directly under "collections" that is no collection, and why.
struct LeftOutFolder {
    std::string name;   // as text: what is not valid Unicode reads as U+FFFD
    bool link = false;  // a link (or junction) to a folder, else a folder whose name cannot serve
    std::string reason;
};

// Loads the manifest and makes it match the folders directly under "collections":
// entries whose folder is gone are dropped, folders without an entry are appended.
// Saves only when something changed. Links are never taken as collection folders.
// A manifest that cannot be read (damaged, cut short, unreadable, a folder) is kept
// aside and built again from the folders; `damage_note` then tells what was lost.
// `left_out`, when given, receives the folders (and links to folders) not taken, by
// name; hidden ones (a name that starts with a dot) are not named. With `not_saved`, a
// save that fails is no failure of the sync: its error goes there and the manifest as
// it is in memory is returned.
Result<Manifest> sync_collection_manifest(const data::DataPaths& paths, std::string* damage_note = nullptr,
                                          std::vector<LeftOutFolder>* left_out = nullptr,
                                          std::optional<Error>* not_saved = nullptr);

// Why `folder` cannot name an entry directly inside the collections folder (it must be
// one path component, not "." or "..", with no separator, drive or stream colon, or
// control character, and valid UTF-8), or none when it can.
std::optional<std::string> unfit_folder_name(std::string_view folder);

// True when `folder` can only name an entry directly inside the collections folder.
bool is_single_folder_component(std::string_view folder);

// The path of the collection whose manifest entry has exactly this `folder`. Fails with
// "Collection \"{}\" no longer exists" when no entry names it, the name is not a single
// component, or the path on disk is a link rather than a real folder.
Result<std::filesystem::path> collection_folder_path(const data::DataPaths& paths, const Manifest& manifest,
                                                     std::string_view folder);

struct CollectionRename {
    std::string old_folder;
    std::string new_folder;       // equals old_folder when the folder stayed
    bool manifest_saved = false;  // false when the name was already the same
};

// Gives the collection `folder` the display name `new_name`: derives its new folder
// (unique among the other entries and the names on disk), renames the folder and saves
// the manifest. When the save fails the folder is renamed back and the entry restored.
// Moving library keys to the new folder is left to the caller.
Result<CollectionRename> rename_collection(const data::DataPaths& paths, Manifest& manifest, std::string_view folder,
                                           std::string_view new_name);

// Deletes the folder of collection `folder` with everything in it; links inside are
// removed as links and never followed. A folder that is already gone is no error. The
// manifest entry stays for the caller to remove.
Status remove_collection_folder(const data::DataPaths& paths, const Manifest& manifest, std::string_view folder);

}  // namespace easelry::library
