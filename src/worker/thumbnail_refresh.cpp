#include "worker/thumbnail_refresh.h"

#include <algorithm>
#include <map>
#include <set>
#include <system_error>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "common/utf8.h"
#include "data/log.h"
#include "library/image_codec.h"
#include "library/image_prep.h"
#include "tv/art/art_artwork_requests.h"
#include "tv/art/art_messages.h"
#include "tv/art/d2d_thumbnail_reader.h"

namespace easelry::worker {

namespace fs = std::filesystem;

namespace {

struct BatchResult {
    std::vector<std::pair<std::string, fs::path>> loaded;
    std::vector<std::string> unavailable;
    std::vector<std::string> errors;
    std::vector<std::string> stayed_unavailable;  // every attempt failed
};

// Where one refresh stands; it goes into a ThumbnailResume when a command goes first.
struct Fetch {
    JobEnv& env;
    std::string address;
    std::string tv_id;  // cached pictures and remembered failures are this television's
    std::uint64_t loaded = 0;
    std::uint64_t total = 0;
    bool singly = false;  // the television refused the list request
    // Set when the Art channel failed on a fresh connection too: nothing more is asked.
    std::optional<std::string> channel_lost;
    // Set for a fetch that reports to no one: what comes is kept here instead.
    std::map<std::string, fs::path>* collected = nullptr;
    // Set once the program closes or the window cancels: nothing more is asked, and
    // what is left is neither reported nor kept for later.
    bool stopped = false;
};

bool command_waiting(const JobEnv& env) { return env.command_waiting && env.command_waiting(); }

constexpr const char* kOtherTvText = "the connection reached another TV";

// A session for the fetch's television: after a reconnect that reached another set
// nothing more is asked (its pictures would be cached as this one's).
Status open_for_fetch(Fetch& fetch) {
    Status opened = fetch.env.television.open_fresh_session(fetch.address);
    if (!opened || fetch.env.television.identity() == fetch.tv_id) return opened;
    fetch.channel_lost = kOtherTvText;
    return Error(kOtherTvText);
}

bool must_stop(Fetch& fetch) {
    const JobEnv& env = fetch.env;
    if (!fetch.stopped && ((env.closing && env.closing()) || (env.cancel && env.cancel->load()))) {
        fetch.stopped = true;
        log::info("The TV thumbnail refresh stops: the program is closing or the job was cancelled");
    }
    return fetch.stopped;
}

// Posts what `batch` holds as one report (or keeps it in `collected`) and empties it.
void post_report(Fetch& fetch, BatchResult& batch) {
    fetch.loaded += batch.loaded.size();
    if (fetch.collected) {
        for (auto& [id, path] : batch.loaded) (*fetch.collected)[id] = std::move(path);
        if (!batch.errors.empty()) log::info(fmt::format("TV thumbnails: {}", fmt::join(batch.errors, "; ")));
        batch = BatchResult{};
        return;
    }
    if (std::set<std::string>* remembered = fetch.env.unavailable_thumbnails) {
        for (const auto& [id, path] : batch.loaded) remembered->erase(library::tv_thumbnail_key(fetch.tv_id, id));
        for (const auto& id : batch.stayed_unavailable) remembered->insert(library::tv_thumbnail_key(fetch.tv_id, id));
    }
    WorkerEvent::ThumbnailsLoaded report{.thumbnails = std::move(batch.loaded),
                                         .unavailable = std::move(batch.unavailable),
                                         .error = std::nullopt,
                                         .loaded = fetch.loaded,
                                         .total = fetch.total};
    if (!batch.errors.empty()) {
        std::string joined = fmt::format("{}", fmt::join(batch.errors, "; "));
        log::error(fmt::format("TV thumbnail refresh: {}", joined));
        report.error = std::move(joined);
    }
    post_worker_event(fetch.env.events, std::move(report));
    batch = BatchResult{};
}

void store(const Fetch& fetch, const std::string& content_id, std::string_view bytes, BatchResult& batch) {
    auto stored = check_thumbnail_format(fetch.env.paths.tv_thumbnails_dir,
                                         library::tv_thumbnail_key(fetch.tv_id, content_id), bytes);
    if (stored) {
        batch.loaded.emplace_back(content_id, *stored);
    } else {
        batch.unavailable.push_back(content_id);
        batch.errors.push_back(stored.error().text);
    }
}

struct SinglyOptions {
    bool report_each_batch = false;  // a report per kThumbnailBatchSize ids, else `batch` is the caller's
    bool may_yield = false;          // a waiting command goes first
    std::size_t in_flight = kThumbnailsInFlight;
};

using Failures = std::vector<std::pair<std::string, std::string>>;  // id, error text

// Ids that are not fetched because the Art channel failed on a fresh connection too.
void give_up(Fetch& fetch, const std::vector<std::string>& ids, BatchResult& batch) {
    if (ids.empty()) return;
    batch.unavailable.insert(batch.unavailable.end(), ids.begin(), ids.end());
    batch.errors.push_back(fmt::format("{} TV thumbnail(s) were not fetched: {}", ids.size(), *fetch.channel_lost));
}

// One round of single requests over the connection in the slot, opened once more
// when the channel fails. Ids that fail go into `failures`; returns the ids not asked
// for because a command goes first (or because the channel was lost, see Fetch).
std::vector<std::string> single_round(Fetch& fetch, const std::vector<std::string>& ids, BatchResult& batch,
                                      Failures& failures, const SinglyOptions& o) {
    JobEnv& env = fetch.env;
    std::set<std::string> handled;
    std::size_t since_report = 0;
    bool yielded = false;
    auto each = [&](const std::string& id, Result<std::string> image) {
        handled.insert(id);
        if (image) store(fetch, id, *image, batch);
        else failures.emplace_back(id, image.error().text);
        if (o.report_each_batch && ++since_report == kThumbnailBatchSize) {
            post_report(fetch, batch);
            since_report = 0;
        }
        if (o.may_yield && command_waiting(env)) yielded = true;
        return !yielded && !must_stop(fetch);
    };
    auto not_handled = [&] {
        std::vector<std::string> left;
        for (const auto& id : ids)
            if (!handled.contains(id)) left.push_back(id);
        return left;
    };
    for (int connection = 1;; ++connection) {
        if (must_stop(fetch)) return {};
        Status ran = open_for_fetch(fetch);
        if (fetch.channel_lost) return not_handled();
        if (ran) ran = env.television.get_thumbnails(not_handled(), o.in_flight, each);
        if (must_stop(fetch)) return {};
        std::vector<std::string> left = not_handled();
        if (ran || left.empty()) return yielded ? left : std::vector<std::string>{};
        env.television.close_session();
        // A channel that fails on a fresh connection too is not asked item by item:
        // each would only wait out its own time-out.
        if (connection == 2) {
            fetch.channel_lost = ran.error().text;
            return left;
        }
        log::info(fmt::format("TV thumbnail requests failed, reconnecting once for the {} left: {}", left.size(),
                              ran.error().text));
    }
}

// Single requests for `ids`, several in flight, and one more attempt for each that
// failed after the retry pause. Returns the ids left for later when a command goes first.
std::vector<std::string> fetch_singly(Fetch& fetch, const std::vector<std::string>& ids, BatchResult& batch,
                                      const SinglyOptions& o) {
    Failures first;
    std::vector<std::string> left = single_round(fetch, ids, batch, first, o);
    if (fetch.channel_lost) {
        for (const auto& [id, text] : first) left.push_back(id);
        give_up(fetch, left, batch);
        left.clear();
        first.clear();
    } else if (!left.empty()) {
        // Those that failed are asked for again later, with the rest.
        for (const auto& [id, text] : first) left.push_back(id);
        first.clear();
    }
    if (!first.empty() && !must_stop(fetch)) {
        fetch.env.clock.sleep_for(kThumbnailRetryPause);
        std::vector<std::string> again;
        for (const auto& [id, text] : first) again.push_back(id);
        // One at a time: a set that turned a request down while others waited gets
        // each on its own.
        SinglyOptions retry = o;
        retry.in_flight = 1;
        retry.may_yield = false;
        Failures second;
        auto lost = single_round(fetch, again, batch, second, retry);
        for (const auto& entry : first) {
            // Named apart: clang does not capture structured bindings in a lambda.
            const std::string& id = entry.first;
            const std::string& text = entry.second;
            auto failed = std::find_if(second.begin(), second.end(), [&](const auto& f) { return f.first == id; });
            if (failed == second.end()) continue;
            batch.unavailable.push_back(id);
            batch.stayed_unavailable.push_back(id);
            batch.errors.push_back(
                fmt::format("thumbnail {} remained unavailable after {} attempts: attempt 1: {}; "
                            "attempt 2: {}",
                            id, kThumbnailAttempts, text, failed->second));
        }
        give_up(fetch, lost, batch);
    }
    if (o.report_each_batch && (!batch.loaded.empty() || !batch.unavailable.empty() || !batch.errors.empty()))
        post_report(fetch, batch);
    return left;
}

bool refused(const Error& error) { return error.kind == ErrorKind::Refused; }

// One list request for `ids`; what it does not deliver is asked for singly.
void fetch_batch(Fetch& fetch, const std::vector<std::string>& ids) {
    JobEnv& env = fetch.env;
    BatchResult batch;
    log::info(fmt::format("Requesting {} TV artwork thumbnail(s)", ids.size()));
    Result<std::vector<ThumbnailBytes>> received = Error();
    if (must_stop(fetch)) return;
    if (auto session = open_for_fetch(fetch); fetch.channel_lost) {
        give_up(fetch, ids, batch);
        post_report(fetch, batch);
        return;
    } else if (!session) {
        received = session.error();
    } else {
        received = env.television.get_thumbnail_list(ids);
    }
    if (!received && must_stop(fetch)) return;
    if (!received) {
        log::info(fmt::format("Batch thumbnail request failed, retrying {} item(s) individually: {}", ids.size(),
                              received.error().text));
        // A refusal leaves the connection as good as it was; the set just takes one id at a time.
        if (refused(received.error())) fetch.singly = true;
        else env.television.close_session();
        fetch_singly(fetch, ids, batch, {});
        post_report(fetch, batch);
        return;
    }

    std::vector<std::string> received_ids;
    for (const auto& entry : *received) {
        const std::string& file_id = entry.first;
        auto known = std::find_if(received_ids.begin(), received_ids.end(),
                                  [&](const std::string& seen) { return tv::same_content_id(seen, file_id); });
        if (known == received_ids.end()) received_ids.push_back(file_id);
        auto stored = check_thumbnail_format(env.paths.tv_thumbnails_dir,
                                             library::tv_thumbnail_key(fetch.tv_id, file_id), entry.second);
        if (stored) batch.loaded.emplace_back(file_id, *stored);
        else batch.errors.push_back(stored.error().text);
    }
    std::vector<std::string> missing;
    for (const auto& id : ids) {
        bool named = std::any_of(received_ids.begin(), received_ids.end(),
                                 [&](const std::string& seen) { return tv::same_content_id(seen, id); });
        if (!named) missing.push_back(id);
    }
    if (!missing.empty()) {
        log::info(fmt::format("TV returned {} of {} requested thumbnails, retrying the missing items individually",
                              received_ids.size(), ids.size()));
        fetch_singly(fetch, missing, batch, {});
    }
    post_report(fetch, batch);
}

// Fetches `missing` in order: in batches while the television takes the list request,
// else one id per request with several in flight. Stops early, leaving the rest in
// the resume slot, when a command waits.
void fetch_missing(Fetch& fetch, const std::vector<std::string>& missing) {
    JobEnv& env = fetch.env;
    const auto batches = thumbnail_batches(missing);
    auto from = [&](std::size_t batch) {
        std::vector<std::string> rest;
        for (std::size_t b = batch; b < batches.size(); ++b)
            rest.insert(rest.end(), batches[b].begin(), batches[b].end());
        return rest;
    };
    auto yield = [&](std::vector<std::string> left) {
        log::info(fmt::format("A command goes before the rest of the TV thumbnail refresh ({} left)", left.size()));
        *env.thumbnail_resume =
            ThumbnailResume{fetch.address, fetch.tv_id, std::move(left), fetch.loaded, fetch.total, fetch.singly};
    };
    const bool may_yield = env.thumbnail_resume != nullptr;
    for (std::size_t b = 0; b < batches.size(); ++b) {
        if (must_stop(fetch)) return;
        if (fetch.channel_lost) {
            BatchResult batch;
            give_up(fetch, from(b), batch);
            post_report(fetch, batch);
            return;
        }
        if (fetch.singly) {
            BatchResult batch;
            auto left = fetch_singly(fetch, from(b), batch, {.report_each_batch = true, .may_yield = may_yield});
            if (!left.empty() && !fetch.stopped) yield(std::move(left));
            return;
        }
        fetch_batch(fetch, batches[b]);
        if (b + 1 < batches.size() && may_yield && !must_stop(fetch) && command_waiting(env)) return yield(from(b + 1));
    }
}

}  // namespace

std::vector<std::vector<std::string>> thumbnail_batches(const std::vector<std::string>& content_ids) {
    std::vector<std::vector<std::string>> batches;
    for (std::size_t start = 0; start < content_ids.size(); start += kThumbnailBatchSize) {
        std::size_t size = std::min(kThumbnailBatchSize, content_ids.size() - start);
        batches.emplace_back(content_ids.begin() + start, content_ids.begin() + start + size);
    }
    return batches;
}

Result<fs::path> check_thumbnail_format(const fs::path& cache_folder, const std::string& key, std::string_view bytes) {
    auto type = tv::thumbnail_image_type(bytes);
    if (!type) return type.error();
    // Decoded from the temporary file, which only becomes the cache file when it is a
    // usable image.
    return library::store_cached_thumbnail(cache_folder, key, *type, bytes, [](const fs::path& temporary) -> Status {
        if (auto decoded = library::decode_pixels(temporary, 3); !decoded)
            return Error(fmt::format("TV returned an invalid thumbnail image: {}", decoded.error().text));
        return success();
    });
}

Status refresh_tv_thumbnails(JobEnv& env, const std::string& address, RefreshKind kind) {
    // A refresh that still had thumbnails to fetch is overtaken by this one, and a
    // cancel of earlier work does not stop it.
    if (env.thumbnail_resume) env.thumbnail_resume->reset();
    if (env.cancel) env.cancel->store(false);
    if (auto session = env.television.ensure_session(address); !session) return session.error();
    auto artworks = env.television.load_tv_inventory();
    if (!artworks) return artworks.error();
    auto current = env.television.get_current_artwork();

    std::vector<std::string> ids;
    for (const auto& artwork : *artworks) ids.push_back(artwork.content_id);
    // Fetched in the order the TV Art page shows them.
    const std::string shown = current ? *current : std::string();
    std::stable_sort(ids.begin(), ids.end(),
                     [&](const std::string& a, const std::string& b) { return tv::shown_before(a, b, shown); });
    // Only this television's records and cached pictures count: another set numbers
    // its own artwork alike.
    const std::string tv_id = env.television.identity();
    std::vector<std::string> owned;
    for (const auto& [content_id, artwork] : data::owned_on(env.ownership, tv_id)) owned.push_back(content_id);
    post_worker_event(env.events, WorkerEvent::TvArtworkLoaded{std::move(*artworks), current ? *current : std::string(),
                                                               std::move(owned), tv_id});

    const std::uint64_t total = ids.size();
    WorkerEvent::ThumbnailsLoaded cached;
    std::vector<std::string> missing;
    for (const auto& id : ids) {
        if (auto path =
                library::cached_thumbnail_path(env.paths.tv_thumbnails_dir, library::tv_thumbnail_key(tv_id, id))) {
            cached.thumbnails.emplace_back(id, *path);
        } else {
            missing.push_back(id);
        }
    }
    std::uint64_t loaded = cached.thumbnails.size();
    std::set<std::string>* remembered = env.unavailable_thumbnails;
    if (remembered && kind == RefreshKind::automatic) {
        auto skip = std::stable_partition(missing.begin(), missing.end(), [&](const std::string& id) {
            return !remembered->contains(library::tv_thumbnail_key(tv_id, id));
        });
        cached.unavailable.assign(skip, missing.end());
        missing.erase(skip, missing.end());
        if (!cached.unavailable.empty())
            log::info(fmt::format("Skipping {} TV thumbnail(s) that stayed unavailable earlier; Refresh asks again",
                                  cached.unavailable.size()));
    }
    if (!cached.thumbnails.empty() || !cached.unavailable.empty() || ids.empty()) {
        cached.loaded = loaded;
        cached.total = total;
        post_worker_event(env.events, std::move(cached));
    }

    Fetch fetch{.env = env,
                .address = address,
                .tv_id = tv_id,
                .loaded = loaded,
                .total = total,
                .singly = false,
                .channel_lost = {},
                .collected = nullptr};
    fetch_missing(fetch, missing);
    return success();
}

void resume_tv_thumbnails(JobEnv& env) {
    if (!env.thumbnail_resume) return;
    auto resume = std::exchange(*env.thumbnail_resume, std::nullopt);
    if (!resume) return;
    // Only on the session the refresh used: a command that connected elsewhere, or
    // lost the connection, has made the rest moot.
    if (env.television.address() != resume->address || env.television.identity() != resume->tv_id) {
        // Said to the window too, which would otherwise wait for these for good.
        const std::string reason = fmt::format(
            "{} TV thumbnail(s) were not fetched: a command closed the connection "
            "the refresh used; Refresh asks again",
            resume->content_ids.size());
        log::info(reason);
        post_worker_event(env.events, WorkerEvent::ThumbnailsLoaded{.thumbnails = {},
                                                                    .unavailable = std::move(resume->content_ids),
                                                                    .error = reason,
                                                                    .loaded = resume->loaded,
                                                                    .total = resume->total});
        return;
    }
    resume_tv_thumbnails(env, std::move(*resume));
}

std::map<std::string, fs::path> fetch_tv_thumbnails(JobEnv& env, const std::vector<std::string>& content_ids,
                                                    bool* left_for_command) {
    std::map<std::string, fs::path> collected;
    // A waiting command goes first here too; what is left is not resumed.
    std::optional<ThumbnailResume> rest;
    JobEnv quiet{.paths = env.paths,
                 .settings = env.settings,
                 .state = env.state,
                 .ownership = env.ownership,
                 .television = env.television,
                 .events = env.events,
                 .clock = env.clock,
                 .command_waiting = env.command_waiting,
                 .thumbnail_resume = env.command_waiting ? &rest : nullptr,
                 .closing = env.closing};
    Fetch fetch{.env = quiet,
                .address = env.television.address(),
                .tv_id = env.television.identity(),
                .loaded = 0,
                .total = content_ids.size(),
                .singly = false,
                .channel_lost = {},
                .collected = &collected};
    fetch_missing(fetch, content_ids);
    if (left_for_command) *left_for_command = rest.has_value();
    return collected;
}

void resume_tv_thumbnails(JobEnv& env, ThumbnailResume resume) {
    // A cancel of the command that went first is not one of the refresh.
    if (env.cancel) env.cancel->store(false);
    log::info(fmt::format("Going on with the TV thumbnail refresh: {} left", resume.content_ids.size()));
    Fetch fetch{.env = env,
                .address = resume.address,
                .tv_id = resume.tv_id,
                .loaded = resume.loaded,
                .total = resume.total,
                .singly = resume.singly,
                .channel_lost = {},
                .collected = nullptr};
    fetch_missing(fetch, resume.content_ids);
}

}  // namespace easelry::worker
