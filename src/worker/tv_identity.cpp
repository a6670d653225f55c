#include "worker/tv_identity.h"

#include <algorithm>
#include <optional>
#include <set>

#include <fmt/format.h>

#include "data/log.h"
#include "data/ownership.h"
#include "data/state.h"
#include "tv/art/art_artwork_requests.h"
#include "tv/art/art_messages.h"
#include "tv/art/art_thumbnails.h"
#include "worker/thumbnail_refresh.h"
#include "worker/upload_job.h"

namespace easelry::worker {

namespace fs = std::filesystem;

namespace {

// Whether the picture the television sent for the record's id is the record's upload.
// The earlier thumbnail cache is never asked: it was kept per id for whatever set answered.
bool shows_earlier_upload(const JobEnv& env, const data::OwnedArtwork& artwork, const fs::path& from_tv) {
    auto upload = upload_signature(env, artwork.source_path, artwork.content_hash);
    return upload && shows_upload(*upload, from_tv);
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

    // Only an id listed as the program lists its uploads can be one; its picture decides.
    std::vector<std::string> listed;
    for (const auto& entry : ownership.legacy_items) {
        const std::string& content_id = entry.first;
        const bool as_upload = std::any_of(inventory->begin(), inventory->end(), [&](const tv::TvArtwork& a) {
            return tv::same_request_id(a.content_id, content_id) && listed_as_upload(a);
        });
        if (as_upload) listed.push_back(content_id);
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
        } else if (is_listed && shows_earlier_upload(env, artwork, picture->second)) {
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
