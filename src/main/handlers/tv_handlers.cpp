#include "main/handlers/tv_handlers.h"

#include "main/status_reporting.h"

namespace easelry::shell {

namespace {

using worker::WorkerCommand;

QString or_default(const std::string& text, const char* fallback) {
    QString value = qtext(text);
    return value.trimmed().isEmpty() ? QString::fromLatin1(fallback) : value;
}

}  // namespace

TvListItem build_tv_rows(const tv::DiscoveredTv& tv) {
    TvListItem row;
    row.address = qtext(tv.address);
    if (!tv.reachable) {
        row.name = tv.is_saved ? QStringLiteral("Saved TV") : QStringLiteral("Samsung TV");
        row.details = QStringLiteral("%1  |  Currently unreachable  |  %2")
                          .arg(tv.is_saved ? QStringLiteral("Previously selected")
                                           : QStringLiteral("Discovery response received"),
                               row.address);
        return row;
    }
    row.name = or_default(tv.name, "Samsung TV");
    QString frame = tv.frame_tv_support == tv::FrameTvSupport::Yes  ? QStringLiteral("The Frame")
                    : tv.frame_tv_support == tv::FrameTvSupport::No ? QStringLiteral("Not a Frame")
                                                                    : QStringLiteral("Frame support not reported");
    row.details = (tv.is_saved ? QStringLiteral("Saved  |  ") : QString()) +
                  QStringLiteral("%1  |  %2  |  %3  |  %4")
                      .arg(or_default(tv.model, "Model not reported"), frame,
                           or_default(tv.power_state, "Power state unknown"), row.address);
    row.is_frame = tv.frame_tv_support == tv::FrameTvSupport::Yes;
    row.reachable = true;
    return row;
}

void handle_find_tv(WindowFacade& window, const HandlerEnv& env) {
    window.discoveredTvs()->clear();
    show_working_status(window, QStringLiteral("Searching the local network"));
    // An empty field is allowed here: discovery then has no saved address to mark.
    send_worker_command(window, env.worker, WorkerCommand::Discover{utf8(trimmed_tv_address(window))});
}

void handle_connect_tv(WindowFacade& window, const HandlerEnv& env) {
    auto address = tv_address_for_command(window);
    if (!address) return;
    show_working_status(window, QStringLiteral("Connecting, approve Easelry on the TV if prompted"));
    send_worker_command(window, env.worker, WorkerCommand::Connect{*address});
}

void handle_use_discovered_tv(WindowFacade& window, const HandlerEnv& env, int row) {
    const TvListItem* item = window.discoveredTvs()->row_at(row < 0 ? 0 : row);
    if (!item) {
        show_input_error(window, QStringLiteral("That discovered TV is no longer available in the list"));
        return;
    }
    const TvListItem chosen = *item;
    window.setTvAddress(chosen.address);
    show_working_status(window, QStringLiteral("Connecting to %1").arg(chosen.name));
    send_worker_command(window, env.worker, WorkerCommand::Connect{utf8(chosen.address)});
}

void handle_set_art_mode(WindowFacade& window, const HandlerEnv& env, bool on) {
    auto address = tv_address_for_command(window);
    if (!address) return;
    show_working_status(window, on ? QStringLiteral("Entering Art Mode") : QStringLiteral("Exiting Art Mode"));
    send_worker_command(window, env.worker, WorkerCommand::SetArtMode{*address, on});
}

void handle_read_art_settings(WindowFacade& window, const HandlerEnv& env) {
    auto address = tv_address_for_command(window);
    if (!address) return;
    show_working_status(window, QStringLiteral("Reading Art Mode settings"));
    send_worker_command(window, env.worker, WorkerCommand::ReadArtModeSettings{*address});
}

void handle_apply_art_setting(WindowFacade& window, const HandlerEnv& env, const QString& key, const QString& value) {
    auto address = tv_address_for_command(window);
    if (!address) return;
    show_working_status(window, QStringLiteral("Applying Art Mode setting"));
    send_worker_command(window, env.worker, WorkerCommand::ApplyArtModeSetting{*address, utf8(key), utf8(value)});
}

}  // namespace easelry::shell
