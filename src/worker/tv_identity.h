#pragma once

#include <string>

#include "common/result.h"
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
// name no television against it once (see attribute_earlier_records). When a reconnect
// on the way reached another set, the answer is about that set.
SettledTelevision settle_television(WorkerState& worker, JobTelevision& television);

// Upload records written before records named their television are matched once,
// against the first television connected afterwards: a record is this television's
// only where its content list holds the id as it lists every upload of the program
// (listed_as_upload) and the picture it sends for that id now is the program's upload
// of the record's source, whose content hash is still the recorded one (shows_upload:
// far more tightly than the duplicate search asks; a look-alike photo never is). The
// thumbnail cached by an earlier version is never taken as proof: it was kept per id
// for whatever set answered. The pictures come the way the thumbnail refresh fetches
// them, reported to no one. The rest are kept unattributed and never used to delete
// or to mark.
// Nothing is decided when the content list cannot be read, or when the session ended
// up at another television. The matching says so as a job step, and a waiting
// command goes first: the records whose pictures did not come then stay for later
// and `left` is set. True when records moved.
bool attribute_earlier_records(JobEnv& env, bool* left);

// Deletions go only to the television the user's list came from: fails when the
// session reached another one ("No TV artwork was deleted" is for the caller).
Status check_expected_tv(const JobTelevision& television, const std::string& expected_tv_id);

}  // namespace easelry::worker
