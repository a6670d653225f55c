/*
 * Carries out the library commands the worker receives: rescanning, creating, renaming and
 * deleting collections, setting their rotation flag, importing files, folders and dropped items,
 * and removing or moving images. Most commands post JobStarted, do their work, then post
 * JobFinished or JobFailed through the worker's context. Every entry point ends with
 * reload_library, so the window sees the disk as it now is even after a failure. Collection
 * commands first sync the manifest with the folders on disk. Image commands check each path for a
 * NUL, a place outside the collections folder and a folder link on the way.
 */
#include "worker/library_commands.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "common/utf8.h"
#include "data/json_store.h"
#include "data/log.h"
#include "data/platform/file_io.h"
#include "data/settings.h"
#include "data/state.h"
#include "library/collections/collection_folders.h"
#include "library/collections/manifest.h"
#include "library/image_files.h"
#include "worker/file_moves.h"
#include "worker/import_job.h"
#include "worker/library_keys.h"
#include "worker/library_reload.h"
#include "worker/save_errors.h"
#include "worker/worker.h"

namespace easelry::worker {

namespace fs = std::filesystem;

namespace {

// Posts JobFailed for `job` with `message` as its cause; these commands always pass false as the
// last argument.
void fail(WorkerState& worker, std::string_view job, std::string_view message) {
    post_job_failed(worker.context, job, message, false);
}

// Logs the message at INFO, then posts JobFinished; `in_view`: the outcome stays in view
// on the page that started the job.
void finish(WorkerState& worker, std::string message, std::optional<std::string> select_folder, bool in_view = false) {
    log::info(message);
    post_worker_event(worker.context, WorkerEvent::JobFinished{.message = std::move(message),
                                                               .select_folder = std::move(select_folder),
                                                               .in_view = in_view});
}

std::string no_longer_exists(std::string_view name) { return fmt::format("Collection \"{}\" no longer exists", name); }

// The cause line of a failed manifest save: the collections file's path, then the save's error
// text.
std::string saving_manifest_failed(const WorkerState& worker, const Error& error) {
    return fmt::format("Saving {}: {}", path_text(worker.paths.collections_file), error.text);
}

std::string file_name_text(const fs::path& path) { return path_text(path.filename()); }

std::string error_text(const std::error_code& ec) { return os_error(ec).text; }

// Compares at most prefix.size() characters. A text shorter than the prefix yields a shorter
// substring and so compares unequal.
bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The path with its folder resolved (links and "..") but its last component kept, so
// a link is judged by where it lies, not by where it points.
fs::path resolved_location(const fs::path& path) {
    std::error_code ec;
    fs::path parent = fs::weakly_canonical(fs::absolute(path, ec).parent_path(), ec);
    // An empty result stands for a folder that could not be resolved; key_inside_collections
    // refuses it.
    if (ec) return {};
    return parent / path.filename();
}

// The library key of an image that really lies below the collections folder, or none
// for anything outside it (after resolving links and "..").
std::optional<std::string> key_inside_collections(const WorkerState& worker, const fs::path& image) {
    // A NUL refuses the path at once, before any file system call sees it.
    if (path_has_nul(image)) return std::nullopt;
    std::error_code ec;
    // The collections folder is resolved as well, so both sides compare in the same form. For
    // example, with a link /data/c pointing to /mnt/c, the image /data/c/Trips/a.jpg is judged as
    // /mnt/c/Trips/a.jpg against the base /mnt/c.
    fs::path base = fs::weakly_canonical(worker.paths.collections_dir, ec);
    if (ec) return std::nullopt;
    fs::path location = resolved_location(image);
    // A path that ends in a separator has no file name and is refused, as is one whose folder
    // would not resolve.
    if (location.empty() || image.filename().empty()) return std::nullopt;
    return library::library_key(location, base);
}

// Path text for messages; a NUL shows as "\\0" rather than cutting the line.
std::string shown(std::string text) {
    // Each replacement grows the text by one character, so the next search starts two places on.
    // For example, in a, NUL, b the NUL at index 1 becomes a backslash and '0' at indexes 1 and 2,
    // and the search resumes at index 3, the b.
    for (std::size_t at = text.find('\0'); at != std::string::npos; at = text.find('\0', at + 2)) {
        text.replace(at, 1, "\\0");
    }
    return text;
}

// A path that the system would read only up to its NUL names another file than the
// one the checks saw: it is never touched.
bool refused_nul(std::vector<std::string>& notes, std::string_view action, const fs::path& image) {
    if (!path_has_nul(image)) return false;
    // The log line gets the whole path and the note only the file name; both pass through shown so
    // the NUL stays visible.
    log::error(fmt::format("Refused to {} {}: the path holds a NUL character", action, shown(path_text(image))));
    notes.push_back(fmt::format("{}: the path holds a NUL character", shown(file_name_text(image))));
    return true;
}

// Judges from a status read without following links: a real folder, or a link whose target is a
// folder. A target that cannot be read counts as not a folder.
bool is_folder(const fs::path& path, const fs::file_status& status) {
    if (fs::is_directory(status)) return true;
    std::error_code ec;
    return fs::is_symlink(status) && fs::is_directory(fs::status(path, ec));
}

void refuse_outside(std::vector<std::string>& notes, std::string_view action, const fs::path& image) {
    log::error(
        fmt::format("Refused to {} {}: it does not lie inside the collections folder", action, path_text(image)));
    notes.push_back(fmt::format("{}: not inside the collections folder", file_name_text(image)));
}

// Whether no folder on the way from the collections folder down to `image` (its
// collection's folder included) is a link or a junction, nor "..": then the file lies
// where the path says, in its collection's own folder, and what a link elsewhere holds
// is never touched. The file itself may be a link; it is removed or moved as the link.
bool reached_without_links(const WorkerState& worker, const fs::path& image) {
    // lexically_relative works on the spelling alone. A path on another root gives an empty result
    // and is refused; one outside the folder starts with ".." and is refused in the loop.
    const fs::path rest = image.lexically_relative(worker.paths.collections_dir);
    if (rest.empty()) return false;
    fs::path folder = worker.paths.collections_dir;
    // Only the folders are walked (parent_path), so the file itself may be a link. Each prefix is
    // tested in turn, from the collection's folder down.
    for (const auto& part : rest.parent_path()) {
        if (part.empty() || part == ".") continue;
        if (part == "..") return false;
        folder /= part;
        if (data::is_link(folder)) return false;
    }
    return true;
}

// Refuses, with a log line and a note, an image reached through a folder link.
bool refused_through_link(const WorkerState& worker, std::vector<std::string>& notes, std::string_view action,
                          const fs::path& image) {
    if (reached_without_links(worker, image)) return false;
    log::error(fmt::format("Refused to {} {}: it is reached through a folder link, not in its collection's own folder",
                           action, path_text(image)));
    notes.push_back(fmt::format("{}: reached through a folder link", file_name_text(image)));
    return true;
}

// Matches the folder name exactly. The returned pointer points into manifest.items and holds only
// while that vector is unchanged.
const library::Collection* find_collection(const library::Manifest& manifest, std::string_view folder) {
    auto it = std::find_if(manifest.items.begin(), manifest.items.end(),
                           [&](const library::Collection& c) { return c.folder == folder; });
    return it == manifest.items.end() ? nullptr : &*it;
}

// The name the user gave the collection in `folder`; the folder itself where no entry
// names it.
std::string collection_name(const library::Manifest& manifest, std::string_view folder) {
    const library::Collection* entry = find_collection(manifest, folder);
    // An entry with an empty name also falls back to the folder.
    return entry && !entry->name.empty() ? entry->name : std::string(folder);
}

// As above, from the stored manifest: it still names a folder removed by hand, which
// the user last saw under that name.
std::string stored_collection_name(const WorkerState& worker, std::string_view folder) {
    auto stored = library::load_collections(worker.paths.collections_file);
    // A manifest that cannot be loaded also falls back to the folder name.
    return stored ? collection_name(*stored, folder) : std::string(folder);
}

// Two spellings of one folder (on a file system that ignores case, for example) count
// as the same folder.
bool same_folder(const fs::path& a, const fs::path& b) {
    if (a == b) return true;
    std::error_code ec;
    // fs::equivalent sets the error code when either path cannot be examined, and that case counts
    // as different folders.
    return fs::equivalent(a, b, ec) && !ec;
}

std::string join_causes(const std::vector<std::string>& notes) {
    // kCauseSeparator stands between the notes, so several failures read as one cause line.
    return fmt::format("{}", fmt::join(notes, kCauseSeparator));
}

}  // namespace

void run_rescan_library(WorkerState& worker, const WorkerCommand::RescanLibrary& command) {
    post_job_started(worker.context, "Indexing collections",
                     fmt::format("Scanning {}", path_text(worker.paths.collections_dir)));
    // reload_library does the scan itself; `in_view` tells it whether the outcome stays in view on
    // the page that asked.
    reload_library(worker, command.in_view);
}

void run_create_collection(WorkerState& worker, const WorkerCommand::CreateCollection& command) {
    constexpr const char* kJob = "New collection";
    // The sync runs first, so the new folder is made against the folders that exist now. On
    // success the new folder is selected and the outcome kept in view.
    if (auto manifest = sync_manifest(worker.paths, worker.context); !manifest) {
        fail(worker, kJob, manifest.error().text);
    } else if (auto folder = library::create_collection(worker.paths, *manifest, command.name); !folder) {
        fail(worker, kJob, folder.error().text);
    } else {
        finish(worker, fmt::format("Created the collection \"{}\"", collection_name(*manifest, *folder)), *folder,
               true);
    }
    // Runs after success and failure alike, so the view catches up with whatever is left on disk.
    reload_library(worker);
}

void run_rename_collection(WorkerState& worker, const WorkerCommand::RenameCollection& command) {
    constexpr const char* kJob = "Rename collection";
    // Read from the stored manifest before the sync, which can drop the entry of a folder removed
    // by hand, so a failure still names the collection as the user last saw it.
    const std::string shown_before = stored_collection_name(worker, command.folder);
    auto body = [&]() -> Status {
        auto manifest = sync_manifest(worker.paths, worker.context);
        if (!manifest) return manifest.error();
        if (!find_collection(*manifest, command.folder)) return Error(no_longer_exists(shown_before));
        auto renamed = library::rename_collection(worker.paths, *manifest, command.folder, command.new_name);
        if (!renamed) return renamed.error();
        // When the new name gives a new folder, every library record under the old folder moves to
        // the same key under the new one, together with its ownership. For example, "Trips/a.jpg"
        // becomes "Travel/a.jpg" for old folder Trips and new folder Travel.
        if (renamed->new_folder != renamed->old_folder) {
            const std::string old_prefix = renamed->old_folder + "/";
            const std::string new_prefix = renamed->new_folder + "/";
            // The keys are gathered first and moved afterwards, because move_library_key changes
            // worker.state.library, which this loop walks.
            std::vector<std::string> keys;
            for (const auto& [key, record] : worker.state.library) {
                if (starts_with(key, old_prefix)) keys.push_back(key);
            }
            for (const auto& key : keys) {
                move_library_key(worker.state, worker.ownership, key, new_prefix + key.substr(old_prefix.size()));
            }
        }
        // The state is saved before the ownership. A failure of either ends the job as failed
        // after the rename has already been made.
        if (auto saved = data::save_state(worker.paths, worker.state); !saved) return saved.error();
        if (auto saved = data::save_ownership(worker.paths, worker.ownership); !saved) return saved.error();
        finish(worker, fmt::format("Renamed the collection to \"{}\"", collection_name(*manifest, renamed->new_folder)),
               renamed->new_folder, true);
        return success();
    };
    if (Status done = body(); !done) fail(worker, kJob, done.error().text);
    reload_library(worker);
}

void run_delete_collection(WorkerState& worker, const WorkerCommand::DeleteCollection& command) {
    constexpr const char* kJob = "Delete collection";
    auto body = [&]() -> Status {
        // Listed before the sync, which drops the entry of a folder removed by hand.
        auto stored = library::load_collections(worker.paths.collections_file);
        const bool was_listed = stored && find_collection(*stored, command.folder);
        const std::string name = stored ? collection_name(*stored, command.folder) : command.folder;
        auto manifest = sync_manifest(worker.paths, worker.context);
        if (!manifest) return manifest.error();
        if (!find_collection(*manifest, command.folder)) {
            // A folder removed by hand is deleted already: its records go now. A name that
            // was never listed, or that names something else on disk, stays refused.
            if (!was_listed || !library::is_single_folder_component(command.folder)) {
                return Error(no_longer_exists(name));
            }
            // symlink_status does not follow links. The records are dropped only when nothing at
            // all lies at that name, not even a dangling link.
            std::error_code ec;
            const auto status = fs::symlink_status(worker.paths.collections_dir / path_from_text(command.folder), ec);
            if (status.type() != fs::file_type::not_found) return Error(no_longer_exists(name));
        } else if (auto removed = library::remove_collection_folder(worker.paths, *manifest, command.folder);
                   !removed) {
            return removed.error();
        }
        std::erase_if(manifest->items, [&](const library::Collection& c) { return c.folder == command.folder; });
        // The trailing slash keeps folder "Art" from matching the keys of "Art 2/..." or
        // "Artworks/...".
        const std::string prefix = command.folder + "/";
        std::erase_if(worker.state.library, [&](const auto& entry) { return starts_with(entry.first, prefix); });
        // The current file is forgotten when it lay in the deleted collection.
        if (worker.state.current_local_file && starts_with(*worker.state.current_local_file, prefix)) {
            worker.state.current_local_file.reset();
        }
        // The manifest is saved before the state. If the state save then fails, the saved manifest
        // already lacks the collection.
        if (auto saved = library::save_collections(worker.paths.collections_file, *manifest); !saved) {
            return Error(saving_manifest_failed(worker, saved.error()));
        }
        if (auto saved = data::save_state(worker.paths, worker.state); !saved) return saved.error();
        finish(worker, fmt::format("Deleted the collection \"{}\" and its images", name), std::nullopt, true);
        return success();
    };
    if (Status done = body(); !done) fail(worker, kJob, done.error().text);
    reload_library(worker);
}

void run_set_collection_rotation(WorkerState& worker, const WorkerCommand::SetCollectionRotation& command) {
    constexpr const char* kJob = kCollectionRotationJob;
    const std::string shown_before = stored_collection_name(worker, command.folder);
    auto body = [&]() -> Status {
        auto manifest = sync_manifest(worker.paths, worker.context);
        if (!manifest) return manifest.error();
        // Works on the synced manifest, and only the entry's include_in_rotation flag changes
        // before the save.
        auto it = std::find_if(manifest->items.begin(), manifest->items.end(),
                               [&](const library::Collection& c) { return c.folder == command.folder; });
        if (it == manifest->items.end()) return Error(no_longer_exists(shown_before));
        it->include_in_rotation = command.include;
        if (auto saved = library::save_collections(worker.paths.collections_file, *manifest); !saved) {
            return Error(saving_manifest_failed(worker, saved.error()));
        }
        finish(worker,
               fmt::format("\"{}\" is {} the rotation", collection_name(*manifest, command.folder),
                           command.include ? "in" : "out of"),
               std::nullopt, true);
        return success();
    };
    if (Status done = body(); !done) fail(worker, kJob, done.error().text);
    reload_library(worker);
}

void run_import_files(WorkerState& worker, const WorkerCommand::ImportFiles& command) {
    // import_images posts its own JobStarted, progress and outcome. The name comes from the stored
    // manifest, so the texts use the name the user last saw.
    import_images(worker.paths.collections_dir, worker.paths.thumbnails_dir, worker.context, command.folder,
                  stored_collection_name(worker, command.folder), command.files);
    reload_library(worker);
}

void run_import_folder(WorkerState& worker, const WorkerCommand::ImportFolder& command) {
    constexpr const char* kJob = "Import folder";
    post_job_started(worker.context, "Reading the folder",
                     fmt::format("Looking for images below {}", path_text(command.source)));
    // Both a search error and a folder without images end the job as failed before anything is
    // copied.
    auto images = library::find_images_below(command.source);
    if (!images) {
        fail(worker, kJob, images.error().text);
    } else if (images->empty()) {
        fail(worker, kJob, "That folder contains no supported images");
    } else {
        import_images(worker.paths.collections_dir, worker.paths.thumbnails_dir, worker.context, command.folder,
                      stored_collection_name(worker, command.folder), *images);
    }
    reload_library(worker);
}

void run_import_dropped(WorkerState& worker, const WorkerCommand::ImportDropped& command) {
    post_job_started(worker.context, "Reading the dropped items",
                     fmt::format("Looking for images in {} dropped item(s)", command.paths.size()));
    std::vector<fs::path> files;
    for (const auto& path : command.paths) {
        std::error_code ec;
        // symlink_status does not follow links, so a dropped link to a folder goes to the import
        // as a file rather than being scanned.
        auto status = fs::symlink_status(path, ec);
        if (ec || !fs::is_directory(status)) {
            files.push_back(path);  // the import sorts out what is not an image
            continue;
        }
        auto found = library::find_images_below(path);
        // A dropped folder that cannot be scanned is only logged, and the other dropped items
        // still go on.
        if (!found) {
            log::error(fmt::format("Scanning a dropped folder: {}", found.error().text));
            continue;
        }
        files.insert(files.end(), found->begin(), found->end());
    }
    // Empty only when every dropped item was a folder that held no image or could not be scanned.
    if (files.empty()) {
        fail(worker, "Import", "Nothing that was dropped holds a supported image");
    } else {
        import_images(worker.paths.collections_dir, worker.paths.thumbnails_dir, worker.context, command.folder,
                      stored_collection_name(worker, command.folder), files);
    }
    reload_library(worker);
}

void run_remove_images(WorkerState& worker, const WorkerCommand::RemoveImages& command) {
    constexpr const char* kJob = "Remove images";
    post_job_started(worker.context, "Removing images",
                     fmt::format("Deleting {} image(s) from the collection", command.images.size()));
    std::vector<std::string> notes;
    std::size_t removed = 0;
    // Each image passes three refusals in order: a NUL in its path, a place outside the
    // collections folder, and a folder link on the way. Each refusal adds a note, and the loop
    // goes on with the next image.
    for (const auto& image : command.images) {
        if (refused_nul(notes, "remove", image)) continue;
        auto key = key_inside_collections(worker, image);
        if (!key) {
            refuse_outside(notes, "remove", image);
            continue;
        }
        if (refused_through_link(worker, notes, "remove", image)) continue;
        std::error_code ec;
        auto status = fs::symlink_status(image, ec);
        // Folders are never removed; a folder named here only adds a note.
        if (!ec && fs::is_directory(status)) {
            notes.push_back(fmt::format("{}: {}", file_name_text(image), "is a folder, not an image"));
            continue;
        }
        // An image already gone is not an error: its record still goes, but it does not count as
        // removed.
        bool gone = ec == std::errc::no_such_file_or_directory;
        if (!gone) {
            // fs::remove deletes a link itself, not its target. A false result without an error
            // means nothing was there to delete.
            bool deleted = fs::remove(image, ec);
            if (ec) {
                notes.push_back(fmt::format("{}: {}", file_name_text(image), error_text(ec)));
                continue;
            }
            if (deleted) ++removed;
        }
        // Records go only for images that are gone now; a failed removal keeps its record.
        worker.state.library.erase(*key);
    }
    // Any note fails the whole job with every note as its cause, even when other images were
    // removed.
    if (!notes.empty()) {
        fail(worker, kJob, join_causes(notes));
    } else {
        // Any save failure is reported only after JobFinished is posted, under the same job name.
        SaveErrors saves;
        saves.save_state(worker.paths, worker.state);
        post_worker_event(worker.context,
                          WorkerEvent::JobFinished{.message = fmt::format("Removed {} image(s)", removed),
                                                   .select_folder = std::nullopt,
                                                   .in_view = true});
        saves.report(worker.context, kJob);
    }
    reload_library(worker);
}

void run_move_images(WorkerState& worker, const WorkerCommand::MoveImages& command) {
    constexpr const char* kJob = "Move images";
    const std::string name = stored_collection_name(worker, command.folder);
    post_job_started(worker.context, "Moving images",
                     fmt::format("Moving {} image(s) to \"{}\"", command.images.size(), name));
    auto body = [&]() -> Status {
        // Only a single folder component names a collection; anything else is refused with the
        // same message.
        if (!library::is_single_folder_component(command.folder)) return Error(no_longer_exists(name));
        const fs::path target = worker.paths.collections_dir / path_from_text(command.folder);
        std::error_code ec;
        // A link is not a collection folder: moving through it could leave the library.
        if (!fs::is_directory(fs::symlink_status(target, ec)) || ec || data::is_link(target))
            return Error(no_longer_exists(name));
        // The resolved target is what each image's resolved folder is compared with below.
        const fs::path resolved_target = fs::weakly_canonical(target, ec);
        if (ec) return Error(no_longer_exists(name));

        remove_copy_leftovers(target);

        std::vector<std::string> notes;
        std::size_t moved = 0;
        std::size_t already_there = 0;
        for (const auto& image : command.images) {
            if (refused_nul(notes, "move", image)) continue;
            auto old_key = key_inside_collections(worker, image);
            if (!old_key) {
                refuse_outside(notes, "move", image);
                continue;
            }
            if (refused_through_link(worker, notes, "move", image)) continue;
            // Only image files move; a folder (or a link to one) stays where it is.
            if (auto status = fs::symlink_status(image, ec); !ec && is_folder(image, status)) {
                notes.push_back(fmt::format("{}: {}", file_name_text(image), "is a folder, not an image"));
                continue;
            }
            // Its own destination: left exactly where it is, never copied onto itself.
            if (same_folder(resolved_location(image).parent_path(), resolved_target)) {
                log::info(fmt::format("Move to {} passed over {}: it lies in that collection already", name,
                                      file_name_text(image)));
                ++already_there;
                continue;
            }
            // The destination is chosen in the link-free target folder under collections_dir, not
            // in its resolved form.
            const fs::path destination = library::unique_file_path(target, image);
            if (Status done = move_file(image, destination); !done) {
                notes.push_back(fmt::format("{}: {}", file_name_text(image), done.error().text));
                continue;
            }
            // The record and its ownership follow the file to its key in the new collection.
            if (auto new_key = key_inside_collections(worker, destination)) {
                move_library_key(worker.state, worker.ownership, *old_key, *new_key);
            }
            ++moved;
        }
        // A single note fails the job with every note as its cause; images moved before it stay
        // moved.
        if (!notes.empty()) return Error(join_causes(notes));
        SaveErrors saves;
        saves.save_state(worker.paths, worker.state);
        saves.save_ownership(worker.paths, worker.ownership);
        std::string message = fmt::format("Moved {} image(s) to \"{}\"", moved, name);
        // For example, 3 moved and 2 passed over read "Moved 3 image(s) to \"Trips\"; 2 already
        // there were left as they are".
        if (already_there > 0) message += fmt::format("; {} already there were left as they are", already_there);
        post_worker_event(worker.context, WorkerEvent::JobFinished{.message = std::move(message),
                                                                   .select_folder = std::nullopt,
                                                                   .in_view = true});
        saves.report(worker.context, kJob);
        return success();
    };
    if (Status done = body(); !done) fail(worker, kJob, done.error().text);
    reload_library(worker);
}

void run_import_previous_folder(WorkerState& worker, const WorkerCommand::ImportPreviousFolder& command) {
    constexpr const char* kJob = "Import previous folder";
    // Without a source, the command only forgets the previous library folder.
    if (command.source) {
        // On record before anything is copied: an import cut short is offered to be
        // finished at the next start, one never started is offered afresh.
        if (const std::string started = path_text(*command.source); worker.settings.library_import_started != started) {
            worker.settings.library_import_started = started;
            // A failed settings save is reported, but the import still goes on.
            if (auto saved = data::save_settings(worker.paths.settings_file, worker.settings); !saved)
                fail(worker, "Settings", saved.error().text);
        }
        std::string name;
        // The collection takes the last named component of the source. For example,
        // "/photos/Paintings/" gives "Paintings", because its empty last component is skipped; a
        // root alone gives nothing, so the name falls back to "Imported artwork".
        for (const auto& part : *command.source) {
            if (!part.empty() && part != "." && part != part.root_path()) name = path_text(part);
        }
        if (name.empty()) name = "Imported artwork";
        auto manifest = sync_manifest(worker.paths, worker.context);
        // An import cut short earlier goes on in the collection it made.
        std::optional<std::string> earlier;
        if (manifest)
            if (const auto* made = library::find_collection_named(*manifest, name)) earlier = made->folder;
        // The earlier collection's folder is used if there is one, else a new collection is made;
        // if the sync failed, its error is carried instead.
        auto folder = earlier    ? Result<std::string>(*earlier)
                      : manifest ? library::create_collection(worker.paths, *manifest, name)
                                 : Result<std::string>(manifest.error());
        bool complete = false;
        if (!folder) {
            fail(worker, kJob, folder.error().text);
        } else {
            // `manifest` holds a value here, because both ways of getting a folder needed it.
            const std::string shown = collection_name(*manifest, *folder);
            // A new collection is announced before its import starts; an earlier one is not
            // announced again.
            if (!earlier) finish(worker, fmt::format("Created the collection \"{}\"", shown), *folder);
            if (auto images = library::find_images_below(*command.source); !images) {
                fail(worker, kJob, images.error().text);
            } else {
                // `complete` is true only when import_images reports that no file failed.
                complete = import_images(worker.paths.collections_dir, worker.paths.thumbnails_dir, worker.context,
                                         *folder, shown, *images);
            }
        }
        // The folder stays named until every image is in, so that the next start
        // offers to copy the rest.
        if (!complete) {
            reload_library(worker);
            return;
        }
    }
    // Reached without a source, or after a complete import: the previous folder and its start mark
    // are cleared together.
    worker.settings.library_path.clear();
    worker.settings.library_import_started.clear();
    if (auto saved = data::save_settings(worker.paths.settings_file, worker.settings); !saved) {
        fail(worker, "Settings", saved.error().text);
    } else {
        // The window's copy must not write the old folder back with its next save.
        post_worker_event(worker.context, WorkerEvent::SettingsSaved{worker.settings, true});
    }
    reload_library(worker);
}

}  // namespace easelry::worker
