#pragma once

#include <QString>

#include "main/shell_records.h"
#include "main/window/window_facade.h"
#include "worker/worker_event.h"

// The worker's events applied to the window, the UI caches and the settings copy:
// one overload of apply_worker_event per event, and the one that takes any event.
// Runs on the UI thread, in the order the worker posted them.
namespace easelry::shell {

void apply_worker_event(WindowFacade& window, const ShellContext& shared, const worker::WorkerEvent& event);

// The events that follow report to the page that queued the command; thumbnails left
// over report to the TV Art page, the daily rotation to the Automation page.
void apply_worker_event(WindowFacade& window, const ShellContext& shared, const worker::WorkerEvent::WorkBegun& e);
void apply_worker_event(WindowFacade& window, const ShellContext& shared, const worker::WorkerEvent::JobStarted& e);
void apply_worker_event(WindowFacade& window, const ShellContext& shared,
                        const worker::WorkerEvent::DiscoveryFinished& e);
void apply_worker_event(WindowFacade& window, const ShellContext& shared, const worker::WorkerEvent::Connected& e);
void apply_worker_event(WindowFacade& window, const ShellContext& shared, const worker::WorkerEvent::ArtModeState& e);
// Takes the brightness range the answer states and ends a "Brightness sensor" apply.
void apply_worker_event(WindowFacade& window, const ShellContext& shared,
                        const worker::WorkerEvent::ArtModeSettings& e);
void apply_worker_event(WindowFacade& window, const ShellContext& shared, const worker::WorkerEvent::LibraryLoaded& e);
void apply_worker_event(WindowFacade& window, const ShellContext& shared, const worker::WorkerEvent::ImportProgress& e);
void apply_worker_event(WindowFacade& window, const ShellContext& shared, const worker::WorkerEvent::JobFinished& e);
void apply_worker_event(WindowFacade& window, const ShellContext& shared, const worker::WorkerEvent::UploadProgress& e);
void apply_worker_event(WindowFacade& window, const ShellContext& shared, const worker::WorkerEvent::UploadFinished& e);
void apply_worker_event(WindowFacade& window, const ShellContext& shared, const worker::WorkerEvent::ScanProgress& e);
void apply_worker_event(WindowFacade& window, const ShellContext& shared, const worker::WorkerEvent::UploadSkipped& e);
void apply_worker_event(WindowFacade& window, const ShellContext& shared, const worker::WorkerEvent::MirrorProgress& e);
void apply_worker_event(WindowFacade& window, const ShellContext& shared, const worker::WorkerEvent::MirrorFinished& e);
void apply_worker_event(WindowFacade& window, const ShellContext& shared,
                        const worker::WorkerEvent::DuplicateProgress& e);
void apply_worker_event(WindowFacade& window, const ShellContext& shared,
                        const worker::WorkerEvent::DuplicatesFinished& e);
void apply_worker_event(WindowFacade& window, const ShellContext& shared, const worker::WorkerEvent::MatteProgress& e);
void apply_worker_event(WindowFacade& window, const ShellContext& shared, const worker::WorkerEvent::MatteFinished& e);
void apply_worker_event(WindowFacade& window, const ShellContext& shared,
                        const worker::WorkerEvent::TvArtworkLoaded& e);
void apply_worker_event(WindowFacade& window, const ShellContext& shared,
                        const worker::WorkerEvent::ThumbnailsLoaded& e);
void apply_worker_event(WindowFacade& window, const ShellContext& shared, const worker::WorkerEvent::SettingsSaved& e);
// A failed Art Mode setting puts the "Brightness sensor" box back; a failed rotation
// switch shows the stored flag again.
void apply_worker_event(WindowFacade& window, const ShellContext& shared, const worker::WorkerEvent::JobFailed& e);
// Appends the deletion's activity line; the deleted artwork's images lose "On TV" at once.
// A deletion that was the whole job shows its outcome.
void apply_worker_event(WindowFacade& window, const ShellContext& shared, const worker::WorkerEvent::ArtworkDeleted& e);

// The page says that the TV has yet to confirm the upload under way.
void apply_worker_event(WindowFacade& window, const ShellContext& shared,
                        const worker::WorkerEvent::UploadConfirming& e);
// Activity names each upload named; uploads left unmatched are said there and on the
// page of the work that connected, after its outcome too.
void apply_worker_event(WindowFacade& window, const ShellContext& shared, const worker::WorkerEvent::UploadsMatched& e);

// The status and one activity line say that a job reached another television.
void apply_worker_event(WindowFacade& window, const ShellContext& shared,
                        const worker::WorkerEvent::OtherTelevision& e);

// Art Mode is on when the text, trimmed, is "on" in any letter case.
bool art_mode_is_on(const QString& state);

}  // namespace easelry::shell
