#pragma once

#include <QString>

#include <functional>
#include <utility>

#include "main/shell_records.h"
#include "main/window/window_facade.h"

// The shell's side of the window's one dialog: confirmations, name prompts and
// notices, with the action each answer runs. A request that comes while another
// dialog is open waits and is shown once that one is answered, so no question is
// answered or dropped without the user having seen it.
namespace easelry::shell {

// Run at most once, with the window, on the UI thread.
using DialogAction = std::function<void(WindowFacade& window)>;

struct DialogRequest {
    QString title;
    QString message;
    QString confirm_label = QStringLiteral("Confirm");
    QString cancel_label = QStringLiteral("Cancel");
    DialogAction on_cancel;
    bool caution = false;

    DialogRequest(QString title_text, QString message_text)
        : title(std::move(title_text)), message(std::move(message_text)) {}
};

struct InputRequest {
    QString title;
    QString message;
    QString confirm_label = QStringLiteral("Save");
    QString placeholder;
    QString text;

    InputRequest(QString title_text, QString message_text)
        : title(std::move(title_text)), message(std::move(message_text)) {}
};

void show_confirm(WindowFacade& window, DialogRequest request, DialogAction on_confirm);
void show_input(WindowFacade& window, InputRequest request, DialogAction on_confirm);
void show_notice(WindowFacade& window, const QString& title, const QString& message);

// The action of a choice that leaves everything as it was (a canceled dialog): the
// status line says so, kind done.
DialogAction done_status_action(ShellContext shared, QString status);

// Nothing to do: the status line says so (kind done) and a notice tells why.
void show_done_notice(WindowFacade& window, const ShellContext& shared, const QString& status, const QString& title,
                      const QString& message);

// The input field's text without white space around it; the field is emptied.
QString take_dialog_input(WindowFacade& window);

// Connects the dialog's two answers to their handlers, for as long as `context` lives;
// once, before the event loop runs.
void wire_dialog_callbacks(WindowFacade& window, QObject& context);

// How many requests wait behind the open dialog.
int waiting_dialog_count(WindowFacade& window);

}  // namespace easelry::shell
