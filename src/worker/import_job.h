#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "worker/job_env.h"
#include "worker/worker_context.h"

// Copies image files into one collection folder without ever overwriting a file
// there, and without copying a picture whose content the folder already holds.
namespace easelry::worker {

struct ImportCounts {
    std::uint64_t copied = 0;
    std::uint64_t skipped = 0;          // content already in the collection before the import
    std::uint64_t twins = 0;            // content of a file this import copied already
    std::uint64_t ignored = 0;          // not a supported image
    std::vector<std::string> failures;  // "{name}: {error}", one per file
    std::vector<std::string> skipped_names;
    std::vector<std::string> twin_names;
    std::vector<std::string> ignored_names;
    std::vector<std::filesystem::path> copies;  // where each copied file lies now
    // "{collection}/{name}: {cause}" of each copy that cannot be read, named as the
    // scan lists it; copied all the same, since the user chose it.
    std::vector<std::string> unreadable;
};

// The activity lines that name the files an import did not copy or cannot read: one
// per failure and per copy that cannot be read, and one each listing the skipped, the
// twin and the ignored files (at most 20 names, then the count of the rest). `name` is
// the collection's name as the user gave it.
std::vector<std::string> import_notes(const ImportCounts& counts, std::string_view name);

// The files that could not be copied, then the copies that cannot be read, as one cause
// line: the first three, then the count of the rest. Empty when every file was copied
// and can be read, or was passed over.
std::string import_failure(const ImportCounts& counts);

// Called before a source file is copied, once it is known to be copied: (file name,
// its index in the list, the list's length).
using ImportProgressFn = std::function<void(const std::string& name, std::uint64_t index, std::uint64_t total)>;

// The copying itself into the collection `folder` named `name`: each new file is copied
// under a temporary name (temporary_copy_path) and renamed into place. Fails only when
// the collection folder is gone or cannot be listed.
Result<ImportCounts> copy_images_into(const std::filesystem::path& collections_dir, std::string_view folder,
                                      std::string_view name, const std::vector<std::filesystem::path>& files,
                                      const ImportProgressFn& on_progress);

// "Imported {} image(s) into \"{}\"" and the sentences for copies that cannot be read,
// skipped, twin, ignored and failed files that are not zero.
std::string import_result_message(const ImportCounts& counts, std::string_view name);

// The ImportFiles job: JobStarted, an ImportProgress per file copied, then JobFinished with
// the result sentence and the notes, kept in view on its page, with the failures and
// the copies that cannot be read as its cause; or JobFailed "Import images". The copies
// are read as a scan reads them (read_new_images, their thumbnails made into
// `thumbnails_dir`). Every file not copied is logged with its cause; one not readable
// is logged and named in Activity by the reload that follows the import.
// Every text names the collection by `name`. True when no file failed: every image was
// copied, was there already or was a twin of another in this import.
bool import_images(const std::filesystem::path& collections_dir, const std::filesystem::path& thumbnails_dir,
                   const WorkerContext& events, std::string_view folder, std::string_view name,
                   const std::vector<std::filesystem::path>& files);

}  // namespace easelry::worker
