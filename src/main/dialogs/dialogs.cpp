/*
 * Shows confirm, input and notice dialogs one at a time on the window's single DialogState
 * overlay. Each show_ function hands the queue a closure that fills the overlay, stores the
 * actions for the answer and opens it; the queue runs that closure at once or holds it while
 * another dialog is open. The confirm and cancel signals, wired by wire_dialog_callbacks, reach
 * answer, which takes the stored actions, runs one, then shows the next held request or closes the
 * overlay.
 */
#include "main/dialogs/dialogs.h"

#include <QPointer>

#include <deque>
#include <optional>

#include "main/status_line.h"

namespace easelry::shell {

namespace {

enum class Answer { Confirm, Cancel };

// The actions of the dialog on show and the requests waiting behind it. It lives as a
// child of the window's DialogState, so it ends with the window.
class DialogQueue : public QObject {
public:
    explicit DialogQueue(DialogState* state) : QObject(state) {}

    // What the open dialog's two buttons do; a notice stores it empty, so answering it runs
    // nothing.
    struct Pending {
        DialogAction on_confirm;
        DialogAction on_cancel;
        // The page whose handler asked: the answer's action reports there.
        std::optional<Pages::Page> page;
    };

    // Shows at once, or waits while another dialog is open and not being answered.
    void request(WindowFacade& window, std::function<void(WindowFacade&)> show) {
        // While an answer's action runs, the first dialog it opens takes the overlay
        // over; anything after that waits like any other request.
        if (window.dialog()->open() && (!answering_ || shown_while_answering_)) {
            waiting_.push_back(std::move(show));
            return;
        }
        // Only the first dialog shown during an answer's action passes this way; a second one
        // finds the overlay open and the flag set, and waits.
        if (answering_) shown_while_answering_ = true;
        show(window);
    }

    void store(Pending pending) { pending_ = std::move(pending); }

    void answer(QPointer<WindowFacade> window, Answer answer) {
        // The slot is emptied before the action runs, so the action may open a dialog.
        Pending taken = std::exchange(pending_, Pending{});
        DialogAction action = answer == Answer::Confirm ? std::move(taken.on_confirm) : std::move(taken.on_cancel);
        const std::optional<Pages::Page> taken_page = taken.page;
        // The action not chosen is dropped here, before the chosen one runs.
        taken = Pending{};
        // With the window gone no action runs, but the slot is already empty.
        if (!window) return;
        ReportFor reporting(*window, taken_page);
        answering_ = true;
        shown_while_answering_ = false;
        // Clears the flag on every way out of this function, including an exception from the
        // action.
        struct Reset {
            bool& flag;
            ~Reset() { flag = false; }
        } reset{answering_};
        if (action) action(*window);
        answering_ = false;
        // The window may be destroyed by the action; a dialog it opened keeps waiting requests
        // queued until that one is answered.
        if (!window || shown_while_answering_) return;
        if (!waiting_.empty()) {
            auto next = std::move(waiting_.front());
            waiting_.pop_front();
            next(*window);
            return;
        }
        // Closed last, so a dialog opened by the action keeps the overlay.
        window->dialog()->setOpen(false);
    }

    int waiting() const { return static_cast<int>(waiting_.size()); }

private:
    Pending pending_;
    std::deque<std::function<void(WindowFacade&)>> waiting_;
    bool answering_ = false;
    bool shown_while_answering_ = false;
};

DialogQueue& queue_of(WindowFacade& window) {
    DialogState* state = window.dialog();
    auto* queue = state->findChild<DialogQueue*>(QString(), Qt::FindDirectChildrenOnly);
    // Created on first use, as a direct child so it is destroyed with the DialogState.
    if (!queue) queue = new DialogQueue(state);
    return *queue;
}

}  // namespace

void show_confirm(WindowFacade& window, DialogRequest request, DialogAction on_confirm) {
    queue_of(window).request(window, [request = std::move(request), on_confirm = std::move(on_confirm),
                                      page = window.reportingPage()](WindowFacade& w) mutable {
        DialogQueue::Pending pending;
        pending.on_confirm = std::move(on_confirm);
        pending.on_cancel = std::move(request.on_cancel);
        pending.page = page;
        queue_of(w).store(std::move(pending));
        DialogState* d = w.dialog();
        d->setEyebrow(request.caution ? QStringLiteral("CAUTION") : QStringLiteral("CONFIRM"));
        d->setTitle(request.title);
        d->setMessage(request.message);
        d->setConfirmLabel(request.confirm_label);
        d->setCancelLabel(request.cancel_label);
        d->setCaution(request.caution);
        // The notice and input flags are reset because the overlay is shared with the other dialog
        // kinds.
        d->setNotice(false);
        d->setHasInput(false);
        d->setOpen(true);
    });
}

void show_input(WindowFacade& window, InputRequest request, DialogAction on_confirm) {
    queue_of(window).request(window, [request = std::move(request), on_confirm = std::move(on_confirm),
                                      page = window.reportingPage()](WindowFacade& w) mutable {
        DialogQueue::Pending pending;
        pending.on_confirm = std::move(on_confirm);
        pending.page = page;
        // Cancelling drops the typed text, so the next prompt starts empty.
        pending.on_cancel = [](WindowFacade& window) { (void)take_dialog_input(window); };
        queue_of(w).store(std::move(pending));
        DialogState* d = w.dialog();
        d->setEyebrow(QStringLiteral("NAME"));
        d->setTitle(request.title);
        d->setMessage(request.message);
        d->setConfirmLabel(request.confirm_label);
        d->setCancelLabel(QStringLiteral("Cancel"));
        d->setInputHint(request.placeholder);
        d->setInputText(request.text);
        d->setCaution(false);
        d->setNotice(false);
        d->setHasInput(true);
        d->setOpen(true);
    });
}

void show_notice(WindowFacade& window, const QString& title, const QString& message) {
    queue_of(window).request(window, [title, message](WindowFacade& w) {
        queue_of(w).store({});
        DialogState* d = w.dialog();
        d->setEyebrow(QStringLiteral("NOTICE"));
        d->setTitle(title);
        d->setMessage(message);
        d->setConfirmLabel(QStringLiteral("Close"));
        d->setCaution(false);
        d->setNotice(true);
        d->setHasInput(false);
        d->setOpen(true);
    });
}

DialogAction done_status_action(ShellContext shared, QString status) {
    return [shared = std::move(shared), status = std::move(status)](WindowFacade& w) {
        show_done_status(w, shared, status);
    };
}

void show_done_notice(WindowFacade& window, const ShellContext& shared, const QString& status, const QString& title,
                      const QString& message) {
    show_done_status(window, shared, status);
    // The status is set first; the notice may wait behind an open dialog.
    show_notice(window, title, message);
}

QString take_dialog_input(WindowFacade& window) {
    DialogState* d = window.dialog();
    // Returns the text without surrounding white space and empties the field.
    QString text = d->inputText().trimmed();
    d->setInputText(QString());
    return text;
}

void wire_dialog_callbacks(WindowFacade& window, QObject& context) {
    QPointer<WindowFacade> weak(&window);
    QPointer<DialogQueue> queue(&queue_of(window));
    // The guarded pointers let a late confirm or cancel do nothing once the queue is gone and let
    // answer stop when the window is; the connections end with `context`.
    auto answer_with = [weak, queue](Answer answer) {
        return [weak, queue, answer] {
            if (queue) queue->answer(weak, answer);
        };
    };
    DialogState* state = window.dialog();
    QObject::connect(state, &DialogState::confirm, &context, answer_with(Answer::Confirm));
    QObject::connect(state, &DialogState::cancel, &context, answer_with(Answer::Cancel));
}

int waiting_dialog_count(WindowFacade& window) { return queue_of(window).waiting(); }

}  // namespace easelry::shell
