/*
 * Answers the image-grid callbacks of the Collections page. The selection lives in the shared
 * caches as a set of paths, separate from which tiles are listed now; the selection handlers keep
 * that set and the tiles' selected flags in step and report the count. Upload, move, remove and
 * import read the set, the desktop's pickers or the dropped paths, and stop with an input error
 * when something is missing. They confirm before deleting files or copying folders, then send one
 * worker command with a working status shown first. offer_legacy_import reports to the worker
 * whichever answer the user gives.
 */
#include "main/handlers/image_handlers.h"

#include <algorithm>
#include <optional>
#include <set>
#include <system_error>
#include <utility>

#include "main/dialogs/dialogs.h"
#include "main/list_rows.h"
#include "main/qt_text.h"
#include "main/status_line.h"
#include "main/worker_commands.h"

namespace easelry::shell {

namespace {

using worker::WorkerCommand;
namespace fs = std::filesystem;

// The error_code overload is used, so a path that cannot be examined counts as not a folder
// instead of throwing.
bool names_directory(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

}  // namespace

std::vector<fs::path> collect_selected_images(const UiCaches& caches) {
    // The set is copied, so the vector stays as it is when the selection changes; its order is the
    // set's sorted path order, not the tiles' order.
    auto selected = caches.selected_images.copy();
    return {selected.begin(), selected.end()};
}

void handle_refresh_image_list(WindowFacade& window, const HandlerEnv& env) { build_image_rows(window, env.caches()); }

void handle_set_image_selected(WindowFacade& window, const HandlerEnv& env, int row) {
    const ImageItem* tile = window.images()->row_at(row);
    // A row that no longer exists is ignored.
    if (!tile) return;
    ImageItem changed = *tile;
    const fs::path path = qtext_path(changed.path);
    // The toggle and the size come from the same call, so the count shown is the size of the set
    // as this click left it.
    const std::size_t count = env.caches().selected_images.with([&](std::set<fs::path>& set) {
        // A tile already marked selected means this click deselects it: for example, a set of 4
        // paths drops to 3.
        if (changed.selected) set.erase(path);
        else set.insert(path);
        return set.size();
    });
    // Only this one tile is rewritten, not the whole list.
    changed.selected = !changed.selected;
    window.images()->set_row(row, changed);
    show_image_selection(window, env.caches(), count);
}

void handle_set_all_images_selected(WindowFacade& window, const HandlerEnv& env, bool selected) {
    // Only the listed tiles count: select-all replaces the set with the listed paths and
    // deselect-all empties it, so a selected image that the search or filter hides is dropped from
    // the selection either way.
    std::vector<ImageItem> tiles = window.images()->rows();
    // The tiles come nearly in the set's order: each path is offered at the end first,
    // where it nearly always belongs, which saves the set's search for its place.
    std::set<fs::path> chosen;
    for (auto& tile : tiles) {
        if (selected) chosen.insert(chosen.end(), qtext_path(tile.path));
        tile.selected = selected;
    }
    const std::size_t count = chosen.size();
    // The count is taken before the set is moved into the caches.
    env.caches().selected_images.replace(std::move(chosen));
    window.images()->set_rows(std::move(tiles));
    show_image_selection(window, env.caches(), count);
}

void handle_upload_selected(WindowFacade& window, const HandlerEnv& env, bool show_last) {
    auto images = collect_selected_images(env.caches());
    if (images.empty()) {
        show_input_error(window, QStringLiteral("Select at least one image"));
        return;
    }
    auto address = tv_address_for_command(window);
    // With no address nothing is sent, and the batch flag keeps its previous value.
    if (!address) return;
    show_working_status(window, QStringLiteral("Preparing and uploading artwork"));
    // The batch mode is set only for more than one image; a single upload leaves it off.
    window.setBatchRunning(images.size() > 1);
    send_worker_command(window, env.shared, env.worker,
                        WorkerCommand::UploadImages{*address, std::move(images), show_last, false});
}

void handle_move_images(WindowFacade& window, const HandlerEnv& env) {
    // The move target comes from its own picker, separate from the focused collection, and it is
    // checked before the selection is.
    auto target = collection_at(env.caches(), window.targetCollection());
    if (!target) {
        show_input_error(window, QStringLiteral("Choose the collection to move the images into"));
        return;
    }
    auto images = collect_selected_images(env.caches());
    if (images.empty()) {
        show_input_error(window, QStringLiteral("Select at least one image"));
        return;
    }
    show_working_status(window, QStringLiteral("Moving images"));
    send_worker_command(window, env.shared, env.worker, WorkerCommand::MoveImages{std::move(images), target->folder});
}

void handle_remove_images(WindowFacade& window, const HandlerEnv& env) {
    auto images = collect_selected_images(env.caches());
    if (images.empty()) {
        show_input_error(window, QStringLiteral("Select at least one image"));
        return;
    }
    // Selected images that the search, the filter or the scope hide are removed too:
    // the question says so.
    std::set<fs::path> listed;
    // Only tiles that are both listed and marked selected count as seen; for example, 5 selected
    // images of which 3 are listed give hidden = 2 and the text "2 of them are not in the list
    // shown now."
    for (const ImageItem& tile : window.images()->rows())
        if (tile.selected) listed.insert(qtext_path(tile.path));
    const auto hidden =
        std::count_if(images.begin(), images.end(), [&](const fs::path& p) { return !listed.contains(p); });
    QString unseen;
    if (hidden > 0)
        unseen = QStringLiteral("\n\n%1 of them %2 not in the list shown now.")
                     .arg(QString::number(hidden), hidden == 1 ? QStringLiteral("is") : QStringLiteral("are"));
    DialogRequest request(QStringLiteral("Remove these images?"),
                          QStringLiteral("Delete %1 image(s) from the collection?%2\n\nThe files are deleted from the "
                                         "portable data folder. Artwork already uploaded to the TV is not affected.")
                              .arg(QString::number(images.size()), unseen));
    request.confirm_label = QStringLiteral("Remove images");
    request.caution = true;
    request.on_cancel = done_status_action(env.shared, QStringLiteral("Images kept"));
    // `images` is copied into the action, so the removal covers the selection as it stood when the
    // question was asked, even if it changes before the user confirms.
    show_confirm(window, std::move(request), [handle = env.worker, shared = env.shared, images](WindowFacade& w) {
        show_working_status(w, QStringLiteral("Removing images"));
        send_worker_command(w, shared, handle, WorkerCommand::RemoveImages{images});
    });
}

void handle_add_images(WindowFacade& window, const HandlerEnv& env) {
    auto folder = current_collection_folder(env.caches());
    if (!folder) {
        show_input_error(window, QStringLiteral("Choose a collection to add images to"));
        return;
    }
    // An empty list means the picker was closed without a choice, which counts as a cancel, not as
    // an error.
    std::vector<fs::path> files = env.desktop->choose_image_files();
    if (files.empty()) {
        show_done_status(window, env.shared, QStringLiteral("Import canceled"));
        return;
    }
    show_working_status(window, QStringLiteral("Importing images"));
    send_worker_command(window, env.shared, env.worker, WorkerCommand::ImportFiles{*folder, std::move(files)});
}

void handle_import_folder(WindowFacade& window, const HandlerEnv& env) {
    auto target = current_collection(env.caches());
    if (!target) {
        show_input_error(window, QStringLiteral("Choose a collection to import into"));
        return;
    }
    // No folder chosen is treated the same way as the file picker's cancel: a done status and no
    // command.
    std::optional<fs::path> source = env.desktop->choose_folder();
    if (!source) {
        show_done_status(window, env.shared, QStringLiteral("Import canceled"));
        return;
    }
    DialogRequest request(QStringLiteral("Import this folder?"),
                          QStringLiteral(
                              "Copy every JPG, PNG, and WebP image below\n%1\ninto the collection \"%2\"?\n\n"
                              "The originals stay where they are. Subfolders are flattened and images "
                              "already in the collection are skipped.")
                              .arg(shown_line(path_qtext(*source)), shown_line(qtext(target->name))));
    request.confirm_label = QStringLiteral("Import folder");
    request.on_cancel = done_status_action(env.shared, QStringLiteral("Import canceled"));
    // The folder and the source are captured now, so the import goes where the question said, even
    // if the focus changes before the user confirms.
    show_confirm(window, std::move(request),
                 [handle = env.worker, shared = env.shared, folder = target->folder,
                  source = *source](WindowFacade& w) {
                     show_working_status(w, QStringLiteral("Importing the folder"));
                     send_worker_command(w, shared, handle, WorkerCommand::ImportFolder{folder, source});
                 });
}

void handle_rescan_library(WindowFacade& window, const HandlerEnv& env) {
    show_working_status(window, QStringLiteral("Indexing collections"));
    send_worker_command(window, env.shared, env.worker, WorkerCommand::RescanLibrary{.in_view = true});
}

void handle_file_drop(WindowFacade& window, const HandlerEnv& env, const std::vector<fs::path>& paths) {
    // An empty drop is ignored without any message.
    if (paths.empty()) return;
    // Drops made while the window is busy or while a dialog is open are refused, not queued, and
    // the user is told to drop the files again.
    if (window.busy()) {
        show_input_error(window, QStringLiteral("Wait for the current operation to finish, then drop the files again"));
        return;
    }
    if (window.dialog()->open()) {
        show_input_error(window, QStringLiteral("Answer the open dialog, then drop the files again"));
        return;
    }
    // The page is switched before the collection check, so the user sees the Collections page
    // whichever branch follows.
    window.setCurrentPage(Pages::Collections);
    auto target = current_collection(env.caches());
    if (!target) {
        show_notice(window, QStringLiteral("Choose a collection first"),
                    QStringLiteral("Select the collection the artwork should go into on the Collections page, then "
                                   "drop the files again."));
        return;
    }
    // Plain files alone are imported at once with no question; a single folder among them is
    // enough to ask first.
    const auto folders = std::count_if(paths.begin(), paths.end(), names_directory);
    if (folders == 0) {
        show_working_status(window, QStringLiteral("Importing dropped images"));
        // When files and folders are mixed, only the folders are counted in the text, but the
        // command carries every path: 2 files and 1 folder read "the 1 dropped folder(s)", yet all
        // three are sent.
        send_worker_command(window, env.shared, env.worker, WorkerCommand::ImportDropped{target->folder, paths});
        return;
    }
    DialogRequest request(QStringLiteral("Import these folders?"),
                          QStringLiteral("Copy every JPG, PNG, and WebP image below the %1 dropped folder(s) into the "
                                         "collection \"%2\"?\n\nThe originals stay where they are. Subfolders are "
                                         "flattened and images already in the collection are skipped.")
                              .arg(QString::number(folders), shown_line(qtext(target->name))));
    request.confirm_label = QStringLiteral("Import");
    request.on_cancel = done_status_action(env.shared, QStringLiteral("Import canceled"));
    show_confirm(window, std::move(request),
                 [handle = env.worker, shared = env.shared, folder = target->folder, paths](WindowFacade& w) {
                     show_working_status(w, QStringLiteral("Importing the dropped items"));
                     send_worker_command(w, shared, handle, WorkerCommand::ImportDropped{folder, paths});
                 });
}

void offer_legacy_import(WindowFacade& window, const HandlerEnv& env, const fs::path& library_path,
                         bool import_started) {
    // If no folder exists at that path, the worker gets ImportPreviousFolder with no path through
    // queue_quietly, and no dialog opens.
    if (!names_directory(library_path)) {
        queue_quietly(env.worker, window.reportingPage(), WorkerCommand::ImportPreviousFolder{std::nullopt});
        return;
    }
    // An import that was started and is still on record was cut short (the program
    // stopped, or the disk was full): what is missing can be added.
    const bool unfinished = import_started;  // the name the texts below speak of
    DialogRequest request(
        unfinished ? QStringLiteral("Finish importing your previous artwork folder?")
                   : QStringLiteral("Import your previous artwork folder?"),
        unfinished
            ? QStringLiteral("The import of the images from\n%1\ndid not finish, so some of them are not in your "
                             "collections yet.\n\nCopy the missing images now? Images already copied are skipped, "
                             "and the original folder is left exactly as it is.")
                  .arg(shown_line(path_qtext(library_path)))
            : QStringLiteral("Easelry now keeps its artwork in collections inside the portable data folder.\n\nCopy "
                             "the images from\n%1\ninto a collection?\n\nThe original folder is left exactly as it "
                             "is. Display history starts fresh for the copies.")
                  .arg(shown_line(path_qtext(library_path))));
    request.confirm_label = unfinished ? QStringLiteral("Finish import") : QStringLiteral("Import folder");
    // Cancel sends the same no-path command as a missing folder, so the worker hears of a refusal
    // as well as of a confirmation.
    request.on_cancel = [handle = env.worker, shared = env.shared](WindowFacade& w) {
        send_worker_command(w, shared, handle, WorkerCommand::ImportPreviousFolder{std::nullopt});
    };
    // library_path is captured by value because the reference argument need not outlive this call,
    // while the action runs only when the dialog is answered.
    show_confirm(window, std::move(request), [handle = env.worker, shared = env.shared, library_path](WindowFacade& w) {
        show_working_status(w, QStringLiteral("Importing your previous artwork folder"));
        send_worker_command(w, shared, handle, WorkerCommand::ImportPreviousFolder{library_path});
    });
}

}  // namespace easelry::shell
