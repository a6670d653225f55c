#pragma once

#include "main/shell_records.h"
#include "main/window/window_facade.h"
#include "worker/worker_event.h"

// The worker's events applied to the window, the UI caches and the settings copy,
// one function per event. Runs on the UI thread, in the order the worker posted them.
namespace easelry::shell {

void apply_worker_event(WindowFacade& window, const ShellContext& shared, const worker::WorkerEvent& event);

void apply_job_started(WindowFacade& window, const worker::WorkerEvent::JobStarted& e);
void apply_discovery_finished(WindowFacade& window, const worker::WorkerEvent::DiscoveryFinished& e);
void apply_connected(WindowFacade& window, const ShellContext& shared, const worker::WorkerEvent::Connected& e);
void apply_art_mode_state(WindowFacade& window, const worker::WorkerEvent::ArtModeState& e);
void apply_art_mode_settings(WindowFacade& window, const worker::WorkerEvent::ArtModeSettings& e);
void apply_library_loaded(WindowFacade& window, const ShellContext& shared,
                          const worker::WorkerEvent::LibraryLoaded& e);
void apply_import_progress(WindowFacade& window, const worker::WorkerEvent::ImportProgress& e);
void apply_job_finished(WindowFacade& window, const ShellContext& shared, const worker::WorkerEvent::JobFinished& e);
void apply_upload_progress(WindowFacade& window, const worker::WorkerEvent::UploadProgress& e);
void apply_upload_finished(WindowFacade& window, const worker::WorkerEvent::UploadFinished& e);
void apply_scan_progress(WindowFacade& window, const worker::WorkerEvent::ScanProgress& e);
void apply_upload_skipped(WindowFacade& window, const worker::WorkerEvent::UploadSkipped& e);
void apply_mirror_progress(WindowFacade& window, const worker::WorkerEvent::MirrorProgress& e);
void apply_mirror_finished(WindowFacade& window, const worker::WorkerEvent::MirrorFinished& e);
void apply_duplicate_progress(WindowFacade& window, const worker::WorkerEvent::DuplicateProgress& e);
void apply_duplicates_finished(WindowFacade& window, const worker::WorkerEvent::DuplicatesFinished& e);
void apply_matte_progress(WindowFacade& window, const worker::WorkerEvent::MatteProgress& e);
void apply_matte_finished(WindowFacade& window, const worker::WorkerEvent::MatteFinished& e);
void apply_tv_artwork_loaded(WindowFacade& window, const worker::WorkerEvent::TvArtworkLoaded& e);
void apply_thumbnails_loaded(WindowFacade& window, const worker::WorkerEvent::ThumbnailsLoaded& e);
void apply_settings_saved(WindowFacade& window, const ShellContext& shared,
                          const worker::WorkerEvent::SettingsSaved& e);
void apply_job_failed(WindowFacade& window, const worker::WorkerEvent::JobFailed& e);
// Appends the deletion's activity line; the deleted artwork's images lose "On TV" at once.
void apply_artwork_deleted(WindowFacade& window, const ShellContext& shared,
                           const worker::WorkerEvent::ArtworkDeleted& e);

// Art Mode is on when the text, trimmed, is "on" in any letter case.
bool art_mode_is_on(const QString& state);

}  // namespace easelry::shell
