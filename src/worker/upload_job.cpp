#include "worker/upload_job.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "common/utf8.h"
#include "data/log.h"
#include "data/time_text.h"
#include "library/fingerprints.h"
#include "library/image_codec.h"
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

namespace {

// What an upload needs before the television is involved: the prepared JPEG, and the
// source's fingerprint and content hash, read right after preparing it so that an
// artwork on the television always has its record.
struct PreparedUpload {
    fs::path jpeg;
    std::string fingerprint;
    std::string content_hash;
};

// Reads only the paths and the preparation of `env`, so that it may run on a helper thread.
Result<PreparedUpload> prepare_upload(const JobEnv& env, const fs::path& image) {
    auto prepared = env.prepare ? env.prepare(image, env.paths.prepared_dir)
                                : library::prepare_image(image, env.paths.prepared_dir);
    if (!prepared) return prepared.error();
    auto fingerprint = library::file_fingerprint(image);
    if (!fingerprint) return fingerprint.error();
    auto content_hash = library::hash_file(image);
    if (!content_hash) return content_hash.error();
    return PreparedUpload{std::move(*prepared), std::move(*fingerprint), std::move(*content_hash)};
}

Result<std::string> upload_prepared(JobEnv& env, const fs::path& image, const PreparedUpload& prepared, bool display,
                                    const std::string& address, std::string* uploaded) {
    const std::string key = library::library_key_or_path(image, env.paths.collections_dir);
    if (auto session = env.television.ensure_session(address); !session) return session.error();
    auto sent = env.television.upload_image(prepared.jpeg);
    if (!sent) return sent.error();
    const std::string uploaded_at = data::rfc3339_local(env.clock.system_now());

    record_upload(env.state, env.ownership, key, sent->content_id, prepared.fingerprint, prepared.content_hash,
                  uploaded_at);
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

// Prepares the next image of a batch on one helper thread while the current one is
// uploaded. Only the preparation runs there; a result nobody takes is just a cache file.
class PrepareAhead {
public:
    explicit PrepareAhead(const JobEnv& env) : env_(env) {}
    PrepareAhead(const PrepareAhead&) = delete;
    PrepareAhead& operator=(const PrepareAhead&) = delete;
    ~PrepareAhead() { wait(); }

    void start(const fs::path& image) {
        wait();
        result_.reset();
        failure_ = nullptr;
        try {
            helper_ = std::thread([this, image] {
                run(image);
                library::end_image_work_on_this_thread();
            });
        } catch (const std::system_error&) {
            run(image);  // no thread to be had: prepare it here, as without a helper
        }
    }

    // The preparation started last; what it threw is thrown here, on the caller's thread.
    Result<PreparedUpload> take() {
        wait();
        if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
        if (!result_) return Error("no image was being prepared");
        Result<PreparedUpload> taken = std::move(*result_);
        result_.reset();
        return taken;
    }

    void wait() {
        if (helper_.joinable()) helper_.join();
    }

private:
    void run(const fs::path& image) {
        try {
            result_.emplace(prepare_upload(env_, image));
        } catch (...) { failure_ = std::current_exception(); }
    }

    const JobEnv& env_;
    std::thread helper_;
    std::optional<Result<PreparedUpload>> result_;
    std::exception_ptr failure_;
};

}  // namespace

Result<std::string> upload_batch(JobEnv& env, const fs::path& image, bool display, const std::string& address,
                                 std::string* uploaded) {
    auto prepared = prepare_upload(env, image);
    if (!prepared) return prepared.error();
    return upload_prepared(env, image, *prepared, display, address, uploaded);
}

void upload_images(JobEnv& env, const WorkerCommand::UploadImages& command) {
    if (env.cancel) env.cancel->store(false);
    auto cancelled = [&] { return env.cancel && env.cancel->load(); };
    const std::uint64_t total = command.images.size();
    std::uint64_t done = 0;
    bool failed = false;
    std::optional<std::string> last_displayed;
    PrepareAhead ahead(env);
    for (std::uint64_t k = 0; k < total; ++k) {
        if (cancelled()) break;
        const fs::path& image = command.images[k];
        const std::string name = path_text(image);
        post_worker_event(env.events, WorkerEvent::UploadProgress{name, k, total});
        auto prepared = k == 0 ? prepare_upload(env, image) : ahead.take();
        if (prepared && k + 1 < total && !cancelled()) ahead.start(command.images[k + 1]);
        const bool display = command.show_first && k + 1 == total;
        auto content_id = prepared ? upload_prepared(env, image, *prepared, display, command.address, nullptr)
                                   : Result<std::string>(prepared.error());
        if (!content_id) {
            ahead.wait();
            env.television.close_session();
            post_job_failed(env.events, "Batch upload", fmt::format("{}: {}", name, content_id.error().text), true);
            failed = true;
            break;
        }
        if (display) last_displayed = *content_id;
        done = k + 1;
    }
    // An image prepared ahead of a cancel stays in the cache only.
    ahead.wait();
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
