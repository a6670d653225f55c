#pragma once

#include <string>

#include "common/result.h"
#include "tv/art/art_device_summary.h"
#include "tv/art/art_session.h"
#include "worker/worker_state.h"

// The worker's one Art session: reused while it answers, replaced by a connection
// that offers the saved token when it does not or when another address is asked for.
// The settings learn the address, token and certificate only from a connection that
// succeeded, so a mistyped address never costs the pairing.
namespace easelry::worker {

struct PairedSession {
    tv::ArtSession session;
    tv::DeviceSummary device;
    std::string status;             // "Authorized, new token saved", ...
    bool settings_changed = false;  // the save changed the worker's settings
};

// The live session for `address`: the slot's own after a version request as health
// check, else a fresh connection. A pointer into the slot, never null on success.
Result<tv::ArtSession*> ensure_art_session(WorkerState& worker, const std::string& address);

// The slot's session when it was opened for `address` (no check), else a new
// connection; on failure the slot keeps what it held. A save that changed the worker's
// settings is handed to the window as SettingsSaved.
Result<tv::ArtSession*> open_fresh_art_session(WorkerState& worker, const std::string& address);

// Connects and pairs; on success stores address, token and certificate pin in the
// worker's settings and saves them. The saved token is offered only to the address it
// was saved with.
Result<PairedSession> pair_and_save_token(WorkerState& worker, const std::string& address);

// The outcome of a request whose answer is not needed.
template <class T>
Status as_status(const Result<T>& result) {
    if (result) return success();
    return result.error();
}

// Drops the slot's session (its socket closes without a closing handshake).
void close_session(WorkerState& worker);

}  // namespace easelry::worker
