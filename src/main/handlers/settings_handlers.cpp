#include "main/handlers/settings_handlers.h"

#include <algorithm>

#include <fmt/format.h>

#include "common/ascii.h"
#include "data/log.h"
#include "main/status_reporting.h"

namespace easelry::shell {

namespace {}  // namespace

data::Settings settings_from_window(const WindowFacade& window, data::Settings base) {
    base.tv_ip = utf8(trimmed_tv_address(window));
    base.rotation_enabled = window.rotationEnabled();
    base.rotation_time = utf8(window.rotationTime());
    base.selection = window.selectionOrder() == QLatin1String("Sequential") ? "sequential" : "random_no_repeat";
    base.tv_retention = static_cast<std::uint32_t>(std::max(1, window.retentionCount()));
    base.start_with_windows = window.startWithWindows();
    base.start_minimized = window.startMinimized();
    base.connect_on_startup = true;
    base.no_matte_by_default = window.removeMatte();
    base.theme = ascii_lower(utf8(window.theme()));
    return base;
}

void handle_save_settings(WindowFacade& window, const HandlerEnv& env) {
    data::Settings wanted = settings_from_window(window, env.shared.settings->copy());
    env.shared.stay_in_tray->store(wanted.rotation_enabled);
    if (env.services->set_tray_visible) env.services->set_tray_visible(wanted.rotation_enabled);
    if (env.services->apply_theme) env.services->apply_theme(window, qtext(wanted.theme));
    show_working_status(window, QStringLiteral("Saving settings"));
    send_worker_command(window, env.worker, worker::WorkerCommand::SaveSettings{std::move(wanted)});
}

void handle_run_rotation_now(WindowFacade& window, const HandlerEnv& env) {
    show_working_status(window, QStringLiteral("Running artwork rotation"));
    send_worker_command(window, env.worker, worker::WorkerCommand::RunRotationNow{});
}

void handle_open_download_page(WindowFacade& window, const HandlerEnv& env) {
    if (!env.services->shell_open) return;
    if (auto opened = env.services->shell_open(window.updateUrl()); !opened)
        log::error(fmt::format("Could not open the download page: {}", opened.error().text));
}

void handle_open_data_folder(const HandlerEnv& env) {
    if (env.services->open_folder) env.services->open_folder(env.paths.data_dir);
}

void request_cancel_after_current_item(const HandlerEnv& env) { worker::request_cancel_after_current_item(env.worker); }

}  // namespace easelry::shell
