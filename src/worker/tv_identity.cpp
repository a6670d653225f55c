#include "worker/tv_identity.h"

#include <algorithm>
#include <optional>
#include <set>

#include <fmt/format.h>

#include "common/utf8.h"
#include "data/log.h"
#include "data/ownership.h"
#include "data/state.h"
#include "library/fingerprints.h"
#include "library/signatures.h"
#include "tv/art/art_artwork_requests.h"
#include "tv/art/art_messages.h"
#include "tv/art/art_thumbnails.h"
#include "worker/thumbnail_refresh.h"
#include "worker/upload_job.h"

namespace easelry::worker {

namespace fs = std::filesystem;

namespace {

// The record's source image, when its key names a file below the collections folder
// whose content is still the one uploaded.
std::optional<fs::path> unchanged_source(const data::DataPaths& paths, const data::OwnedArtwork& artwork) {
    if (artwork.source_path.empty() || artwork.content_hash.empty()) return std::nullopt;
    const fs::path relative = path_from_text(artwork.source_path);
    if (relative.is_absolute()) return std::nullopt;
    for (const auto& part : relative)
        if (part == "..") return std::nullopt;
    const fs::path source = paths.collections_dir / relative;
    auto hash = library::hash_file(source);
    if (!hash || *hash != artwork.content_hash) return std::nullopt;
    return source;
}

// Whether the picture the television sent for the record's id is the record's: the
// earlier thumbnail cache is never asked, it was kept per id for whatever set answered.
bool picture_matches(const data::DataPaths& paths, const data::OwnedArtwork& artwork, const fs::path& from_tv) {
    auto source = unchanged_source(paths, artwork);
    if (!source) return false;
    auto local = library::image_signature(*source);
    auto tv = library::image_signature(from_tv);
    return local && tv && library::signature_match(*local, *tv).has_value();
}

}  // namespace

bool attribute_earlier_records(JobEnv& env, bool* left) {
    data::Ownership& ownership = env.ownership;
    if (ownership.legacy_items.empty()) return false;
    const std::string tv_id = env.television.identity();
    if (tv_id.empty()) return false;
    auto inventory = env.television.load_tv_inventory();
    if (!inventory) {
        log::info(fmt::format("Upload records from before records named their TV stay undecided: {}",
                              inventory.error().text));
        return false;
    }

    std::vector<std::string> listed;
    for (const auto& entry : ownership.legacy_items) {
        const std::string& content_id = entry.first;
        const bool on_tv = std::any_of(inventory->begin(), inventory->end(), [&](const tv::TvArtwork& a) {
            return tv::same_request_id(a.content_id, content_id);
        });
        if (on_tv) listed.push_back(content_id);
    }
    if (!listed.empty())
        post_job_started(env.events, "Matching earlier upload records with this TV",
                         fmt::format("Fetching {} TV thumbnail(s) to match upload records from before records named "
                                     "their TV",
                                     listed.size()));
    bool left_for_command = false;
    const auto pictures = fetch_tv_thumbnails(env, listed, &left_for_command);
    if (left_for_command && left) *left = true;
    // A reconnect on the way may have reached another television: its pictures prove nothing.
    if (env.television.identity() != tv_id) {
        log::info("Upload records from before records named their TV stay undecided: the connection changed TVs");
        return false;
    }
    auto picture_of = [&](const std::string& content_id) {
        return std::find_if(pictures.begin(), pictures.end(),
                            [&](const auto& entry) { return tv::same_request_id(entry.first, content_id); });
    };

    std::size_t matched = 0;
    std::size_t kept_aside = 0;
    std::size_t undecided = 0;
    data::OwnedArtworks still_legacy;
    for (auto& [content_id, artwork] : ownership.legacy_items) {
        const bool is_listed = std::find(listed.begin(), listed.end(), content_id) != listed.end();
        auto picture = picture_of(content_id);
        if (is_listed && picture == pictures.end()) {
            // Listed, but its picture did not come: a later connection decides.
            still_legacy.emplace(content_id, std::move(artwork));
            ++undecided;
        } else if (is_listed && picture_matches(env.paths, artwork, picture->second)) {
            for (auto& [key, record] : env.state.library) data::attribute_earlier_content_id(record, tv_id, content_id);
            data::owned_on(ownership, tv_id)[content_id] = std::move(artwork);
            ++matched;
        } else {
            ownership.unattributed[content_id] = std::move(artwork);
            ++kept_aside;
        }
    }
    ownership.legacy_items = std::move(still_legacy);
    log::info(
        fmt::format("Upload records from before records named their TV: {} matched to this TV, {} kept "
                    "unattributed (never used to delete), {} left for a later connection",
                    matched, kept_aside, undecided));
    if (auto saved = data::save_ownership(env.paths, ownership); !saved)
        log::error(
            fmt::format("Saving the ownership file after matching earlier records failed: {}", saved.error().text));
    return matched + kept_aside > 0;
}

namespace {

// Whether a library record is on one of the two televisions and not on the other.
bool marks_differ(const data::PersistentState& state, const std::string& a, const std::string& b) {
    return std::any_of(state.library.begin(), state.library.end(), [&](const auto& entry) {
        return data::content_id_on(entry.second, a) != data::content_id_on(entry.second, b);
    });
}

}  // namespace

SettledTelevision settle_television(WorkerState& worker, JobTelevision& television) {
    SettledTelevision settled;
    const std::string tv_id = television.identity();
    if (tv_id.empty()) return settled;
    const std::string before = worker.state.tv_id;
    settled.different_tv = !before.empty() && before != tv_id;
    if (before != tv_id) {
        // The window's marks change only where a record is on one of the two.
        settled.marks_changed = marks_differ(worker.state, before, tv_id);
        worker.state.tv_id = tv_id;
        if (auto saved = data::save_state(worker.paths, worker.state); !saved)
            log::error(fmt::format("Saving the library state after connecting failed: {}", saved.error().text));
        if (settled.different_tv)
            log::info("This is a different TV from the one Easelry last used: only its own upload records apply");
    }
    JobEnv env = worker_job_env(worker, television);
    // Uploads cut short earlier are named first: records of their artwork count below.
    if (settle_pending_uploads(env)) settled.marks_changed = true;
    bool left_for_command = false;
    if (worker.attribution_tried.insert(tv_id).second && attribute_earlier_records(env, &left_for_command)) {
        settled.marks_changed = true;
        if (auto saved = data::save_state(worker.paths, worker.state); !saved)
            log::error(
                fmt::format("Saving the library state after matching earlier records failed: {}", saved.error().text));
    }
    // A command went first: the next session to this set matches the rest.
    if (left_for_command) worker.attribution_tried.erase(tv_id);
    // A reconnect while matching reached another set and settled it in turn: the answer
    // is about the set now connected, against the one before this settle began.
    if (const std::string now = television.identity(); !now.empty() && now != tv_id) {
        settled.different_tv = !before.empty() && before != now;
        settled.marks_changed = true;
    }
    return settled;
}

Status check_expected_tv(const JobTelevision& television, const std::string& expected_tv_id) {
    if (!expected_tv_id.empty() && television.identity() == expected_tv_id) return success();
    return Error(fmt::format("The TV at {} is not the one whose artwork list was shown. Refresh TV Art and try again",
                             television.address()));
}

}  // namespace easelry::worker
