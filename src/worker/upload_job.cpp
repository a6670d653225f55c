#include "worker/upload_job.h"

#include <algorithm>

#include <fmt/format.h>

#include "common/utf8.h"
#include "data/log.h"
#include "data/time_text.h"
#include "library/fingerprints.h"
#include "library/image_files.h"
#include "library/image_prep.h"
#include "worker/library_keys.h"
#include "worker/thumbnail_refresh.h"

namespace easelry::worker {

namespace fs = std::filesystem;

void record_upload(data::PersistentState& state, data::Ownership& ownership, const std::string& key,
                   const std::string& content_id, const std::string& fingerprint, const std::string& content_hash,
                   const std::string& uploaded_at) {
    ownership.items[content_id] = data::OwnedArtwork{
        .content_id = content_id,
        .source_path = key,
        .source_fingerprint = fingerprint,
        .content_hash = content_hash,
        .uploaded_at = uploaded_at,
        .last_verified = uploaded_at,
    };
    auto [record, created] = state.library.try_emplace(key);
    if (created) record->second.relative_path = key;
    record->second.tv_content_id = content_id;
    record->second.content_hash = content_hash;
}

void record_display(data::PersistentState& state, const std::string& key, const std::string& content_id,
                    const std::string& shown_at, const std::string& today) {
    auto [record, created] = state.library.try_emplace(key);
    if (created) record->second.relative_path = key;
    record->second.display_count += 1;
    record->second.last_displayed = shown_at;
    record->second.cycle = state.cycle;
    state.current_local_file = key;
    state.current_tv_content_id = content_id;
    state.last_rotation = today;
}

Result<std::string> upload_batch(JobEnv& env, const fs::path& image, bool display, const std::string& address,
                                 std::string* uploaded) {
    auto prepared = env.prepare ? env.prepare(image, env.paths.prepared_dir)
                                : library::prepare_image(image, env.paths.prepared_dir);
    if (!prepared) return prepared.error();

    // Read before the upload, so that an artwork on the television always has its record.
    auto fingerprint = library::file_fingerprint(image);
    if (!fingerprint) return fingerprint.error();
    auto content_hash = library::hash_file(image);
    if (!content_hash) return content_hash.error();
    const std::string key = library::library_key_or_path(image, env.paths.collections_dir);

    if (auto session = env.television.ensure_session(address); !session) return session.error();
    auto sent = env.television.upload_image(*prepared);
    if (!sent) return sent.error();
    const std::string uploaded_at = data::rfc3339_local(env.clock.system_now());

    record_upload(env.state, env.ownership, key, sent->content_id, *fingerprint, *content_hash, uploaded_at);
    if (uploaded) *uploaded = sent->content_id;
    if (auto saved = data::save_ownership(env.paths, env.ownership); !saved) return saved.error();
    if (auto saved = data::save_state(env.paths, env.state); !saved) return saved.error();

    if (display) {
        if (auto shown = env.television.select_image_verified(sent->content_id); !shown) return shown.error();
        const std::string today = local_date_text(local_date_time(env.clock.system_now()));
        record_display(env.state, key, sent->content_id, uploaded_at, today);
        if (auto saved = data::save_state(env.paths, env.state); !saved) return saved.error();
    }
    log::info(fmt::format("Uploaded {} as {} using {}", path_text(image), sent->content_id, sent->transport));
    return sent->content_id;
}

void upload_images(JobEnv& env, const WorkerCommand::UploadImages& command) {
    if (env.cancel) env.cancel->store(false);
    const std::uint64_t total = command.images.size();
    std::uint64_t done = 0;
    bool failed = false;
    std::optional<std::string> last_displayed;
    for (std::uint64_t k = 0; k < total; ++k) {
        if (env.cancel && env.cancel->load()) break;
        const fs::path& image = command.images[k];
        const std::string name = path_text(image);
        post_worker_event(env.events, WorkerEvent::UploadProgress{name, k, total});
        const bool display = command.show_first && k + 1 == total;
        auto content_id = upload_batch(env, image, display, command.address);
        if (!content_id) {
            env.television.close_session();
            post_job_failed(env.events, "Batch upload", fmt::format("{}: {}", name, content_id.error().text), true);
            failed = true;
            break;
        }
        if (display) last_displayed = *content_id;
        done = k + 1;
    }
    if (!failed) post_worker_event(env.events, WorkerEvent::UploadFinished{last_displayed, done, total});
    if (done > 0 && env.reload_library) env.reload_library();
    if (!failed && done == total && command.refresh_after) {
        if (auto refreshed = refresh_tv_thumbnails(env, command.address); !refreshed) {
            env.television.close_session();
            post_job_failed(env.events, "TV artwork refresh", refreshed.error().text, true);
        }
    }
}

}  // namespace easelry::worker
