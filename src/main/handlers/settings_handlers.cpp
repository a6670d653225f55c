#include "main/handlers/settings_handlers.h"

#include <QRegularExpression>

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "common/ascii.h"
#include "data/log.h"
#include "main/qt_text.h"
#include "main/status_line.h"
#include "main/worker_commands.h"
#include "update/release.h"

namespace easelry::shell {

namespace {

constexpr auto kBadRotationTime = "Enter the rotation time as HH:MM, from 00:00 to 23:59";

// A failure to hand something to another program: the log and the activity log get
// "what: cause"; the page's status says what failed, with the cause under it. It is no
// job's: the window's status line, which other pages show as the work running, and
// Last error stay as they are.
void report_open_failure(WindowFacade* window, const char* what, const std::string& cause) {
    const std::string message = fmt::format("{}: {}", what, cause);
    log::error(message);
    if (!window) return;
    if (const auto page = window->reportingPage())
        window->setPageStatus(*page, QString::fromUtf8(what), StatusKind::Failed, qtext(cause));
    append_activity_line(*window, QStringLiteral("ERROR %1").arg(qtext(message)));
}

// The other program opened what was asked: an earlier failure to open is no longer true.
void report_opened(WindowFacade* window) {
    if (!window) return;
    if (const auto page = window->reportingPage()) window->setPageStatus(*page, QString(), StatusKind::Idle);
}

}  // namespace

std::optional<QString> normalized_rotation_time(const QString& text) {
    static const QRegularExpression kTime(QStringLiteral("^([0-9]{1,2}):([0-9]{2})$"));
    const auto match = kTime.match(text.trimmed());
    if (!match.hasMatch()) return std::nullopt;
    const int hour = match.captured(1).toInt();
    const int minute = match.captured(2).toInt();
    if (hour > 23 || minute > 59) return std::nullopt;
    return QStringLiteral("%1:%2").arg(hour, 2, 10, QLatin1Char('0')).arg(minute, 2, 10, QLatin1Char('0'));
}

int shown_retention(std::uint32_t stored) {
    constexpr auto kLargest = static_cast<std::uint32_t>(std::numeric_limits<int>::max());
    return static_cast<int>(std::clamp<std::uint32_t>(stored, 1, kLargest));
}

std::uint32_t stored_retention(int count, std::uint32_t stored) {
    if (count < 1) return 1;
    if (count == shown_retention(stored) && stored > static_cast<std::uint32_t>(count)) return stored;
    return static_cast<std::uint32_t>(count);
}

namespace {

// Every field but the rotation time.
data::Settings fields_over(const WindowFacade& window, data::Settings base) {
    // The address as every command sends it: a saved address with blanks would not
    // match the connected one, and the pairing token would be dropped.
    base.tv_ip = utf8(trimmed_tv_address(window));
    base.rotation_enabled = window.rotationEnabled();
    base.selection = window.selectionOrder() == QLatin1String("Sequential") ? "sequential" : "random_no_repeat";
    base.tv_retention = stored_retention(window.retentionCount(), base.tv_retention);
    base.start_with_windows = window.startWithWindows();
    base.start_minimized = window.startMinimized();
    // No control sets connect_on_startup: the stored choice stays.
    base.no_matte_by_default = window.removeMatte();
    base.theme = ascii_lower(utf8(window.theme()));
    return base;
}

}  // namespace

Result<data::Settings> settings_from_window(const WindowFacade& window, data::Settings base) {
    const auto time = normalized_rotation_time(window.rotationTime());
    if (!time) return Error(kBadRotationTime);
    base = fields_over(window, std::move(base));
    base.rotation_time = utf8(*time);
    return base;
}

namespace {

enum class SavedFrom { SettingsPage, AutomationPage };

void save_settings_from(WindowFacade& window, const HandlerEnv& env, SavedFrom page) {
    auto built = settings_from_window(window, env.shared.settings->copy());
    const bool time_taken = built.ok();
    if (!built) {
        if (page == SavedFrom::AutomationPage) {
            window.setRotationTimeError(qtext(built.error().text));
            show_input_error(window, qtext(built.error().text));
            return;
        }
        // A time still being typed on the Automation page: the stored one stays, and
        // the field keeps its text, marked as refused, so it is not taken for the one in use.
        window.setRotationTimeError(qtext(built.error().text));
        built = fields_over(window, env.shared.settings->copy());
    }
    data::Settings wanted = std::move(*built);
    // The fields show what is stored.
    if (time_taken) {
        window.setRotationTime(qtext(wanted.rotation_time));
        window.setRotationTimeError({});
    }
    window.setRetentionCount(shown_retention(wanted.tv_retention));
    env.shared.stay_in_tray->store(wanted.rotation_enabled);
    if (env.follow_settings) env.follow_settings(wanted);
    show_working_status(window, QStringLiteral("Saving settings"));
    send_worker_command(window, env.shared, env.worker, worker::WorkerCommand::SaveSettings{std::move(wanted)});
}

}  // namespace

void handle_save_settings(WindowFacade& window, const HandlerEnv& env) {
    save_settings_from(window, env, SavedFrom::SettingsPage);
}

void handle_save_automation(WindowFacade& window, const HandlerEnv& env) {
    save_settings_from(window, env, SavedFrom::AutomationPage);
}

void handle_run_rotation_now(WindowFacade& window, const HandlerEnv& env) {
    show_working_status(window, QStringLiteral("Running artwork rotation"));
    send_worker_command(window, env.shared, env.worker, worker::WorkerCommand::RunRotationNow{});
}

void handle_open_download_page(WindowFacade& window, const HandlerEnv& env) {
    // The address comes from the update server: only a web page over https is opened.
    const std::string url = utf8(window.updateUrl());
    Status opened = success();
    if (!update::is_openable_download_url(url)) opened = Error("the address is not an https address");
    else opened = env.desktop->open_download_page(window.updateUrl());
    if (!opened) report_open_failure(&window, "Could not open the download page", opened.error().text);
    else report_opened(&window);
}

void handle_open_data_folder(WindowFacade* window, const HandlerEnv& env) {
    Status opened = env.desktop->open_folder(env.paths.data_dir);
    if (!opened) report_open_failure(window, "Could not open the data folder", opened.error().text);
    else report_opened(window);
}

void request_cancel_after_current_item(const HandlerEnv& env) { worker::request_cancel_after_current_item(env.worker); }

}  // namespace easelry::shell
