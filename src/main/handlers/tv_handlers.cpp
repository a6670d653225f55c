/*
 * Turns the TV page's actions into worker commands: each handler checks its input, puts up a
 * working status line, then hands exactly one command to the worker through send_worker_command.
 * Handlers that need an address take it from tv_address_for_command and stop when it yields none,
 * while discovery sends the trimmed field as it stands. checked_art_setting turns the four Art
 * Mode settings into the text that is sent. handle_apply_art_setting uses it and puts the
 * brightness-sensor box back whenever the setting does not reach the worker.
 */
#include "main/handlers/tv_handlers.h"

#include <QStringList>

#include <fmt/format.h>

#include "main/qt_text.h"
#include "main/status_line.h"
#include "main/worker_commands.h"
#include "tv/device/ipv4.h"

namespace easelry::shell {

namespace {

using worker::WorkerCommand;

}  // namespace

void handle_find_tv(WindowFacade& window, const HandlerEnv& env) {
    // The list is emptied before the search starts, so rows from an earlier discovery are not
    // shown beside the new results.
    window.discoveredTvs()->clear();
    show_working_status(window, QStringLiteral("Searching the local network"));
    // An empty field is allowed here: discovery then has no saved address to mark.
    send_worker_command(window, env.shared, env.worker, WorkerCommand::Discover{utf8(trimmed_tv_address(window))});
}

void handle_connect_tv(WindowFacade& window, const HandlerEnv& env) {
    auto address = tv_address_for_command(window);
    // With no usable address the handler ends here: no status line and no command.
    if (!address) return;
    show_working_status(window, QStringLiteral("Connecting, approve Easelry on the TV if prompted"));
    send_worker_command(window, env.shared, env.worker, WorkerCommand::Connect{*address});
}

void handle_use_discovered_tv(WindowFacade& window, const HandlerEnv& env, int row) {
    // The rows' buttons are disabled while a job runs; a click that slips through waits
    // for nothing and changes nothing.
    if (window.busy()) return;
    // The row index comes from the view and may no longer match the list, so both the row and its
    // address are checked again before use.
    const TvListItem* item = window.discoveredTvs()->row_at(row);
    if (!item || !tv::parse_ipv4(utf8(item->address))) {
        show_input_error(window, QStringLiteral("That discovered TV is no longer available in the list"));
        return;
    }
    // The row is copied before the window is changed, so the name and address used below do not
    // depend on the list row staying where it was.
    const TvListItem chosen = *item;
    window.setTvAddress(chosen.address);
    show_working_status(window, QStringLiteral("Connecting to %1").arg(chosen.name));
    // The command carries the chosen row's address, the same text just put into the address field.
    send_worker_command(window, env.shared, env.worker, WorkerCommand::Connect{utf8(chosen.address)});
}

void handle_set_art_mode(WindowFacade& window, const HandlerEnv& env, bool on) {
    auto address = tv_address_for_command(window);
    if (!address) return;
    show_working_status(window, on ? QStringLiteral("Entering Art Mode") : QStringLiteral("Exiting Art Mode"));
    send_worker_command(window, env.shared, env.worker, WorkerCommand::SetArtMode{*address, on});
}

void handle_read_art_settings(WindowFacade& window, const HandlerEnv& env) {
    auto address = tv_address_for_command(window);
    if (!address) return;
    show_working_status(window, QStringLiteral("Reading Art Mode settings"));
    send_worker_command(window, env.shared, env.worker, WorkerCommand::ReadArtModeSettings{*address});
}

// Only the four keys below are accepted; any other key is an error. Brightness is trimmed and may
// start with '-' only when range.min is below zero. It must have one to six digits and lie within
// the range. With a range of 0 to 10, " 007 " passes as 7 and is sent as "7", while "-3" fails
// because the '-' is counted as a non-digit.
Result<std::string> checked_art_setting(const QString& key, const QString& value, const BrightnessLimits& range) {
    if (key == QLatin1String("brightness")) {
        const QString text = value.trimmed();
        const qsizetype sign = range.min < 0 && text.startsWith(QLatin1Char('-')) ? 1 : 0;
        // At least one digit must follow the sign, so a lone "-" or an empty text fails, and six
        // digits keep the number far inside the range of toLongLong.
        bool digits = text.size() > sign && text.size() - sign <= 6;
        for (QChar c : text.mid(sign)) digits = digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
        // toLongLong yields 0 on text it cannot read, but such text has already made digits false.
        const std::int64_t number = text.toLongLong();
        if (!digits || number < range.min || number > range.max)
            return Error(fmt::format("Brightness must be a whole number from {} to {}", range.min, range.max));
        // The number is sent in its plain form, so leading zeros are dropped.
        return std::to_string(number);
    }
    if (key == QLatin1String("motion_sensitivity")) {
        // The match is exact and untrimmed, so " 2" is refused.
        if (value == QLatin1String("1") || value == QLatin1String("2") || value == QLatin1String("3"))
            return utf8(value);
        return Error("Motion sensitivity must be 1, 2 or 3");
    }
    if (key == QLatin1String("motion_timer")) {
        static const QStringList kChoices{QStringLiteral("off"), QStringLiteral("5"),  QStringLiteral("15"),
                                          QStringLiteral("30"),  QStringLiteral("60"), QStringLiteral("120"),
                                          QStringLiteral("240")};
        // QStringList::contains is case-sensitive here, so "off" passes and "Off" does not.
        if (kChoices.contains(value)) return utf8(value);
        return Error("Sleep after must be Off or 5, 15, 30, 60, 120 or 240 minutes");
    }
    if (key == QLatin1String("brightness_sensor")) {
        if (value == QLatin1String("on") || value == QLatin1String("off")) return utf8(value);
        return Error("Brightness sensor must be on or off");
    }
    // Only the first 40 characters of the key go into the message, which keeps it short for any
    // key.
    return Error(fmt::format("Unknown Art Mode setting: {}", utf8(key.left(40))));
}

// Checks the value, needs an address, and sends the command, in that order. Each way of stopping
// runs refused(), and only a command that was sent records the sensor's earlier state.
void handle_apply_art_setting(WindowFacade& window, const HandlerEnv& env, const QString& key, const QString& value) {
    const bool sensor = key == QLatin1String("brightness_sensor");
    // The box shows its new state already; whatever stops the setting puts the earlier one back.
    auto refused = [&] {
        // The box is set to the opposite of the requested value: a request for "on" puts the box
        // back to off, and any other value puts it back to on.
        if (sensor) window.setBrightnessSensor(value != QLatin1String("on"));
    };
    // The brightness limits come from the shared bookkeeping, not from the default
    // BrightnessLimits.
    auto checked = checked_art_setting(key, value, env.shared.bookkeeping->brightness_range);
    if (!checked) {
        show_input_error(window, qtext(checked.error().text));
        return refused();
    }
    auto address = tv_address_for_command(window);
    if (!address) return refused();
    show_working_status(window, QStringLiteral("Applying Art Mode setting"));
    // A command that could not be handed to the worker is treated like any other refusal.
    if (!send_worker_command(window, env.shared, env.worker,
                             WorkerCommand::ApplyArtModeSetting{*address, utf8(key), std::move(*checked)}))
        return refused();
    // This is recorded only after the command went out, and it is the state the box had before
    // this change.
    if (sensor) env.shared.bookkeeping->sensor_before_apply = value != QLatin1String("on");
}

}  // namespace easelry::shell
