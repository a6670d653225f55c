/*
 * Builds the two maintenance actions for TV artwork. Duplicate cleanup copies the window's TV
 * rows, runs library::find_duplicate_artworks on the shell's pool, and back on the UI thread shows
 * either a notice or a confirmation. Matte removal collects its ids itself and asks at once. Both
 * confirmations use run_on_confirm, which checks the TV address only when the user confirms, then
 * shows a working status and sends one worker command.
 */
#include "main/handlers/cleanup_handlers.h"

#include <memory>
#include <string>
#include <vector>

#include "library/signatures.h"
#include "main/dialogs/dialogs.h"
#include "main/qt_text.h"
#include "main/status_line.h"
#include "main/worker_commands.h"

namespace easelry::shell {

namespace {

// What a confirmation runs: the checked address, the working status, then the job on
// those artworks (and what else the command carries).
template <class Command, class... Rest>
DialogAction run_on_confirm(worker::WorkerHandle handle, ShellContext shared, QString status,
                            std::vector<std::string> ids, Rest... rest) {
    // Everything is captured by value because the action runs later, from the dialog, after this
    // call's arguments are gone; `rest...` becomes the command's trailing fields, for example the
    // TV identity for DeleteDuplicates.
    return [handle = std::move(handle), shared = std::move(shared), status = std::move(status), ids = std::move(ids),
            rest...](WindowFacade& w) {
        auto address = tv_address_for_command(w);
        // With no address, the action ends here and no command is sent.
        if (!address) return;
        show_working_status(w, status);
        send_worker_command(w, shared, handle, Command{*address, ids, rest...});
    };
}

// The plan's answer, back on the UI thread: a notice, or the confirmation. The plan
// and its deletion belong to the television whose rows it was made from.
void show_duplicate_plan(WindowFacade& window, const worker::WorkerHandle& handle, const ShellContext& shared,
                         const std::string& tv_identity, Result<library::DuplicatePlan>& plan) {
    // Busy is cleared before any branch is taken, so the error, the notice and the dialog paths
    // all leave the window idle.
    window.setBusy(false);
    if (!plan) {
        show_input_error(window, qtext(plan.error().text));
        return;
    }
    // An empty plan is not an error: the status line reports done, and a notice says why.
    if (plan->delete_ids.empty()) {
        show_done_notice(window, shared, QStringLiteral("No duplicate My Photos artwork was found"),
                         QStringLiteral("No duplicate My Photos artwork found"),
                         QStringLiteral(
                             "No user-uploaded My Photos items with identical decoded thumbnails were found."));
        return;
    }
    // For example, 5 ids from 2 groups reads "Delete 5 duplicate My Photos item(s) from 2
    // duplicate group(s)?".
    DialogRequest request(QStringLiteral("Delete duplicate TV artwork?"),
                          QStringLiteral("Delete %1 duplicate My Photos item(s) from %2 duplicate group(s)?\n\nThe "
                                         "current artwork is kept. Otherwise, the newest copy is kept. Samsung catalog "
                                         "artwork and all local files remain untouched.")
                              .arg(QString::number(plan->delete_ids.size()), QString::number(plan->group_count)));
    request.confirm_label = QStringLiteral("Delete duplicates");
    request.caution = true;
    request.on_cancel = done_status_action(shared, QStringLiteral("Duplicate cleanup canceled"));
    // The ids are moved out of the plan into the action. tv_identity goes with them, so the
    // command names the television whose rows the plan was made from.
    show_confirm(window, std::move(request),
                 run_on_confirm<worker::WorkerCommand::DeleteDuplicates>(handle, shared,
                                                                         QStringLiteral(
                                                                             "Deleting duplicate My Photos artwork"),
                                                                         std::move(plan->delete_ids), tv_identity));
}

}  // namespace

void handle_delete_duplicates(WindowFacade& window, const HandlerEnv& env) {
    // Duplicates are found by comparing decoded thumbnails, so while they are still loading the
    // check stops with a notice instead of running on an incomplete set.
    if (!window.thumbnailsLoaded()) {
        show_done_notice(window, env.shared, QStringLiteral("Duplicate check is waiting for TV thumbnails"),
                         QStringLiteral("TV thumbnails are still loading"),
                         QStringLiteral("Easelry compares decoded TV thumbnails to find duplicates. Wait for thumbnail "
                                        "loading to finish, then try again."));
        return;
    }
    std::vector<library::ArtworkRow> rows;
    // The rows are copied into plain library rows on the UI thread, so the pool job works on its
    // own copy and never reads the window's model.
    for (const auto& row : window.tvArtworks()->rows())
        rows.push_back({utf8(row.content_id), utf8(row.details), row.displayed_now, row.owned});
    // Decoding every cached thumbnail takes seconds with many large ones: it runs on the
    // shell's pool while the window stays busy, and the answer comes when it is ready.
    show_working_status(window, QStringLiteral("Comparing TV thumbnails"));
    // The identity is read once, at the start, and given to both the job and the answer, so both
    // refer to the same television.
    const std::string identity = env.shared.bookkeeping->tv_art_identity;
    run_on_pool(
        window, env,
        [paths = env.paths, identity, rows = std::move(rows)] {
            return library::find_duplicate_artworks(paths, identity, rows);
        },
        [handle = env.worker, shared = env.shared, identity](WindowFacade& w, Result<library::DuplicatePlan>& plan) {
            show_duplicate_plan(w, handle, shared, identity, plan);
        });
}

// Every row whose matte is anything other than "none" is included; if none is left, a notice is
// shown and no dialog opens.
void handle_remove_mattes(WindowFacade& window, const HandlerEnv& env) {
    std::vector<std::string> ids;
    for (const auto& row : window.tvArtworks()->rows())
        if (row.matte_id != QLatin1String("none")) ids.push_back(utf8(row.content_id));
    if (ids.empty()) {
        show_done_notice(window, env.shared, QStringLiteral("All TV artwork is already set to no matte"),
                         QStringLiteral("No mattes to remove"),
                         QStringLiteral("Every artwork reported by the TV is already set to no matte."));
        return;
    }
    DialogRequest request(QStringLiteral("Set all artwork to no matte?"),
                          QStringLiteral("Remove the matte from %1 artwork item(s)?\n\nThis changes their Art Mode "
                                         "presentation on the TV. It does not delete artwork or local files.")
                              .arg(QString::number(ids.size())));
    request.confirm_label = QStringLiteral("Remove mattes");
    request.on_cancel = done_status_action(env.shared, QStringLiteral("Matte removal canceled"));
    show_confirm(window, std::move(request),
                 run_on_confirm<worker::WorkerCommand::RemoveMattes>(env.worker, env.shared,
                                                                     QStringLiteral("Removing artwork mattes"),
                                                                     std::move(ids)));
}

}  // namespace easelry::shell
