#include "worker/settings_commands.h"

#include "data/settings.h"
#include "worker/worker_context.h"

namespace easelry::worker {

void run_save_settings(WorkerState& worker, const WorkerCommand::SaveSettings& command) {
    // The address is the one the user typed. The token and the certificate pin are
    // learnt only by connecting: a window copy sent before the latest connection was
    // applied must not undo them, and the pin keeps the token from another television.
    data::Settings wanted = command.settings;
    wanted.token = worker.settings.token;
    wanted.tv_cert_sha256 = worker.settings.tv_cert_sha256;
    // Only the import of the earlier folder records its start.
    wanted.library_import_started = worker.settings.library_import_started;
    if (worker.options.sync_startup_entry) {
        if (Status entry = worker.options.sync_startup_entry(wanted.start_with_windows, wanted.start_minimized);
            !entry) {
            post_job_failed(worker.context, "Windows startup", entry.error().text, false);
            return;
        }
    }
    if (auto saved = data::save_settings(worker.paths.settings_file, wanted); !saved) {
        post_job_failed(worker.context, "Settings", saved.error().text, false);
        return;
    }
    worker.settings = std::move(wanted);
    post_worker_event(worker.context, WorkerEvent::SettingsSaved{worker.settings, false});
}

}  // namespace easelry::worker
