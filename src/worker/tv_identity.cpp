#include "worker/tv_identity.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "common/utf8.h"
#include "data/log.h"
#include "data/ownership.h"
#include "data/platform/file_io.h"
#include "data/state.h"
#include "library/artwork_rows.h"
#include "library/cache_files.h"
#include "library/image_prep.h"
#include "tv/art/art_artwork_requests.h"
#include "tv/art/art_messages.h"
#include "tv/art/art_thumbnails.h"
#include "worker/thumbnail_refresh.h"
#include "worker/upload_job.h"

namespace easelry::worker {

namespace fs = std::filesystem;

namespace {

// The digits of `text` from `at`, `count` of them, as a number.
std::optional<int> digits_at(std::string_view text, std::size_t at, std::size_t count) {
    if (at + count > text.size()) return std::nullopt;
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// The seconds since 1970 of a calendar date and clock time, taken as they read (no zone).
std::optional<long long> wall_seconds(std::string_view text, char date_mark, char time_mark) {
    // "YYYY?MM?DD?HH:MM:SS" with the date's marks at 4 and 7 and `time_mark` at 10.
    if (text.size() < 19 || text[4] != date_mark || text[7] != date_mark || text[10] != time_mark || text[13] != ':' ||
        text[16] != ':')
        return std::nullopt;
    const auto year = digits_at(text, 0, 4), month = digits_at(text, 5, 2), day = digits_at(text, 8, 2);
    const auto hour = digits_at(text, 11, 2), minute = digits_at(text, 14, 2), second = digits_at(text, 17, 2);
    if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
    const std::chrono::year_month_day date{std::chrono::year(*year), std::chrono::month(static_cast<unsigned>(*month)),
                                           std::chrono::day(static_cast<unsigned>(*day))};
    if (!date.ok() || *hour > 23 || *minute > 59 || *second > 60) return std::nullopt;
    const auto days = std::chrono::sys_days(date).time_since_epoch().count();
    return static_cast<long long>(days) * 86400 + *hour * 3600 + *minute * 60 + *second;
}

// "%Y:%m:%d %H:%M:%S", as the program sends it and a set lists it.
std::optional<long long> image_date_seconds(std::string_view text) {
    if (text.size() != 19) return std::nullopt;
    return wall_seconds(text, ':', ' ');
}

// The local clock time an RFC 3339 text was written in, whole seconds.
std::optional<long long> recorded_seconds(std::string_view text) {
    auto seconds = wall_seconds(text, '-', 'T');
    if (!seconds) return std::nullopt;
    std::size_t at = 19;
    if (at < text.size() && text[at] == '.') {
        ++at;
        const std::size_t digits = at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
        if (at == digits) return std::nullopt;
    }
    const std::string_view zone = text.substr(at);
    const bool offset = zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && zone[3] == ':' &&
                        digits_at(zone, 1, 2) && digits_at(zone, 4, 2);
    if (zone != "Z" && !offset) return std::nullopt;
    return seconds;
}

// The television lists every upload of the program as a My Photos item of exactly the
// prepared size.
bool listed_as_upload(const tv::TvArtwork& artwork) {
    return library::is_my_photos_item(artwork.content_id, artwork.category_id) &&
           artwork.width == static_cast<std::uint32_t>(library::kPreparedWidth) &&
           artwork.height == static_cast<std::uint32_t>(library::kPreparedHeight);
}

bool listed_with_its_date(const tv::TvArtwork& listed, const UploadClaim& claim) {
    const auto date = image_date_seconds(listed.image_date);
    if (!date) return false;
    if (!claim.image_date.empty()) {
        const auto sent = image_date_seconds(claim.image_date);
        return sent && *sent == *date;
    }
    // The date was taken as the request went out; the record was written once the set
    // had announced the artwork, in the same local time.
    const auto recorded = recorded_seconds(claim.uploaded_at);
    if (!recorded) return false;
    const long long before = *recorded - *date;
    return before >= 0 && before <= kEarlierUploadWindowSeconds;
}

}  // namespace

UploadMatch match_program_upload(const tv::TvArtwork& listed, const UploadClaim& claim, const fs::path* thumbnail) {
    if (!listed_as_upload(listed) || !listed_with_its_date(listed, claim)) return UploadMatch::no;
    if (!thumbnail) return UploadMatch::needs_picture;
    if (!claim.prepared) return UploadMatch::no;
    auto shown = library::image_signature(*thumbnail);
    return shown && library::signature_match(*claim.prepared, *shown) ? UploadMatch::yes : UploadMatch::no;
}

tv::IsThisUpload recovered_upload_test(const JobEnv& env, const std::string& sent_date, const fs::path& prepared) {
    return [&env, &sent_date, prepared](const tv::TvArtwork& listed, const tv::ListedPicture& picture) {
        UploadClaim claim;
        claim.image_date = sent_date;
        const UploadMatch listing = match_program_upload(listed, claim, nullptr);
        if (listing != UploadMatch::needs_picture) return listing == UploadMatch::yes;
        const std::optional<std::string> bytes = picture();
        if (!bytes) {
            log::info(fmt::format("The TV sent no picture of its new artwork {}, so it is not taken for the upload",
                                  listed.content_id));
            return false;
        }
        if (auto signature = library::image_signature(prepared)) claim.prepared = std::move(*signature);
        // The picture is looked at from a file of its own, gone again right after.
        const fs::path file = library::unique_temporary_name(env.paths.prepared_dir / "tv-picture.jpg");
        if (auto written = data::write_file_durably(file, *bytes); !written) {
            log::error(fmt::format("Keeping the TV's picture of {} to compare failed: {}", listed.content_id,
                                   written.error().text));
            return false;
        }
        const UploadMatch match = match_program_upload(listed, claim, &file);
        if (auto removed = data::remove_file(file); !removed)
            log::error(fmt::format("Removing {} failed: {}", path_text(file), removed.error().text));
        return match == UploadMatch::yes;
    };
}

bool attribute_earlier_records(JobEnv& env, bool* left, std::size_t* kept_aside_count) {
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
    auto listed_as = [&](const std::string& content_id) -> const tv::TvArtwork* {
        auto found = std::find_if(inventory->begin(), inventory->end(), [&](const tv::TvArtwork& a) {
            return tv::same_request_id(a.content_id, content_id);
        });
        return found == inventory->end() ? nullptr : &*found;
    };
    auto claim_of = [](const data::OwnedArtwork& artwork) {
        UploadClaim claim;
        claim.uploaded_at = artwork.uploaded_at;
        return claim;
    };

    // Only an id listed as the record's upload can be one; its picture is the guard.
    std::vector<std::string> listed;
    for (const auto& [content_id, artwork] : ownership.legacy_items) {
        const tv::TvArtwork* entry = listed_as(content_id);
        if (entry && match_program_upload(*entry, claim_of(artwork), nullptr) == UploadMatch::needs_picture)
            listed.push_back(content_id);
    }
    if (!listed.empty())
        post_job_started(env.events, "Matching earlier upload records with this TV",
                         fmt::format("Fetching {} TV thumbnail(s) to match upload records from before records named "
                                     "their TV",
                                     listed.size()));
    bool left_for_command = false;
    const auto pictures =
        listed.empty() ? std::map<std::string, fs::path>{} : fetch_tv_thumbnails(env, listed, &left_for_command);
    if (left_for_command && left) *left = true;
    // A reconnect on the way may have reached another television: its pictures prove nothing.
    if (env.television.identity() != tv_id) {
        log::info("Upload records from before records named their TV stay undecided: the connection changed TVs");
        return false;
    }
    auto picture_of = [&](const std::string& content_id) -> const fs::path* {
        auto found = std::find_if(pictures.begin(), pictures.end(),
                                  [&](const auto& entry) { return tv::same_request_id(entry.first, content_id); });
        return found == pictures.end() ? nullptr : &found->second;
    };

    std::size_t matched = 0;
    std::size_t kept_aside = 0;
    std::size_t undecided = 0;
    data::OwnedArtworks still_legacy;
    for (auto& [content_id, artwork] : ownership.legacy_items) {
        const bool is_listed = std::find(listed.begin(), listed.end(), content_id) != listed.end();
        UploadMatch match = UploadMatch::no;
        if (is_listed) {
            const fs::path* picture = picture_of(content_id);
            UploadClaim claim = claim_of(artwork);
            if (picture) claim.prepared = upload_signature(env, artwork.source_path, artwork.content_hash);
            match = match_program_upload(*listed_as(content_id), claim, picture);
        }
        if (match == UploadMatch::needs_picture) {
            // Listed as its upload, but its picture did not come: a later connection decides.
            still_legacy.emplace(content_id, std::move(artwork));
            ++undecided;
        } else if (match == UploadMatch::yes) {
            for (auto& [key, record] : env.state.library) data::attribute_earlier_content_id(record, tv_id, content_id);
            data::owned_on(ownership, tv_id)[content_id] = std::move(artwork);
            ++matched;
        } else {
            ownership.unattributed[content_id] = std::move(artwork);
            ++kept_aside;
        }
    }
    ownership.legacy_items = std::move(still_legacy);
    if (kept_aside_count) *kept_aside_count = kept_aside;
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
    SettledUploads pending = settle_pending_uploads(env);
    if (!pending.named.empty()) settled.marks_changed = true;
    bool left_for_command = false;
    std::size_t kept_aside = 0;
    if (worker.attribution_tried.insert(tv_id).second &&
        attribute_earlier_records(env, &left_for_command, &kept_aside)) {
        settled.marks_changed = true;
        if (auto saved = data::save_state(worker.paths, worker.state); !saved)
            log::error(
                fmt::format("Saving the library state after matching earlier records failed: {}", saved.error().text));
    }
    // A command went first: the next session to this set matches the rest.
    if (left_for_command) worker.attribution_tried.erase(tv_id);
    // What stays unmatched is never deleted, and the window says so.
    if (!pending.named.empty() || pending.unmatched + kept_aside > 0)
        post_worker_event(worker.context,
                          WorkerEvent::UploadsMatched{std::move(pending.named), pending.unmatched + kept_aside});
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
