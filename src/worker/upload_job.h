#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "data/ownership.h"
#include "data/state.h"
#include "library/signatures.h"
#include "tv/art/art_artwork_requests.h"
#include "worker/job_env.h"
#include "worker/worker_command.h"

// Putting local images on the television: one image at a time, each recorded in the
// ownership file and the library state as soon as it is there.
namespace easelry::worker {

// Stores the new artwork among the uploads to the television `tv_id` (replacing one
// with the same content id there) and points the image's library record, created
// when missing, at it on that television.
void record_upload(data::PersistentState& state, data::Ownership& ownership, const std::string& tv_id,
                   const std::string& key, const std::string& content_id, const std::string& fingerprint,
                   const std::string& content_hash, const std::string& uploaded_at);

// Counts a display of the image in the current rotation cycle and makes it today's
// rotation. `today` is the local date as "%Y-%m-%d".
void record_display(data::PersistentState& state, const std::string& key, const std::string& content_id,
                    const std::string& shown_at, const std::string& today);

// One image: prepare, hash, upload, record and save, then with `display` select it
// and verify that it shows. Returns the content id. `uploaded`, when given, learns
// the content id as soon as the artwork is recorded, also when a later step fails.
// `unreadable`, when given, learns whether a failure was the file's own (it cannot be
// read or decoded, the television was never asked): the image is then skipped and
// named, and the session stays. The error's text leaves the file to the caller.
Result<std::string> upload_batch(JobEnv& env, const std::filesystem::path& image, bool display,
                                 const std::string& address, std::string* uploaded = nullptr,
                                 bool* unreadable = nullptr);

// The file name of `image` as messages show it: a name of more than 64 bytes keeps
// its start and its end around an ellipsis.
std::string shown_file_name(const std::filesystem::path& image);
// `image` as the collections show it: its collection's folder, then that file name
// ("Art 2024/notes.png"); the file name alone outside `collections_dir`.
std::string shown_image_name(const std::filesystem::path& image, const std::filesystem::path& collections_dir);

// The television-sized JPEG of `image` (env.prepare, else the library's prepare_image
// into the prepared folder).
Result<std::filesystem::path> prepare_for_tv(const JobEnv& env, const std::filesystem::path& image);

// The signature of the preparation of the source `key` (a library key) whose content
// is still `content_hash`: the picture the program sent; none when the source moved,
// changed or cannot be prepared.
std::optional<library::ImageSignature> upload_signature(const JobEnv& env, const std::string& key,
                                                        const std::string& content_hash);

// A file of a job's that upload_batch found `unreadable`, skipped: logged as
// "{job} skipped {name}: {cause}" and named to the window (UploadSkipped). Returns
// "{name}: {cause}" for the job's outcome.
std::string skip_unreadable_file(JobEnv& env, std::string_view job, const std::string& name, const Error& cause);

// The UploadImages command: every image in order until the end, a television failure
// or a cancel. An image whose file cannot be read or decoded is skipped and named.
void run_upload_images(JobEnv& env, const WorkerCommand::UploadImages& command);

}  // namespace easelry::worker
