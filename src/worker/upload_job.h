#pragma once

#include <filesystem>
#include <string>

#include "common/result.h"
#include "data/ownership.h"
#include "data/state.h"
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

// Names the uploads the ownership record holds as pending for the television of the
// session in the slot: an artwork is the upload's when the content list holds exactly
// one id that was not there before it was sent and that no record names; otherwise
// the television did not keep it (or cannot tell which), and the pending record goes
// (logged). Nothing is decided, and the records stay, when the content list cannot be
// read. True when an upload was named.
bool settle_pending_uploads(JobEnv& env);

// The UploadImages command: every image in order until the end, a television failure
// or a cancel. An image whose file cannot be read or decoded is skipped and named.
void upload_images(JobEnv& env, const WorkerCommand::UploadImages& command);

}  // namespace easelry::worker
