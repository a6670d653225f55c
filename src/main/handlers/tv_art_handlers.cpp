/*
 * Handles the TV Art page: the grid's column count, selecting a tile, showing or deleting the
 * selected artwork, and refreshing the artwork list. A refresh takes one of three paths. It is
 * sent at once when the TV is connected and the window is idle, is preceded by a Connect when not
 * connected, or is queued behind the running job when the window is busy. In the queued case, the
 * shared bookkeeping's tv_art_refresh_queued flag and connects_waiting count keep it from being
 * queued twice. The selection is kept in the window, and display and delete read it from there.
 */
#include "main/handlers/tv_art_handlers.h"

#include <cmath>

#include "main/dialogs/dialogs.h"
#include "main/list_rows.h"
#include "main/qt_text.h"
#include "main/status_line.h"
#include "main/worker_commands.h"

namespace easelry::shell {

namespace {

using worker::WorkerCommand;

}  // namespace

// NaN and widths under 760 give 2 columns, 760 up to under 1150 give 3, and 1150 and above give 4;
// for example, 900 gives 3 and 1150 gives 4.
int art_grid_columns_for(double width) {
    if (std::isnan(width) || width < 760) return 2;
    return width < 1150 ? 3 : 4;
}

namespace {

// A refresh asked for while another job runs waits behind it. The TV Art page says so
// as its own status, without a busy mark: the running job keeps the window's status
// line, and the page shows that job's bar and line until the refresh really starts.
void queue_refresh_behind_running_job(WindowFacade& window, const HandlerEnv& env, const QString& address) {
    ShellBookkeeping& books = *env.shared.bookkeeping;
    if (window.tvConnected()) {
        // At most one refresh waits in the queue: a second press while one is queued sends
        // nothing.
        if (books.tv_art_refresh_queued) return;
        // The flag is set only when the command was accepted, so after a failed send a later press
        // can try again.
        if (!send_worker_command(window, env.shared, env.worker, WorkerCommand::RefreshTvArtwork{utf8(address)}))
            return;
        books.tv_art_refresh_queued = true;
        window.setPageStatus(Pages::TvArt, QStringLiteral("TV Art refresh queued until the current operation ends"),
                             StatusKind::Working);
        return;
    }
    // When not connected, the refresh is marked pending to run after the next connection; the mark
    // stays set even if the Connect send below fails.
    window.setTvArtRefreshPending(true);
    // The refresh follows the next connection. When no Connect waits in the queue (the
    // running job is something else), one is queued behind that job, so the refresh is
    // really queued as the status says.
    if (books.connects_waiting == 0 &&
        !send_worker_command(window, env.shared, env.worker, WorkerCommand::Connect{utf8(address)}))
        return;
    // The page claims the refresh is queued only after a waiting Connect was found or a new one
    // was accepted.
    window.setPageStatus(Pages::TvArt, QStringLiteral("TV Art refresh queued until the TV connects"),
                         StatusKind::Working);
}

}  // namespace

void handle_refresh_tv_art(WindowFacade& window, const HandlerEnv& env) {
    const QString address = trimmed_tv_address(window);
    // When the TV is connected, an empty field still passes, and the refresh then carries an empty
    // address text.
    if (!window.tvConnected() && address.isEmpty()) {
        show_input_error(window, QStringLiteral("Enter the TV IPv4 address first"));
        return;
    }
    // The busy check comes before the connected check, so nothing is sent ahead of the running
    // job.
    if (window.busy()) {
        queue_refresh_behind_running_job(window, env, address);
        return;
    }
    if (window.tvConnected()) {
        show_working_status(window, QStringLiteral("Refreshing TV artwork"));
        send_worker_command(window, env.shared, env.worker, WorkerCommand::RefreshTvArtwork{utf8(address)});
        return;
    }
    // The pending mark is set before Connect is sent, so the refresh follows that very connection.
    window.setTvArtRefreshPending(true);
    show_working_status(window, QStringLiteral("Connecting before refreshing TV artwork"));
    send_worker_command(window, env.shared, env.worker, WorkerCommand::Connect{utf8(address)});
}

void handle_refresh_tv_art_on_show(WindowFacade& window, const HandlerEnv& env) {
    // Showing the page with neither an address nor a connection does nothing and shows no error,
    // unlike the button.
    if (!window.tvConnected() && trimmed_tv_address(window).isEmpty()) return;
    // When the page's own status is busy, showing the page starts nothing more.
    if (window.statusOf(Pages::TvArt)->busy()) return;
    handle_refresh_tv_art(window, env);
}

void handle_select_tv_artwork(WindowFacade& window, const HandlerEnv&, int tile) {
    // A negative tile is read as the first one. An index with no row leaves the previous selection
    // as it was.
    const TvArtworkItem* row = window.tvArtworks()->row_at(tile < 0 ? 0 : tile);
    if (!row) return;
    window.setSelectedArtworkId(row->content_id);
    window.setSelectedArtworkOwned(row->owned);
    window.setSelectedArtworkDetails(row->details);
}

void handle_display_artwork(WindowFacade& window, const HandlerEnv& env) {
    auto address = tv_address_for_command(window);
    if (!address) return;
    show_working_status(window, QStringLiteral("Displaying selected TV artwork"));
    send_worker_command(window, env.shared, env.worker,
                        WorkerCommand::DisplayArtwork{*address, utf8(window.selectedArtworkId())});
}

void handle_delete_tv_artwork(WindowFacade& window, const HandlerEnv& env) {
    const QString id = window.selectedArtworkId();
    // With no selection there is nothing to confirm, and no dialog opens.
    if (id.isEmpty()) return;
    const bool owned = window.selectedArtworkOwned();
    const QString ownership = owned
                                  ? QStringLiteral("Easelry recorded this as its upload.")
                                  : QStringLiteral("This artwork is unowned. Automatic cleanup would never delete it.");
    DialogRequest request(QStringLiteral("Delete artwork from the TV?"),
                          QStringLiteral("Delete %1 from the TV?\n\n%2\n\nThe local source file is never deleted.")
                              .arg(shown_line(id), ownership));
    request.confirm_label = QStringLiteral("Delete artwork");
    request.caution = true;
    request.on_cancel = done_status_action(env.shared, QStringLiteral("Artwork kept"));
    // The id, TV identity and owned flag are fixed when the dialog opens; only the address is read
    // on confirm.
    show_confirm(window, std::move(request),
                 [handle = env.worker, shared = env.shared, id = utf8(id),
                  tv_id = env.shared.bookkeeping->tv_art_identity, owned](WindowFacade& w) {
                     auto address = tv_address_for_command(w);
                     if (!address) return;
                     show_working_status(w, QStringLiteral("Deleting selected TV artwork"));
                     send_worker_command(w, shared, handle, WorkerCommand::DeleteTvArtwork{*address, id, tv_id, owned});
                 });
}

void handle_art_grid_width(WindowFacade& window, const HandlerEnv&, double width) {
    const int columns = art_grid_columns_for(width);
    // The grid is rebuilt only when the width moves into another column band, not on every width
    // change.
    if (columns == window.artGridColumns()) return;
    window.setArtGridColumns(columns);
    build_artwork_grid(window);
}

}  // namespace easelry::shell
