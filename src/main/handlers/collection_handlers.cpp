/*
 * Answers the Collections page's callbacks. Selecting a row sets the focused collection and clears
 * the image selection in the shared caches, then rebuilds the rows. Create and rename ask for a
 * name through an input dialog, delete asks for confirmation, and the rotation switch acts at
 * once. Each change is sent to the worker as one command, with a working status shown first.
 */
#include "main/handlers/collection_handlers.h"

#include <algorithm>
#include <optional>

#include "main/dialogs/dialogs.h"
#include "main/list_rows.h"
#include "main/qt_text.h"
#include "main/status_line.h"
#include "main/worker_commands.h"

namespace easelry::shell {

namespace {

using worker::WorkerCommand;

// The typed name without the blanks around it; nothing after refusing a blank one.
// The worker makes the folder name from it by the collection-folder rules.
std::optional<QString> typed_collection_name(WindowFacade& window) {
    // The input comes back trimmed, so a name made only of spaces arrives empty and is refused
    // below.
    QString name = take_dialog_input(window);
    if (name.isEmpty()) {
        show_input_error(window, QStringLiteral("Enter a name for the collection"));
        return std::nullopt;
    }
    return name;
}

}  // namespace

void handle_select_collection(WindowFacade& window, const HandlerEnv& env, int row) {
    // A row with no collection behind it clears the focus rather than keeping the previous one.
    auto picked = collection_at(env.caches(), row);
    env.caches().focus_collection.replace(picked ? std::optional<std::string>(picked->folder) : std::nullopt);
    // The image selection is emptied on every pick, even when the same row is picked again.
    env.caches().selected_images.replace({});
    build_collection_rows(window, env.caches());
}

void handle_create_collection(WindowFacade& window, const HandlerEnv& env) {
    InputRequest
        request(QStringLiteral("New collection"),
                QStringLiteral(
                    "A collection is a folder inside the portable data folder. Images you add to it are copied in."));
    request.confirm_label = QStringLiteral("Create collection");
    request.placeholder = QStringLiteral("Landscapes");
    show_input(window, std::move(request), [handle = env.worker, shared = env.shared](WindowFacade& w) {
        auto name = typed_collection_name(w);
        if (!name) return;
        show_working_status(w, QStringLiteral("Creating the collection"));
        send_worker_command(w, shared, handle, WorkerCommand::CreateCollection{utf8(*name)});
    });
}

void handle_rename_collection(WindowFacade& window, const HandlerEnv& env) {
    auto collection = current_collection(env.caches());
    if (!collection) {
        show_input_error(window, QStringLiteral("Choose a collection to rename"));
        return;
    }
    InputRequest request(QStringLiteral("Rename collection"), QString());
    request.confirm_label = QStringLiteral("Rename collection");
    request.placeholder = QStringLiteral("Collection name");
    // The field starts with the current name, so confirming without an edit still sends a rename,
    // to the same name.
    request.text = qtext(collection->name);
    // The folder is captured now, so the rename applies to the collection that was current when
    // the dialog opened, even if the focus moves before it is confirmed.
    show_input(window, std::move(request),
               [handle = env.worker, shared = env.shared, folder = collection->folder](WindowFacade& w) {
                   auto name = typed_collection_name(w);
                   if (!name) return;
                   show_working_status(w, QStringLiteral("Renaming the collection"));
                   send_worker_command(w, shared, handle, WorkerCommand::RenameCollection{folder, utf8(*name)});
               });
}

void handle_delete_collection(WindowFacade& window, const HandlerEnv& env) {
    auto collection = current_collection(env.caches());
    if (!collection) {
        show_input_error(window, QStringLiteral("Choose a collection to delete"));
        return;
    }
    const std::string& folder = collection->folder;
    // Counts the cached images in this folder only for the question's text; for example, 3 such
    // images read "the 3 image(s) stored in it".
    const auto count = env.caches().images.with([&](const std::vector<library::LibraryImage>& images) {
        return std::count_if(images.begin(), images.end(), [&](const auto& i) { return i.folder == folder; });
    });
    DialogRequest request(QStringLiteral("Delete this collection?"),
                          QStringLiteral("Delete the collection \"%1\" and the %2 image(s) stored in it?\n\nThe "
                                         "files are deleted from the portable data folder. Artwork already "
                                         "uploaded to the TV is not affected.")
                              .arg(shown_line(qtext(collection->name)), QString::number(count)));
    request.confirm_label = QStringLiteral("Delete collection");
    request.caution = true;
    request.on_cancel = done_status_action(env.shared, QStringLiteral("Collection kept"));
    show_confirm(window, std::move(request), [handle = env.worker, shared = env.shared, folder](WindowFacade& w) {
        // The focus is dropped before the command is sent, so the page no longer points at a
        // folder that is being deleted.
        shared.caches->focus_collection.replace(std::nullopt);
        show_working_status(w, QStringLiteral("Deleting the collection"));
        send_worker_command(w, shared, handle, WorkerCommand::DeleteCollection{folder});
    });
}

void handle_set_collection_rotation(WindowFacade& window, const HandlerEnv& env, int row, bool included) {
    // A row index with no collection behind it short-circuits the condition, so no command is sent
    // and only the rows are rebuilt.
    auto collection = collection_at(env.caches(), row);
    // Nothing to change, or no worker to change it: the switch shows the stored flag.
    if (!collection || !send_worker_command(window, env.shared, env.worker,
                                            WorkerCommand::SetCollectionRotation{collection->folder, included}))
        build_collection_rows(window, env.caches());
}

}  // namespace easelry::shell
