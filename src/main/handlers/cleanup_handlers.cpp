#include "main/handlers/cleanup_handlers.h"

#include "main/dialogs/dialogs.h"
#include "main/status_reporting.h"

namespace easelry::shell {

namespace {

void set_done_line(WindowFacade& window, const QString& text) {
    window.setStatusText(text);
    window.setStatusKind(StatusKind::Done);
}

}  // namespace

void handle_delete_duplicates(WindowFacade& window, const HandlerEnv&) {
    if (!window.thumbnailsLoaded()) {
        set_done_line(window, QStringLiteral("Duplicate check is waiting for TV thumbnails"));
        show_notice(window, QStringLiteral("TV thumbnails are still loading"),
                    QStringLiteral("Easelry compares decoded TV thumbnails to find duplicates. Wait for thumbnail "
                                   "loading to finish, then try again."));
        return;
    }
    // The duplicate plan comes with the TV Art page's maintenance work.
    show_input_error(window, QStringLiteral("Duplicate cleanup is not available yet"));
}

void handle_remove_mattes(WindowFacade& window, const HandlerEnv& env) {
    std::vector<std::string> ids;
    for (const auto& row : window.tvArtworks()->rows())
        if (row.matte_id != QLatin1String("none")) ids.push_back(utf8(row.content_id));
    if (ids.empty()) {
        set_done_line(window, QStringLiteral("All TV artwork is already set to no matte"));
        show_notice(window, QStringLiteral("No mattes to remove"),
                    QStringLiteral("Every artwork reported by the TV is already set to no matte."));
        return;
    }
    DialogRequest request(QStringLiteral("Set all artwork to no matte?"),
                          QStringLiteral("Remove the matte from %1 artwork item(s)?\n\nThis changes their Art Mode "
                                         "presentation on the TV. It does not delete artwork or local files.")
                              .arg(ids.size()));
    request.confirm_label = QStringLiteral("Remove mattes");
    request.on_cancel = [](WindowFacade& w) { set_done_line(w, QStringLiteral("Matte removal canceled")); };
    show_confirm(window, std::move(request), [handle = env.worker, ids](WindowFacade& w) {
        auto address = tv_address_for_command(w);
        if (!address) return;
        show_working_status(w, QStringLiteral("Removing artwork mattes"));
        send_worker_command(w, handle, worker::WorkerCommand::RemoveMattes{*address, ids});
    });
}

}  // namespace easelry::shell
