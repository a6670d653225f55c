/*
 * Decides which artworks listed on the television are the program's uploads, and settles upload
 * records the set never confirmed. A listed item is a candidate when it is a My Photos item of the
 * prepared size whose listed date fits the date sent or the record's time; a candidate is taken
 * only when the set's thumbnail of it matches the signature of the prepared image.
 * settle_unconfirmed_uploads collects candidates in a first pass, fetches their thumbnails
 * together, then decides each pending record and each record from before records named their TV,
 * and saves ownership and state. settle_television runs this after a connection, keeps the
 * connected identity in the state and tells the window what was matched; check_expected_tv keeps
 * commands from acting on a set other than the one whose list was shown.
 */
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
#include "data/time_text.h"
#include "library/artwork_rows.h"
#include "library/cache_files.h"
#include "library/image_prep.h"
#include "tv/art/art_artwork_requests.h"
#include "tv/art/art_messages.h"
#include "tv/art/art_thumbnails.h"
#include "worker/save_errors.h"
#include "worker/thumbnail_refresh.h"
#include "worker/upload_job.h"

namespace easelry::worker {

namespace fs = std::filesystem;

namespace {

// A listed "image_date": "YYYY:M:D H:M:S", one or two digits for each field after the year.
struct ListedDate {
    // Seconds from data::civil_seconds for the listed date with its seconds set to zero; the
    // seconds are kept apart in `second`.
    std::int64_t minute = 0;  // the start of its minute (data::civil_seconds)
    int second = 0;
    // Set when the seconds field had one digit; possible_times then adds the times a cut second
    // digit could hide.
    bool one_digit_second = false;
};

// Returns none when a field is missing, too short, or followed by the wrong mark, when text
// follows the seconds, when the seconds exceed 59, or when data::civil_seconds rejects the fields;
// months, days, hours and minutes get no range check here.
std::optional<ListedDate> read_image_date(std::string_view text) {
    std::size_t at = 0;
    // Holds the digit count of the last field read, so after the seconds field it tells whether
    // they had one digit.
    std::size_t digits = 0;
    // The next field of `least` to `most` digits, and the mark after it (none at the end).
    auto field = [&](std::size_t least, std::size_t most, char after) -> std::optional<int> {
        const std::size_t from = at;
        int value = 0;
        // Stops at the first non-digit or after `most` digits, so a longer run of digits fails at
        // the separator check below.
        while (at < text.size() && at - from < most && text[at] >= '0' && text[at] <= '9')
            value = value * 10 + (text[at++] - '0');
        digits = at - from;
        if (digits < least) return std::nullopt;
        if (after == '\0') return at == text.size() ? std::optional<int>(value) : std::nullopt;
        if (at >= text.size() || text[at] != after) return std::nullopt;
        ++at;
        return value;
    };
    // Each field is read only when the one before succeeded, so `at` always sits just past the
    // last separator read.
    const auto year = field(4, 4, ':');
    const auto month = year ? field(1, 2, ':') : std::nullopt;
    const auto day = month ? field(1, 2, ' ') : std::nullopt;
    const auto hour = day ? field(1, 2, ':') : std::nullopt;
    const auto minute = hour ? field(1, 2, ':') : std::nullopt;
    const auto second = minute ? field(1, 2, '\0') : std::nullopt;
    if (!second || *second > 59) return std::nullopt;
    const auto start = data::civil_seconds(*year, *month, *day, *hour, *minute, 0);
    if (!start) return std::nullopt;
    return ListedDate{*start, *second, digits == 1};
}

// The times a listed date can stand for: itself; with seconds of one digit `d` also
// those of a set that cut the second digit (the seconds 10 d to 10 d + 9).
std::vector<std::int64_t> possible_times(const ListedDate& date) {
    // Seconds "5" give 5 and 50 to 59; seconds "7" give only 7, since 70 is past 59; two-digit
    // seconds give only themselves.
    std::vector<std::int64_t> times{date.minute + date.second};
    if (date.one_digit_second)
        for (int s = 10 * date.second; s < 10 * date.second + 10 && s <= 59; ++s)
            if (s != date.second) times.push_back(date.minute + s);
    return times;
}

// The television lists every upload of the program as a My Photos item of exactly the
// prepared size.
bool listed_as_upload(const tv::TvArtwork& artwork) {
    // The listed size must equal the prepared size exactly, so items the set resized or items from
    // elsewhere never count.
    return library::is_my_photos_item(artwork.content_id, artwork.category_id) &&
           artwork.width == static_cast<std::uint32_t>(library::kPreparedWidth) &&
           artwork.height == static_cast<std::uint32_t>(library::kPreparedHeight);
}

}  // namespace

// Two kinds of claim are checked: with a sent date, the sent second must be one of the listed
// date's possible times; without one, the record's time must fall 0 to kEarlierUploadWindowSeconds
// seconds after one of them.
bool listed_as_program_upload(const tv::TvArtwork& listed, const UploadClaim& claim) {
    if (!listed_as_upload(listed)) return false;
    const auto date = read_image_date(listed.image_date);
    if (!date) return false;
    const std::vector<std::int64_t> times = possible_times(*date);
    if (!claim.image_date.empty()) {
        const auto sent = read_image_date(claim.image_date);
        // The sent date is taken at its exact second; its own one-digit flag is not widened.
        return sent && std::find(times.begin(), times.end(), sent->minute + sent->second) != times.end();
    }
    // The date was taken as the request went out; the record was written once the set
    // had announced the artwork, in the same local time.
    const auto recorded = data::read_rfc3339(claim.uploaded_at);
    if (!recorded) return false;
    return std::any_of(times.begin(), times.end(), [&](std::int64_t time) {
        // A negative difference would mean the record was written before the date was taken, which
        // cannot be the same upload.
        const std::int64_t before = recorded->clock_seconds - time;
        return before >= 0 && before <= kEarlierUploadWindowSeconds;
    });
}

bool match_program_upload(const tv::TvArtwork& listed, const UploadClaim& claim,
                          const library::ImageSignature& prepared, const library::ImageSignature& shown) {
    // The listed metadata is checked first, so signatures are compared only for candidates.
    return listed_as_program_upload(listed, claim) && library::is_thumbnail_of(prepared, shown);
}

// The returned test captures env by reference, so env must outlive it; the prepared path is
// captured by value.
tv::IsThisUpload recovered_upload_test(const JobEnv& env, const fs::path& prepared) {
    return
        [&env, prepared](const tv::TvArtwork& listed, const std::string& sent_date, const tv::ListedPicture& picture) {
            // No record time is given, so only the date sent with the upload decides whether the
            // item is a candidate.
            const UploadClaim claim{.image_date = sent_date, .uploaded_at = {}};
            // Items that are not candidates are "other"; candidates that cannot be confirmed are
            // "unchecked", never "upload".
            if (!listed_as_program_upload(listed, claim)) return tv::UploadVerdict::other;
            const std::optional<std::string> bytes = picture();
            if (!bytes) {
                log::info(fmt::format("The TV sent no picture of its new artwork {}, so it could not be checked",
                                      listed.content_id));
                return tv::UploadVerdict::unchecked;
            }
            // The prepared image's signature is read only once an item passed the listing check
            // and its picture came.
            auto mine = library::image_signature(prepared);
            if (!mine) {
                log::error(fmt::format("Reading the prepared image to compare failed: {}", mine.error().text));
                return tv::UploadVerdict::unchecked;
            }
            // The picture is looked at from a file of its own, gone again right after.
            const fs::path file = library::unique_temporary_name(env.paths.prepared_dir / "tv-picture.jpg");
            if (auto written = data::write_file_durably(file, *bytes); !written) {
                log::error(fmt::format("Keeping the TV's picture of {} to compare failed: {}", listed.content_id,
                                       written.error().text));
                return tv::UploadVerdict::unchecked;
            }
            auto shown = library::image_signature(file);
            // The temporary file is removed whether or not its signature could be read; a failed
            // removal is only logged.
            if (auto removed = data::remove_file(file); !removed)
                log::error(fmt::format("Removing {} failed: {}", path_text(file), removed.error().text));
            // An unreadable picture falls through to "unchecked", the same as a picture that does
            // not match.
            if (shown && match_program_upload(listed, claim, *mine, *shown)) return tv::UploadVerdict::upload;
            log::info(
                fmt::format("The TV's picture of its new artwork {} is not the picture sent, so it is not taken "
                            "for the upload now",
                            listed.content_id));
            return tv::UploadVerdict::unchecked;
        };
}

namespace {

// The artworks new on the television since `pending` was sent that no record names.
std::vector<const tv::TvArtwork*> new_since(const JobEnv& env, const std::string& tv_id,
                                            const data::PendingUpload& pending,
                                            const std::vector<tv::TvArtwork>& inventory) {
    // Records without a snapshot of the artwork before the upload get no candidates at all.
    std::vector<const tv::TvArtwork*> added;
    if (!pending.inventory) return added;
    const std::set<std::string> before(pending.inventory->begin(), pending.inventory->end());
    // The returned pointers point into `inventory` and stay valid only while it lives unchanged.
    for (const auto& artwork : inventory)
        if (!before.contains(artwork.content_id) && !data::is_owned_on(env.ownership, tv_id, artwork.content_id))
            added.push_back(&artwork);
    return added;
}

// A pending record is checked by the date it was sent with.
UploadClaim claim_of(const data::PendingUpload& pending) {
    return {.image_date = pending.image_date, .uploaded_at = {}};
}
// A record from before records named their TV has no sent date, so it is checked by its record
// time.
UploadClaim claim_of(const data::OwnedArtwork& earlier) {
    return {.image_date = {}, .uploaded_at = earlier.uploaded_at};
}

// The pictures of the fetch, each read once when first asked for.
class FetchedPictures {
public:
    // The files are keyed by the ids as the television named them.
    explicit FetchedPictures(std::map<std::string, fs::path> files) : files_(std::move(files)) {}

    // Whether the set sent a picture of `content_id`.
    bool came(const std::string& content_id) const { return find(content_id) != files_.end(); }
    // Its signature; none when none came or it cannot be read.
    const library::ImageSignature* signature(const std::string& content_id) {
        auto file = find(content_id);
        if (file == files_.end()) return nullptr;
        // try_emplace makes each picture read at most once, and an unreadable one is remembered as
        // none, so it is not read again.
        auto [read, fresh] = read_.try_emplace(file->first);
        if (fresh)
            if (auto signature = library::image_signature(file->second)) read->second = std::move(*signature);
        return read->second ? &*read->second : nullptr;
    }

private:
    std::map<std::string, fs::path>::const_iterator find(const std::string& content_id) const {
        // Ids are compared with tv::same_content_id, not by exact key, so the lookup walks the
        // whole map.
        return std::find_if(files_.begin(), files_.end(),
                            [&](const auto& entry) { return tv::same_content_id(entry.first, content_id); });
    }

    std::map<std::string, fs::path> files_;
    std::map<std::string, std::optional<library::ImageSignature>> read_;
};

}  // namespace

SettledRecords settle_unconfirmed_uploads(JobEnv& env, bool earlier) {
    SettledRecords settled;
    data::Ownership& ownership = env.ownership;
    const std::string tv_id = env.television.identity();
    // Without a connected identity no record can be tied to a set, so nothing is settled.
    if (tv_id.empty()) return settled;
    auto& pending = ownership.pending;
    const bool any_pending =
        std::any_of(pending.begin(), pending.end(), [&](const auto& p) { return p.tv_id == tv_id; });
    // Earlier records are matched only when some remain from before records named their TV.
    earlier = earlier && !ownership.legacy_items.empty();
    if (!any_pending && !earlier) return settled;
    auto inventory = env.television.load_tv_inventory();
    // Without the artwork list, pending and earlier records all stay as they are for a later
    // connection.
    if (!inventory) {
        log::info(
            fmt::format("Upload records the TV has not confirmed stay undecided for now: {}", inventory.error().text));
        return settled;
    }

    // The first pass: the artworks listed as one of the uploads, whose pictures are fetched at once.
    std::vector<std::string> wanted;
    // Keeps the first order and drops repeats, since one artwork can be a candidate for several
    // records.
    auto want = [&](const std::string& content_id) {
        if (std::find(wanted.begin(), wanted.end(), content_id) == wanted.end()) wanted.push_back(content_id);
    };
    // Indexed like `pending`; its pointers point into `*inventory`, which must not change until
    // the second pass ends.
    std::vector<std::vector<const tv::TvArtwork*>> pending_listed(pending.size());
    for (std::size_t i = 0; i < pending.size(); ++i) {
        const data::PendingUpload& p = pending[i];
        // Records of other sets, or without a sent date, get no candidates here; the second pass
        // keeps or drops them.
        if (p.tv_id != tv_id || p.image_date.empty()) continue;
        for (const tv::TvArtwork* artwork : new_since(env, tv_id, p, *inventory))
            if (listed_as_program_upload(*artwork, claim_of(p))) {
                pending_listed[i].push_back(artwork);
                want(artwork->content_id);
            }
    }
    std::map<std::string, const tv::TvArtwork*> earlier_listed;
    if (earlier)
        for (const auto& legacy : ownership.legacy_items) {
            const std::string& content_id = legacy.first;
            const auto& artwork = legacy.second;
            // Legacy keys are looked up with tv::same_content_id, while the map below stays keyed
            // by the record's own id.
            auto entry = std::find_if(inventory->begin(), inventory->end(), [&](const tv::TvArtwork& a) {
                return tv::same_content_id(a.content_id, content_id);
            });
            if (entry != inventory->end() && listed_as_program_upload(*entry, claim_of(artwork))) {
                earlier_listed.emplace(content_id, &*entry);
                want(entry->content_id);
            }
        }
    if (!earlier_listed.empty())
        post_job_started(env.events, "Matching earlier upload records with this TV",
                         fmt::format("Fetching {} TV thumbnail(s) to match upload records from before records named "
                                     "their TV",
                                     earlier_listed.size()));
    // Nothing is fetched when no candidate was found; the fetch sets left_for_command when a
    // waiting command stopped it.
    FetchedPictures pictures(wanted.empty() ? std::map<std::string, fs::path>{}
                                            : fetch_tv_thumbnails(env, wanted, &settled.left_for_command));
    // A reconnect on the way may have reached another television: its pictures prove nothing.
    if (env.television.identity() != tv_id) {
        log::info("Upload records the TV has not confirmed stay undecided for now: the connection changed TVs");
        return settled;
    }

    // The second pass decides, by the pictures that came.
    bool recorded = false;
    // Collects the records that stay pending: those of other sets unchanged, and those still
    // waiting for pictures.
    std::vector<data::PendingUpload> kept;
    for (std::size_t i = 0; i < pending.size(); ++i) {
        data::PendingUpload& p = pending[i];
        if (p.tv_id != tv_id) {
            kept.push_back(std::move(p));
            continue;
        }
        auto not_named = [&](const std::string& why) {
            log::info(
                fmt::format("The upload of {} that the TV had not confirmed is not named: {}", p.source_path, why));
            ++settled.unmatched;
        };
        if (!p.inventory) {
            not_named("the TV's artwork before it was unknown");
            continue;
        }
        if (p.image_date.empty()) {
            not_named("its record does not keep the date it was sent with");
            continue;
        }
        std::vector<std::string> uploads;
        bool unseen = false;
        // Unset until needed, none when the upload's image cannot be read, else its signature;
        // computed at most once per record, and only after a picture came.
        std::optional<std::optional<library::ImageSignature>> prepared;
        for (const tv::TvArtwork* artwork : pending_listed[i]) {
            if (!pictures.came(artwork->content_id)) {
                unseen = true;
                continue;
            }
            if (!prepared) prepared = upload_signature(env, p.source_path, p.content_hash);
            const library::ImageSignature* shown = pictures.signature(artwork->content_id);
            if (*prepared && shown && match_program_upload(*artwork, claim_of(p), **prepared, *shown))
                uploads.push_back(artwork->content_id);
        }
        // With one candidate unseen and one matching, the record waits, since the unseen one may
        // also match; with two matching it is dropped at once whatever is unseen.
        if (unseen && uploads.size() <= 1) {
            // A picture that did not come may be the upload's: a later connection decides.
            log::info(
                fmt::format("The upload of {} that the TV had not confirmed stays unnamed for now: the TV did not "
                            "send the pictures of its new artwork",
                            p.source_path));
            kept.push_back(std::move(p));
            continue;
        }
        // No match or several: the record leaves the pending list and counts as unmatched.
        if (uploads.size() != 1) {
            if (!uploads.empty())
                not_named(fmt::format("{} new artworks on the TV could each be this upload", uploads.size()));
            else if (prepared && !*prepared)
                not_named("its image changed or cannot be read, so its picture cannot be compared");
            else
                not_named(fmt::format("none of the {} new artwork(s) on the TV is this upload",
                                      new_since(env, tv_id, p, *inventory).size()));
            continue;
        }
        // Exactly one match: it becomes an ownership record of this set.
        record_upload(env.state, ownership, tv_id, p.source_path, uploads.front(), p.source_fingerprint, p.content_hash,
                      p.started_at);
        std::string line = fmt::format("The upload of {} that the TV had not confirmed is {} on the TV", p.source_path,
                                       uploads.front());
        log::info(line);
        settled.named.push_back(std::move(line));
        recorded = true;
    }
    // Records named or dropped above leave the pending list; only `kept` remains.
    pending = std::move(kept);

    if (earlier) {
        std::size_t matched = 0;
        std::size_t kept_aside = 0;
        std::size_t undecided = 0;
        data::OwnedArtworks still_legacy;
        for (auto& [content_id, artwork] : ownership.legacy_items) {
            auto listed = earlier_listed.find(content_id);
            if (listed != earlier_listed.end() && !pictures.came(listed->second->content_id)) {
                // Listed as its upload, but its picture did not come: a later connection decides.
                still_legacy.emplace(content_id, std::move(artwork));
                ++undecided;
                continue;
            }
            bool match = false;
            if (listed != earlier_listed.end()) {
                const library::ImageSignature* shown = pictures.signature(listed->second->content_id);
                const auto prepared = upload_signature(env, artwork.source_path, artwork.content_hash);
                match =
                    shown && prepared && match_program_upload(*listed->second, claim_of(artwork), *prepared, *shown);
            }
            if (match) {
                // Every library record is attributed this id before ownership of it moves to this
                // set.
                for (auto& [key, record] : env.state.library)
                    data::attribute_earlier_content_id(record, tv_id, content_id);
                data::owned_on(ownership, tv_id)[content_id] = std::move(artwork);
                ++matched;
            } else {
                // Items that did not match are kept unattributed rather than dropped.
                ownership.unattributed[content_id] = std::move(artwork);
                ++kept_aside;
            }
        }
        ownership.legacy_items = std::move(still_legacy);
        settled.unmatched += kept_aside;
        // Set when any earlier record left the legacy list, matched or not, so the state is saved
        // and the window's marks refresh.
        settled.earlier_moved = matched + kept_aside > 0;
        recorded = recorded || matched > 0;
        log::info(
            fmt::format("Upload records from before records named their TV: {} matched to this TV, {} kept "
                        "unattributed (never used to delete), {} left for a later connection",
                        matched, kept_aside, undecided));
    }
    // Ownership is always saved, state only when records changed; save errors are only logged.
    SaveErrors saves;
    saves.save_ownership(env.paths, ownership);
    if (recorded || settled.earlier_moved) saves.save_state(env.paths, env.state);
    saves.log_only();
    return settled;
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
    // A first connection, with no id saved before, is never a different set.
    settled.different_tv = !before.empty() && before != tv_id;
    if (before != tv_id) {
        // The window's marks change only where a record is on one of the two.
        settled.marks_changed = marks_differ(worker.state, before, tv_id);
        worker.state.tv_id = tv_id;
        // A failed save is only logged; the identity stays set in memory.
        if (auto saved = data::save_state(worker.paths, worker.state); !saved)
            log::error(fmt::format("Saving the library state after connecting failed: {}", saved.error().text));
        if (settled.different_tv)
            log::info("This is a different TV from the one Easelry last used: only its own upload records apply");
    }
    JobEnv env = worker_job_env(worker, television);
    // Records of an earlier version are matched once per television and connection of
    // the program, unless a command went first.
    const bool earlier = worker.attribution_tried.insert(tv_id).second;
    SettledRecords records = settle_unconfirmed_uploads(env, earlier);
    // Named uploads and moved earlier records change which library items carry this set's marks.
    if (!records.named.empty() || records.earlier_moved) settled.marks_changed = true;
    // A command went first: the next session to this set matches the rest.
    if (records.left_for_command) worker.attribution_tried.erase(tv_id);
    // What stays unmatched is never deleted, and the window says so.
    if (!records.named.empty() || records.unmatched > 0)
        post_worker_event(worker.context, WorkerEvent::UploadsMatched{std::move(records.named), records.unmatched});
    // A reconnect while matching reached another set and settled it in turn: the answer
    // is about the set now connected, against the one before this settle began.
    if (const std::string now = television.identity(); !now.empty() && now != tv_id) {
        // `before` is the id from before this settle began, so a reconnect to the same set as
        // before counts as no change.
        settled.different_tv = !before.empty() && before != now;
        settled.marks_changed = true;
    }
    return settled;
}

Status check_expected_tv(const JobTelevision& television, const std::string& expected_tv_id) {
    // An empty expected id always fails, so a command from a list shown without an identity cannot
    // act.
    if (!expected_tv_id.empty() && television.identity() == expected_tv_id) return success();
    return Error(fmt::format("The TV at {} is not the one whose artwork list was shown. Refresh TV Art and try again",
                             television.address()));
}

}  // namespace easelry::worker
