#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "common/result.h"
#include "library/signatures.h"
#include "tv/art/art_artwork_requests.h"
#include "tv/art/art_upload.h"
#include "worker/job_env.h"
#include "worker/job_television.h"
#include "worker/worker_state.h"

// Which television the worker is talking to. A television is known by the SHA-256 of
// the certificate its Art channel presents: the TLS handshake proves it before the
// pairing token is sent, and the program keeps it already as the token's pin. Upload
// records, cached thumbnails and the library's "on TV" marks belong to one identity.
namespace easelry::worker {

struct SettledTelevision {
    // The records named another television than the one now connected.
    bool different_tv = false;
    // The library's "on TV" marks now follow another television, or records of an
    // earlier version were matched to this one: the library view must be rebuilt.
    bool marks_changed = false;
};

// After `television` opened a session in the worker's slot: makes its television the
// one the library's marks follow (saving the state), and matches upload records that
// name no television against it once (see attribute_earlier_records), after naming the
// uploads it had not confirmed (settle_pending_uploads). What was named, and how many
// uploads stay unmatched, goes to the window (WorkerEvent::UploadsMatched). When a
// reconnect on the way reached another set, the answer is about that set.
SettledTelevision settle_television(WorkerState& worker, JobTelevision& television);

// What the program knows of one of its uploads that the television never confirmed.
struct UploadClaim {
    // The "image_date" text sent with the image; empty when none was kept.
    std::string image_date;
    // A record of an earlier version, which kept no date: when it was recorded (RFC
    // 3339, local time).
    std::string uploaded_at;
    // The image as the program prepared it; none when it cannot be had any more.
    std::optional<library::ImageSignature> prepared;
};

enum class UploadMatch {
    no,
    yes,
    // Listed as the upload; only the set's picture of it can still say no.
    needs_picture,
};

// Seconds before an earlier record's `uploaded_at` within which its upload's date lies.
inline constexpr long long kEarlierUploadWindowSeconds = 120;

// The one rule by which an artwork the television did not announce is known as the
// program's upload: when "image_added" never came, for a pending record at the next
// connection, and for a record of an earlier version. It is listed as a My Photos item of
// exactly the prepared size (3840 x 2160) with the date the program sent (an earlier
// record: a date within the two minutes before its `uploaded_at`, both in the local time
// they were written in) and, where the set sends a thumbnail, that picture passes the
// duplicate search's test against the prepared image. The date is the evidence: every
// personal photo is numbered alike on every set, and a set scales and re-encodes its
// thumbnails, so a resemblance can neither prove an upload nor tell it from a look-alike;
// the picture only guards against another app's upload in the same second.
// `thumbnail` is the picture the set sent, null when none came.
UploadMatch match_program_upload(const tv::TvArtwork& listed, const UploadClaim& claim,
                                 const std::filesystem::path* thumbnail);

// The recovery's test (tv::UploadHooks::is_this_upload) for the upload of `prepared`
// whose date `sent_date` holds by then: match_program_upload with the picture the set
// sends. Where no picture comes, nothing is named: the pending record stays for the
// next connection.
tv::IsThisUpload recovered_upload_test(const JobEnv& env, const std::string& sent_date,
                                       const std::filesystem::path& prepared);

// Upload records written before records named their television are matched once,
// against the first television connected afterwards: a record is this television's
// only where its content list holds the id as match_program_upload says of the record
// (its source's preparation is the picture to guard with, while the source's content
// hash is still the recorded one). The thumbnail cached by an earlier version is never
// looked at: it was kept per id for whatever set answered. The pictures come the way
// the thumbnail refresh fetches them, reported to no one. The rest are kept
// unattributed (counted in `kept_aside`) and never used to delete or to mark.
// Nothing is decided when the content list cannot be read, or when the session ended
// up at another television. The matching says so as a job step, and a waiting
// command goes first: the records whose pictures did not come then stay for later
// and `left` is set. True when records moved.
bool attribute_earlier_records(JobEnv& env, bool* left, std::size_t* kept_aside = nullptr);

// Deletions go only to the television the user's list came from: fails when the
// session reached another one ("No TV artwork was deleted" is for the caller).
Status check_expected_tv(const JobTelevision& television, const std::string& expected_tv_id);

}  // namespace easelry::worker
