#include "worker/thumbnail_refresh.h"

#include <algorithm>
#include <set>
#include <system_error>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "common/utf8.h"
#include "data/blake3_hash.h"
#include "data/log.h"
#include "data/platform/file_io.h"
#include "library/cache_files.h"
#include "library/image_codec.h"
#include "library/image_files.h"
#include "library/image_prep.h"
#include "tv/art/art_messages.h"

namespace easelry::worker {

namespace fs = std::filesystem;

namespace {

bool starts_with(std::string_view bytes, std::string_view prefix) { return bytes.substr(0, prefix.size()) == prefix; }

// Formats that image decoders know but the cache does not take, by their leading bytes.
std::string_view other_image_format(std::string_view bytes) {
    using namespace std::string_view_literals;
    if (starts_with(bytes, "GIF87a") || starts_with(bytes, "GIF89a")) return "GIF";
    if (starts_with(bytes, "BM")) return "BMP";
    if (starts_with(bytes, "II*\0"sv) || starts_with(bytes, "MM\0*"sv)) return "TIFF";
    if (starts_with(bytes, "\0\0\1\0"sv)) return "ICO";
    if (starts_with(bytes, "qoif")) return "QOI";
    if (starts_with(bytes, "DDS ")) return "DDS";
    if (starts_with(bytes, "#?RADIANCE")) return "HDR";
    if (starts_with(bytes, "\x76\x2f\x31\x01"sv)) return "OpenEXR";
    if (starts_with(bytes, "farbfeld")) return "Farbfeld";
    if (bytes.size() >= 12 && bytes.substr(4, 8) == "ftypavif") return "AVIF";
    if (bytes.size() >= 2 && bytes[0] == 'P' && bytes[1] >= '1' && bytes[1] <= '7') return "PNM";
    return {};
}

struct BatchResult {
    std::vector<std::pair<std::string, fs::path>> loaded;
    std::vector<std::string> unavailable;
    std::vector<std::string> errors;
    std::vector<std::string> stayed_unavailable;  // every attempt failed
};

void retry_single(JobEnv& env, const std::string& address, const std::string& content_id, BatchResult& batch) {
    std::vector<std::string> attempts;
    for (int attempt = 1; attempt <= kThumbnailAttempts; ++attempt) {
        if (attempt > 1) env.clock.sleep_for(kThumbnailRetryPause);
        Result<ThumbnailBytes> received = Error();
        if (auto session = env.television.open_fresh_session(address); !session) {
            received = session.error();
        } else {
            received = env.television.get_thumbnail(content_id);
        }
        if (!received) {
            attempts.push_back(fmt::format("attempt {}: {}", attempt, received.error().text));
            env.television.close_session();
            continue;
        }
        auto stored =
            check_thumbnail_format(env.paths.tv_thumbnails_dir,
                                   library::tv_thumbnail_key(env.television.identity(), content_id), received->second);
        if (stored) {
            batch.loaded.emplace_back(content_id, *stored);
        } else {
            batch.unavailable.push_back(content_id);
            batch.errors.push_back(stored.error().text);
        }
        return;
    }
    batch.unavailable.push_back(content_id);
    batch.stayed_unavailable.push_back(content_id);
    batch.errors.push_back(fmt::format("thumbnail {} remained unavailable after {} attempts: {}", content_id,
                                       kThumbnailAttempts, fmt::join(attempts, "; ")));
}

BatchResult fetch_batch(JobEnv& env, const std::string& address, const std::vector<std::string>& ids) {
    BatchResult batch;
    log::info(fmt::format("Requesting {} TV artwork thumbnail(s)", ids.size()));
    Result<std::vector<ThumbnailBytes>> received = Error();
    if (auto session = env.television.open_fresh_session(address); !session) {
        received = session.error();
    } else {
        received = env.television.get_thumbnail_list(ids);
    }
    if (!received) {
        log::info(fmt::format("Batch thumbnail request failed, retrying {} item(s) individually: {}", ids.size(),
                              received.error().text));
        env.television.close_session();
        for (const auto& id : ids) retry_single(env, address, id, batch);
        return batch;
    }

    const std::string tv_id = env.television.identity();
    std::vector<std::string> received_ids;
    for (const auto& entry : *received) {
        const std::string& file_id = entry.first;
        const std::string& bytes = entry.second;
        auto known = std::find_if(received_ids.begin(), received_ids.end(),
                                  [&](const std::string& seen) { return tv::same_request_id(seen, file_id); });
        if (known == received_ids.end()) received_ids.push_back(file_id);
        auto stored =
            check_thumbnail_format(env.paths.tv_thumbnails_dir, library::tv_thumbnail_key(tv_id, file_id), bytes);
        if (stored) {
            batch.loaded.emplace_back(file_id, *stored);
        } else {
            batch.errors.push_back(stored.error().text);
        }
    }
    std::vector<std::string> missing;
    for (const auto& id : ids) {
        bool named = std::any_of(received_ids.begin(), received_ids.end(),
                                 [&](const std::string& seen) { return tv::same_request_id(seen, id); });
        if (!named) missing.push_back(id);
    }
    if (!missing.empty()) {
        log::info(fmt::format("TV returned {} of {} requested thumbnails, retrying the missing items individually",
                              received_ids.size(), ids.size()));
        for (const auto& id : missing) retry_single(env, address, id, batch);
    }
    return batch;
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
    auto format = library::image_format_from_bytes(bytes);
    if (!format) {
        std::string_view other = other_image_format(bytes);
        if (!other.empty()) return Error(fmt::format("TV returned an unsupported thumbnail format: {}", other));
        return Error("TV returned an unrecognized thumbnail: The image format could not be determined");
    }
    const fs::path target =
        cache_folder / fmt::format("{}.{}", data::blake3_hex(key), library::image_format_extension(*format));
    auto cache_error = [&](std::string_view text) {
        return Error(fmt::format("could not cache TV thumbnail at {}: {}", path_text(target), text));
    };
    std::error_code ec;
    fs::create_directories(cache_folder, ec);
    if (ec) return cache_error(os_error(ec).text);

    // Decoded from the temporary file, which only becomes the cache file when it is a
    // usable image.
    const fs::path temporary = library::unique_temporary_name(target);
    auto discard = [&] {
        std::error_code ignored;
        fs::remove(temporary, ignored);
    };
    if (auto written = data::write_file_durably(temporary, bytes); !written) {
        discard();
        return cache_error(written.error().text);
    }
    if (auto decoded = library::decode_pixels(temporary, 3); !decoded) {
        discard();
        return Error(fmt::format("TV returned an invalid thumbnail image: {}", decoded.error().text));
    }
    if (auto renamed = data::replace_file(temporary, target); !renamed) {
        discard();
        return cache_error(renamed.error().text);
    }
    return target;
}

Status refresh_tv_thumbnails(JobEnv& env, const std::string& address, RefreshKind kind) {
    if (auto session = env.television.ensure_session(address); !session) return session.error();
    auto artworks = env.television.load_tv_inventory();
    if (!artworks) return artworks.error();
    auto current = env.television.get_current_artwork();

    std::vector<std::string> ids;
    for (const auto& artwork : *artworks) ids.push_back(artwork.content_id);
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

    for (const auto& ids_of_batch : thumbnail_batches(missing)) {
        BatchResult batch = fetch_batch(env, address, ids_of_batch);
        loaded += batch.loaded.size();
        if (remembered) {
            for (const auto& [id, path] : batch.loaded) remembered->erase(library::tv_thumbnail_key(tv_id, id));
            for (const auto& id : batch.stayed_unavailable) remembered->insert(library::tv_thumbnail_key(tv_id, id));
        }
        WorkerEvent::ThumbnailsLoaded report{.thumbnails = std::move(batch.loaded),
                                             .unavailable = std::move(batch.unavailable),
                                             .error = std::nullopt,
                                             .loaded = loaded,
                                             .total = total};
        if (!batch.errors.empty()) {
            std::string joined = fmt::format("{}", fmt::join(batch.errors, "; "));
            log::error(fmt::format("TV thumbnail refresh: {}", joined));
            report.error = std::move(joined);
        }
        post_worker_event(env.events, std::move(report));
    }
    return success();
}

}  // namespace easelry::worker
