#include "worker/upload_job.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "common/utf8.h"
#include "data/log.h"
#include "data/time_text.h"
#include "library/fingerprints.h"
#include "library/image_codec.h"
#include "library/image_files.h"
#include "library/image_prep.h"
#include "library/signatures.h"
#include "worker/library_keys.h"
#include "worker/save_errors.h"
#include "worker/thumbnail_refresh.h"
#include "worker/tv_identity.h"

namespace easelry::worker {

namespace fs = std::filesystem;

void record_upload(data::PersistentState& state, data::Ownership& ownership, const std::string& tv_id,
                   const std::string& key, const std::string& content_id, const std::string& fingerprint,
                   const std::string& content_hash, const std::string& uploaded_at) {
    data::owned_on(ownership, tv_id)[content_id] = data::OwnedArtwork{
        .content_id = content_id,
        .source_path = key,
        .source_fingerprint = fingerprint,
        .content_hash = content_hash,
        .uploaded_at = uploaded_at,
        .last_verified = uploaded_at,
    };
    auto [record, created] = state.library.try_emplace(key);
    if (created) record->second.relative_path = key;
    record->second.tv_content_ids[tv_id] = content_id;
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

// A preparation that failed on the file itself, not on the television or the cache.
bool is_unreadable_file(const Error& prepare_error) { return prepare_error.kind == ErrorKind::InvalidData; }

// Reads only the paths and the preparation of `env`, so that it may run on a helper thread.
Result<PreparedUpload> prepare_upload(const JobEnv& env, const fs::path& image) {
    auto prepared = prepare_for_tv(env, image);
    if (!prepared) return prepared.error();
    auto fingerprint = library::file_fingerprint(image);
    if (!fingerprint)
        return Error(fingerprint.error().with_context("Reading source metadata").text, ErrorKind::InvalidData);
    auto content_hash = library::hash_file(image);
    if (!content_hash)
        return Error(content_hash.error().with_context("Reading the image").text, ErrorKind::InvalidData);
    return PreparedUpload{std::move(*prepared), std::move(*fingerprint), std::move(*content_hash)};
}

Error saving_failed(const fs::path& file, const Error& error) {
    return Error(error.with_context(fmt::format("Saving {}", path_text(file))).text, ErrorKind::Os, error.os_code);
}

void forget_unsent_upload(JobEnv& env, const data::PendingUpload& pending) {
    if (std::erase(env.ownership.pending, pending) == 0) return;
    log::info(fmt::format("The upload of {} stopped before the image was sent: no pending record of it is kept",
                          pending.source_path));
    SaveErrors saves;
    saves.save_ownership(env.paths, env.ownership);
    saves.log_only();
}

Result<std::string> upload_prepared(JobEnv& env, const fs::path& image, const PreparedUpload& prepared, bool display,
                                    const std::string& address, std::string* uploaded, bool* local_failure) {
    const std::string key = library::library_key_or_path(image, env.paths.collections_dir);
    if (auto session = env.television.ensure_session(address); !session) return session.error();
    // On record before the television may add it: a kill before the record below is
    // named at the next connection instead of leaving an artwork nobody knows.
    data::PendingUpload pending{.tv_id = env.television.identity(),
                                .source_path = key,
                                .source_fingerprint = prepared.fingerprint,
                                .content_hash = prepared.content_hash,
                                .started_at = data::rfc3339_local(env.clock.system_now()),
                                .image_date = {},
                                .inventory = std::nullopt};
    auto before_send = [&](const std::vector<std::string>* inventory, const std::string& image_date) -> Status {
        if (inventory) pending.inventory = *inventory;
        pending.image_date = image_date;
        env.ownership.pending.push_back(pending);
        if (auto saved = data::save_ownership(env.paths, env.ownership); !saved) {
            env.ownership.pending.pop_back();
            if (local_failure) *local_failure = true;
            return saving_failed(env.paths.ownership_file, saved.error());
        }
        return success();
    };
    bool transfer_began = false;
    const std::string name = shown_image_name(image, env.paths.collections_dir);
    auto sent =
        env.television.upload_image(prepared.jpeg,
                                    {.before_send = before_send,
                                     .transfer_begins = [&] { transfer_began = true; },
                                     .awaiting_confirmation =
                                         [&] { post_worker_event(env.events, WorkerEvent::UploadConfirming{name}); },
                                     .is_this_upload = recovered_upload_test(env, prepared.jpeg)});
    if (!sent) {
        // Refused, or stopped before the transfer socket connected: the set holds
        // nothing of the image, and a record left pending could only name another's.
        if (!transfer_began) forget_unsent_upload(env, pending);
        // Otherwise the pending record stays for the next connection to settle.
        return sent.error();
    }
    std::erase(env.ownership.pending, pending);
    const std::string uploaded_at = data::rfc3339_local(env.clock.system_now());

    record_upload(env.state, env.ownership, env.television.identity(), key, sent->content_id, prepared.fingerprint,
                  prepared.content_hash, uploaded_at);
    if (uploaded) *uploaded = sent->content_id;
    auto local = [&](Error error) {
        if (local_failure) *local_failure = true;
        return error;
    };
    if (auto saved = data::save_ownership(env.paths, env.ownership); !saved)
        return local(saving_failed(env.paths.ownership_file, saved.error()));
    if (auto saved = data::save_state(env.paths, env.state); !saved)
        return local(saving_failed(env.paths.state_file, saved.error()));

    if (display) {
        if (auto shown = env.television.select_image_verified(sent->content_id); !shown) return shown.error();
        const std::string today = local_date_text(local_date_time(env.clock.system_now()));
        record_display(env.state, key, sent->content_id, uploaded_at, today);
        if (auto saved = data::save_state(env.paths, env.state); !saved)
            return local(saving_failed(env.paths.state_file, saved.error()));
    }
    log::info(fmt::format("Uploaded {} as {} using {}", path_text(image), sent->content_id, sent->transport));
    return sent->content_id;
}

// Prepares the next images of a batch on helper threads, in order and at most
// `window` beyond the one being uploaded, while the current one is uploaded. Only
// the preparation runs there; a result nobody takes is just a cache file.
class PrepareAhead {
public:
    PrepareAhead(const JobEnv& env, const std::vector<fs::path>& images)
        : env_(env), images_(images), slots_(images.size()) {
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        // A preparation's decode and encode run on one core each, so one helper per
        // core keeps them all busy (the upload mostly waits on the television); at
        // most eight, so that memory stays bounded.
        window_ = std::clamp<std::size_t>(cores, 1, 8);
        // Those preparations fill the cores already: a pool of the image library's own
        // for each would crowd them (about a third more processor time per image).
        if (std::min(window_, images.size()) > 1) one_thread_each_.emplace();
        for (std::size_t t = 0; t < std::min(window_, images.size()); ++t) {
            try {
                helpers_.emplace_back([this] {
                    help();
                    library::end_image_work_on_this_thread();
                });
            } catch (const std::system_error&) {
                break;  // fewer helpers; take() prepares what none started
            }
        }
    }
    PrepareAhead(const PrepareAhead&) = delete;
    PrepareAhead& operator=(const PrepareAhead&) = delete;
    ~PrepareAhead() { stop(); }

    // The preparation of image `k` (asked in order), once it is done; what it threw is
    // thrown here, on the caller's thread.
    Result<PreparedUpload> take(std::size_t k) {
        std::unique_lock lock(mutex_);
        current_ = k;
        changed_.notify_all();
        if (next_ <= k) {
            next_ = k + 1;  // no helper got to it: prepare it here
            lock.unlock();
            prepare(k);
            lock.lock();
        }
        changed_.wait(lock, [&] { return slots_[k].done; });
        Slot& slot = slots_[k];
        if (slot.failure) std::rethrow_exception(std::exchange(slot.failure, nullptr));
        return std::move(*slot.result);
    }

    // No preparation starts any more; waits for those running.
    void stop() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        for (auto& helper : helpers_)
            if (helper.joinable()) helper.join();
        one_thread_each_.reset();
    }

private:
    struct Slot {
        bool done = false;
        std::optional<Result<PreparedUpload>> result;
        std::exception_ptr failure;
    };

    // One image's file is never prepared twice at once (a batch may list it twice):
    // both would write the same cache file.
    bool busy_with(const fs::path& image) const {
        for (const auto& path : running_)
            if (path == image) return true;
        return false;
    }

    void help() {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [&] {
                return stopping_ || next_ >= images_.size() ||
                       (next_ <= current_ + window_ && !busy_with(images_[next_]));
            });
            if (stopping_ || next_ >= images_.size() || (env_.cancel && env_.cancel->load())) return;
            const std::size_t k = next_++;
            lock.unlock();
            prepare(k);
            lock.lock();
        }
    }

    void prepare(std::size_t k) {
        {
            std::lock_guard lock(mutex_);
            running_.push_back(images_[k]);
        }
        std::optional<Result<PreparedUpload>> result;
        std::exception_ptr failure;
        try {
            result.emplace(prepare_upload(env_, images_[k]));
        } catch (...) { failure = std::current_exception(); }
        {
            std::lock_guard lock(mutex_);
            running_.erase(std::find(running_.begin(), running_.end(), images_[k]));
            slots_[k].result = std::move(result);
            slots_[k].failure = failure;
            slots_[k].done = true;
        }
        changed_.notify_all();
    }

    const JobEnv& env_;
    const std::vector<fs::path>& images_;
    std::size_t window_ = 1;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Slot> slots_;
    std::vector<fs::path> running_;
    std::size_t next_ = 0;     // the next image no one has started
    std::size_t current_ = 0;  // the image being uploaded
    bool stopping_ = false;
    std::optional<library::OnePipelineThreadEach> one_thread_each_;
    std::vector<std::thread> helpers_;
};

}  // namespace

Result<std::string> upload_batch(JobEnv& env, const fs::path& image, bool display, const std::string& address,
                                 std::string* uploaded, bool* unreadable) {
    auto prepared = prepare_upload(env, image);
    if (unreadable) *unreadable = !prepared && is_unreadable_file(prepared.error());
    if (!prepared) return prepared.error();
    return upload_prepared(env, image, *prepared, display, address, uploaded, nullptr);
}

std::string skip_unreadable_file(JobEnv& env, std::string_view job, const std::string& name, const Error& cause) {
    log::error(fmt::format("{} skipped {}: {}", job, name, cause.text));
    post_worker_event(env.events, WorkerEvent::UploadSkipped{name, cause.text});
    return fmt::format("{}: {}", name, cause.text);
}

std::string shown_file_name(const fs::path& image) {
    std::string name = path_text(image.filename());
    constexpr std::size_t kLimit = 64, kHead = 36, kTail = 24;
    if (name.size() <= kLimit) return name;
    // A very long name keeps its start and its end (with the extension), so the cause
    // that follows it in a message still shows.
    auto continues = [&](std::size_t at) { return (static_cast<unsigned char>(name[at]) & 0xC0) == 0x80; };
    std::size_t head = kHead;
    while (head > 0 && continues(head)) --head;
    std::size_t tail = name.size() - kTail;
    while (tail < name.size() && continues(tail)) ++tail;
    return name.substr(0, head) + "\u2026" + name.substr(tail);
}

std::string shown_image_name(const fs::path& image, const fs::path& collections_dir) {
    std::string name = shown_file_name(image);
    const auto key = library::library_key(image, collections_dir);
    if (!key) return name;
    const auto slash = key->rfind('/');
    return slash == std::string::npos ? name : key->substr(0, slash + 1) + name;
}

Result<fs::path> prepare_for_tv(const JobEnv& env, const fs::path& image) {
    return env.prepare ? env.prepare(image, env.paths.prepared_dir)
                       : library::prepare_image(image, env.paths.prepared_dir);
}

namespace {

// The source named by `key` below the collections folder, when its content is still
// the one uploaded.
std::optional<fs::path> unchanged_source(const data::DataPaths& paths, const std::string& key,
                                         const std::string& content_hash) {
    if (key.empty() || content_hash.empty()) return std::nullopt;
    const fs::path relative = path_from_text(key);
    if (relative.is_absolute()) return std::nullopt;
    for (const auto& part : relative)
        if (part == "..") return std::nullopt;
    const fs::path source = paths.collections_dir / relative;
    auto hash = library::hash_file(source);
    if (!hash || *hash != content_hash) return std::nullopt;
    return source;
}

}  // namespace

std::optional<library::ImageSignature> upload_signature(const JobEnv& env, const std::string& key,
                                                        const std::string& content_hash) {
    auto source = unchanged_source(env.paths, key, content_hash);
    if (!source) return std::nullopt;
    auto prepared = prepare_for_tv(env, *source);
    if (!prepared) return std::nullopt;
    auto signature = library::image_signature(*prepared);
    if (!signature) return std::nullopt;
    return std::move(*signature);
}

void run_upload_images(JobEnv& env, const WorkerCommand::UploadImages& command) {
    if (env.cancel) env.cancel->store(false);
    auto cancelled = [&] { return env.cancel && env.cancel->load(); };
    const std::uint64_t total = command.images.size();
    std::uint64_t uploaded = 0;
    std::vector<std::string> skipped;
    bool failed = false;
    bool stopped = false;
    std::optional<std::string> last_displayed;
    PrepareAhead ahead(env, command.images);
    for (std::uint64_t k = 0; k < total; ++k) {
        if (cancelled()) {
            stopped = true;
            break;
        }
        const fs::path& image = command.images[k];
        const std::string name = shown_image_name(image, env.paths.collections_dir);
        post_worker_event(env.events, WorkerEvent::UploadProgress{path_text(image), k, total});
        auto prepared = ahead.take(k);
        if (!prepared && is_unreadable_file(prepared.error())) {
            // The file's fault, not the television's: the session stays and the batch goes on.
            log::error(fmt::format("Skipped {}: {}", path_text(image), prepared.error().text));
            post_worker_event(env.events, WorkerEvent::UploadSkipped{name, prepared.error().text});
            skipped.push_back(name);
            continue;
        }
        const bool display = command.show_last && k + 1 == total;
        // A preparation that failed here failed on this computer (a full disk), as do
        // the record saves: the television is not at fault and keeps its session.
        bool local_failure = !prepared;
        auto content_id =
            prepared ? upload_prepared(env, image, *prepared, display, command.address, nullptr, &local_failure)
                     : Result<std::string>(prepared.error());
        if (!content_id) {
            ahead.stop();
            if (!local_failure) env.television.close_session();
            post_job_failed(env.events, "Batch upload", fmt::format("{}: {}", name, content_id.error().text),
                            !local_failure);
            failed = true;
            break;
        }
        if (display) last_displayed = *content_id;
        ++uploaded;
    }
    // An image prepared ahead of a cancel stays in the cache only.
    ahead.stop();
    if (!failed)
        post_worker_event(env.events,
                          WorkerEvent::UploadFinished{last_displayed, uploaded, total, std::move(skipped), stopped});
    if (uploaded > 0 && env.reload_library) env.reload_library();
    if (!failed && !stopped && command.refresh_after) {
        if (auto refreshed = refresh_tv_thumbnails(env, command.address); !refreshed) {
            env.television.close_session();
            post_job_failed(env.events, "TV artwork refresh", refreshed.error().text, true);
        }
    }
}

}  // namespace easelry::worker
