#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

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
// one the library's marks follow (saving the state), and settles the records of uploads
// it never confirmed (settle_unconfirmed_uploads; the records that name no television
// once per television). What was named, and how many uploads stay unmatched, goes to
// the window (WorkerEvent::UploadsMatched). When a reconnect on the way reached another
// set, the answer is about that set.
SettledTelevision settle_television(WorkerState& worker, JobTelevision& television);

// What the program knows of one of its uploads that the television never confirmed.
struct UploadClaim {
    // The "image_date" text sent with the image; empty when none was kept.
    std::string image_date;
    // A record of an earlier version, which kept no date: when it was recorded (RFC
    // 3339, local time).
    std::string uploaded_at;
};

// Seconds before an earlier record's `uploaded_at` within which its upload's date lies.
inline constexpr long long kEarlierUploadWindowSeconds = 120;

// The one rule by which an artwork the television did not announce is known as the
// program's upload: when "image_added" never came, for a pending record at the next
// connection, and for a record of an earlier version. It is listed as a My Photos item
// of exactly the prepared size (3840 x 2160) with the date the program sent (an earlier
// record: a date within the two minutes before its `uploaded_at`, both in the local time
// they were written in), and the picture the set sends of it passes the upload guard
// against the prepared image (library::is_thumbnail_of). The date is the evidence: every
// personal photo is numbered alike on every set, and a set scales and re-encodes its
// thumbnails, so a resemblance can neither prove an upload nor tell it from a look-alike;
// the picture only guards against another app's upload in the same second.
//
// Dates are read as sets write them, field by field: "2024:12:10 0:3:4" too. Seconds of
// one digit `d` are the sent second `s` when s == d, or when s / 10 == d (a set that
// cut the second digit).
bool match_program_upload(const tv::TvArtwork& listed, const UploadClaim& claim,
                          const library::ImageSignature& prepared, const library::ImageSignature& shown);
// The listing half of that rule: only such an artwork's picture is worth fetching.
bool listed_as_program_upload(const tv::TvArtwork& listed, const UploadClaim& claim);

// The recovery's test (tv::UploadHooks::is_this_upload) for the upload of `prepared`:
// match_program_upload with the date the upload was sent with and the picture the set
// sends. An artwork listed as the upload whose picture did not come, or did not pass,
// is unchecked: nothing is named, and the pending record stays for the next connection.
tv::IsThisUpload recovered_upload_test(const JobEnv& env, const std::filesystem::path& prepared);

// What one connection made of the records of uploads its television never confirmed.
struct SettledRecords {
    // One line for each pending upload named: "The upload of Lakes/a.jpg that the TV
    // had not confirmed is MY_F0006 on the TV".
    std::vector<std::string> named;
    // Pending uploads no artwork on the television is (their records went, and nothing
    // ever deletes their artwork, should the set hold it), and earlier records kept
    // unattributed.
    std::size_t unmatched = 0;
    // Records of an earlier version were matched or kept aside.
    bool earlier_moved = false;
    // A command waited: the records whose pictures had not come stay for later.
    bool left_for_command = false;
};

// One pass over one content list and one fetch of pictures, for the session in the
// slot, by match_program_upload:
// - a pending upload of this television is named by the one artwork, new since it was
//   sent and named by no record, that is its upload; otherwise the television did not
//   keep it (or cannot tell which) and the record goes (logged). A record kept without
//   its date is never named.
// - with `earlier`, upload records written before records named their television: a
//   record is this television's only where the list holds its id as its upload (its
//   source's preparation is the picture to guard with, while the source's content hash
//   is still the recorded one); the rest are kept unattributed and never used to delete
//   or to mark. The thumbnail cached by an earlier version is never looked at.
// The pictures come the way the thumbnail refresh fetches them, reported to no one.
// Nothing is decided, and the records stay, when the content list cannot be read or
// the session ended up at another television; a record whose picture did not come
// stays too. The matching of earlier records shows as a job step, and a waiting command
// goes first.
SettledRecords settle_unconfirmed_uploads(JobEnv& env, bool earlier);

// Deletions go only to the television the user's list came from: fails when the
// session reached another one ("No TV artwork was deleted" is for the caller).
Status check_expected_tv(const JobTelevision& television, const std::string& expected_tv_id);

}  // namespace easelry::worker
