/*
 * Copies image files the user picked into one collection folder and reports the outcome.
 * copy_images_into checks the target folder and hashes what it already holds. It then copies each
 * new supported image through a temporary name and sorts every other file into failed, ignored,
 * already present, or twin of an earlier file in the same import. import_images wraps this in job
 * events, reads the copies as a scan would, logs each passed-over file, and builds the finishing
 * message, notes and failure summary from the counts.
 */
#include "worker/import_job.h"

#include <algorithm>
#include <set>
#include <system_error>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "common/utf8.h"
#include "data/log.h"
#include "data/platform/file_io.h"
#include "library/collections/collection_folders.h"
#include "library/fingerprints.h"
#include "library/image_files.h"
#include "library/library_scan.h"
#include "worker/file_moves.h"

namespace easelry::worker {

namespace fs = std::filesystem;

namespace {

// Used both when the listing cannot be opened and when it breaks off midway, so both cases read
// alike.
Error reading_error(const fs::path& target, const std::error_code& ec) {
    return Error(fmt::format("Reading {}: {}", path_text(target), os_error(ec).text));
}

// Hashes of the supported images directly in `target`; unreadable entries are passed over.
Result<std::set<std::string>> known_content(const fs::path& target) {
    std::set<std::string> hashes;
    std::error_code ec;
    fs::directory_iterator it(target, ec);
    if (ec) return reading_error(target, ec);
    // An iteration error ends the loop through increment's error code and is reported after it. A
    // status error on one entry only skips that entry.
    for (fs::directory_iterator end; it != end; it.increment(ec)) {
        std::error_code entry_ec;
        if (!it->is_regular_file(entry_ec) || entry_ec) continue;
        if (!library::is_supported_image(it->path())) continue;
        auto hash = library::hash_file(it->path());
        // A file that cannot be hashed is left out, so it never causes the same picture to be
        // skipped as already present.
        if (hash) hashes.insert(std::move(hash.value()));
    }
    if (ec) return reading_error(target, ec);
    return hashes;
}

}  // namespace

Result<ImportCounts> copy_images_into(const fs::path& collections_dir, std::string_view folder, std::string_view name,
                                      const std::vector<fs::path>& files, const ImportProgressFn& on_progress) {
    // The same NotFound error covers a name that is not a single component, a link and a folder
    // that is gone.
    const Error gone(fmt::format("Collection \"{}\" no longer exists", name), ErrorKind::NotFound);
    // The folder name comes from a command: it may only name an entry directly inside
    // the collections folder, and never a link that leads elsewhere.
    if (!library::is_single_folder_component(folder)) return gone;
    const fs::path target = collections_dir / path_from_text(folder);
    std::error_code ec;
    // symlink_status does not follow links, so a link fails here even when it leads to a
    // directory.
    if (fs::is_symlink(fs::symlink_status(target, ec)) || !fs::is_directory(target, ec)) return gone;

    // What a copy cut short by a crash left behind is the program's own, never the user's.
    remove_copy_leftovers(target);
    // A folder that cannot be listed fails the whole import before any file is copied.
    auto known = known_content(target);
    if (!known) return known.error();
    // What this import copied: a later file with the same content is its twin.
    std::set<std::string> copied;

    ImportCounts counts;
    const std::uint64_t total = files.size();
    // The index k counts every file, including ones passed over, so progress reports the position
    // in the full list.
    for (std::uint64_t k = 0; k < total; ++k) {
        const fs::path& source = files[k];
        const std::string file = path_text(source.filename());
        if (path_has_nul(source)) {
            // The system would open only the part before the NUL: another file than named.
            counts.failures.push_back(fmt::format("{}: the path holds a NUL character", file));
            continue;
        }
        // Unsupported files are counted as ignored, not as failures, so they do not make the job
        // fail.
        if (!library::is_supported_image(source)) {
            ++counts.ignored;
            counts.ignored_names.push_back(file);
            continue;
        }
        auto hash = library::hash_file(source);
        if (!hash) {
            counts.failures.push_back(fmt::format("{}: {}", file, hash.error().text));
            continue;
        }
        // Content already in the folder is counted as skipped before any twin check. Two identical
        // new files give one copy and one twin; two identical files already present give two
        // skips.
        if (known->count(hash.value())) {
            ++counts.skipped;
            counts.skipped_names.push_back(file);
            continue;
        }
        // Only hashes of files copied in this loop count here, so a twin needs an earlier
        // successful copy.
        if (copied.count(hash.value())) {
            ++counts.twins;
            counts.twin_names.push_back(file);
            continue;
        }
        // Only a file that is copied is named as being copied.
        if (on_progress) on_progress(file, k, total);
        const fs::path destination = library::unique_file_path(target, source);
        // A fresh temporary name per file keeps a failed copy from clashing with the next one.
        const fs::path part = temporary_copy_path(target);
        // A copy cut short (a full disk) leaves no part of itself behind.
        if (Status copy = data::copy_to_new_file(source, part); !copy) {
            counts.failures.push_back(fmt::format("{}: {}", file, copy.error().text));
            continue;
        }
        std::error_code rename_ec;
        // The rename stays within the target folder, so a half-written image never appears under
        // its final name.
        fs::rename(part, destination, rename_ec);
        if (rename_ec) {
            // The temporary copy is removed now rather than left for the next import's leftover
            // sweep.
            std::error_code ignored;
            fs::remove(part, ignored);
            counts.failures.push_back(fmt::format("{}: {}", file, os_error(rename_ec).text));
            continue;
        }
        // The hash is recorded only after the rename succeeds, so a failed copy never turns a
        // later identical file into a twin.
        copied.insert(std::move(hash.value()));
        ++counts.copied;
        // These final paths are what import_images reads after the loop; unreadable is filled
        // there, not here.
        counts.copies.push_back(destination);
    }
    return counts;
}

std::string import_result_message(const ImportCounts& counts, std::string_view name) {
    // With 5 copied, 1 unreadable and 2 skipped into "Beach", this reads: Imported 5 image(s) into
    // "Beach". 1 of them cannot be read, see Activity. Skipped 2 image(s) already in the
    // collection.
    std::string message = fmt::format("Imported {} image(s) into \"{}\"", counts.copied, name);
    if (!counts.unreadable.empty())
        message += fmt::format(". {} of them cannot be read, see Activity", counts.unreadable.size());
    if (counts.skipped != 0) message += fmt::format(". Skipped {} image(s) already in the collection", counts.skipped);
    if (counts.twins != 0) message += fmt::format(". Skipped {} twin(s) of images in this import", counts.twins);
    if (counts.ignored != 0) message += fmt::format(". Ignored {} unsupported file(s)", counts.ignored);
    if (!counts.failures.empty()) {
        message += fmt::format(". {} file(s) could not be copied, see Activity", counts.failures.size());
    }
    return message;
}

namespace {

// The first `limit` names joined by `separator`, then how many more there are.
std::string first_of(const std::vector<std::string>& names, std::size_t limit, std::string_view separator) {
    // With 23 names and a limit of 20, the first 20 are joined and ", and 3 more" is appended.
    // With 20 or fewer names nothing is added, and with none the text is empty.
    const std::size_t shown = std::min(names.size(), limit);
    // The cast is needed because iterator arithmetic takes a signed difference.
    std::string text =
        fmt::format("{}", fmt::join(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(shown), separator));
    if (names.size() > shown) text += fmt::format("{}and {} more", separator, names.size() - shown);
    return text;
}

}  // namespace

std::vector<std::string> import_notes(const ImportCounts& counts, std::string_view name) {
    constexpr std::size_t kNamesPerLine = 20;
    auto listed = [](const std::vector<std::string>& names) { return first_of(names, kNamesPerLine, ", "); };
    std::vector<std::string> notes;
    // Each failure gets its own note, while skipped, twin and ignored files are grouped into one
    // note each of at most 20 names.
    for (const auto& failure : counts.failures) notes.push_back(fmt::format("Not copied: {}", failure));
    if (!counts.skipped_names.empty())
        notes.push_back(fmt::format("Already in \"{}\": {}", name, listed(counts.skipped_names)));
    if (!counts.twin_names.empty())
        notes.push_back(fmt::format("Twins of images in this import: {}", listed(counts.twin_names)));
    if (!counts.ignored_names.empty())
        notes.push_back(fmt::format("Not a supported image: {}", listed(counts.ignored_names)));
    return notes;
}

std::string import_failure(const ImportCounts& counts) {
    constexpr std::size_t kShown = 3;
    // Failures come first, then unreadable copies. With two of each the result is "f1; f2; u1; and
    // 1 more", and with none it is an empty string.
    std::vector<std::string> causes = counts.failures;
    causes.insert(causes.end(), counts.unreadable.begin(), counts.unreadable.end());
    return first_of(causes, kShown, "; ");
}

bool import_images(const fs::path& collections_dir, const fs::path& thumbnails_dir, const WorkerContext& events,
                   std::string_view folder, std::string_view name, const std::vector<fs::path>& files) {
    post_job_started(events, "Importing images", fmt::format("Copying {} image(s) into \"{}\"", files.size(), name));
    // A progress event is posted from inside the copy loop just before each actual copy, with the
    // file's index among all the files given.
    auto counts = copy_images_into(collections_dir, folder, name, files,
                                   [&](const std::string& file, std::uint64_t index, std::uint64_t total) {
                                       post_worker_event(events, WorkerEvent::ImportProgress{file, index, total});
                                   });
    if (!counts) {
        // Only a missing, linked or unlistable folder reaches this branch; problems with single
        // files are carried in the counts instead.
        post_job_failed(events, "Import images", counts.error().text, false);
        return false;
    }
    // The copies are read as the scan reads them, so the outcome counts what cannot be
    // read. The reload after every import names each such file once, in Activity and
    // the log, as it does any file a scan first finds unreadable.
    const auto causes = library::read_new_images(counts->copies, thumbnails_dir);
    // causes lines up with counts->copies by index, and an engaged entry says why that copy could
    // not be read.
    for (std::size_t i = 0; i < causes.size(); ++i) {
        if (!causes[i]) continue;
        const std::string file = library::library_key_or_path(counts->copies[i], collections_dir);
        counts->unreadable.push_back(fmt::format("{}: {}", file, *causes[i]));
    }
    // Failures are logged as errors and passed-over files as info, one line per file.
    for (const auto& line : counts->failures) log::error(fmt::format("Import into {} failed for {}", name, line));
    auto passed_over = [&](const std::vector<std::string>& files, std::string_view cause) {
        for (const auto& file : files) log::info(fmt::format("Import into {} passed over {}: {}", name, file, cause));
    };
    passed_over(counts->skipped_names, "its picture is in the collection already");
    passed_over(counts->twin_names, "a twin of an image of this import");
    passed_over(counts->ignored_names, "not a supported image");
    post_worker_event(events, WorkerEvent::JobFinished{.message = import_result_message(*counts, name),
                                                       .select_folder = std::nullopt,
                                                       .notes = import_notes(*counts, name),
                                                       .in_view = true,
                                                       .failure = import_failure(*counts)});
    // False only when some file could not be copied. Unreadable copies and passed-over files do
    // not make it false.
    return counts->failures.empty();
}

}  // namespace easelry::worker
