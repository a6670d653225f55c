#include "main/handlers/image_handlers.h"

#include <QUrl>

#include <system_error>

#include "common/ascii.h"
#include "main/dialogs/dialogs.h"
#include "main/status_reporting.h"

namespace easelry::shell {

namespace {

using worker::WorkerCommand;
namespace fs = std::filesystem;

bool names_directory(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

ImageItem image_item(const library::LibraryImage& image, bool selected) {
    ImageItem item;
    item.collection = qtext(image.folder);
    item.dimensions = QStringLiteral("%1 x %2").arg(image.width).arg(image.height);
    item.file_name = qtext(image.file_name);
    item.history =
        image.display_count == 0
            ? QStringLiteral("Never displayed")
            : QStringLiteral("Displayed %1 time(s), last %2").arg(image.display_count).arg(qtext(image.last_displayed));
    item.path = path_qtext(image.path);
    if (image.thumbnail) item.thumbnail = QUrl::fromLocalFile(path_qtext(*image.thumbnail)).toString();
    item.on_tv = image.tv_content_id.has_value();
    item.selected = selected;
    return item;
}

}  // namespace

void refresh_image_list(WindowFacade& window, UiCaches& caches) {
    auto images = caches.images.copy();
    auto selected = caches.selected_images.copy();
    auto scope = current_collection_folder(caches);
    const std::string search = ascii_lower(utf8(window.searchText()));
    const QString filter = window.imageFilter();
    std::vector<ImageItem> tiles;
    for (const auto& image : images) {
        if (scope && image.folder != *scope) continue;
        if (!search.empty() && ascii_lower(image.relative_path).find(search) == std::string::npos) continue;
        if (filter == QLatin1String("On TV") && !image.tv_content_id) continue;
        if (filter == QLatin1String("Never displayed") && image.display_count != 0) continue;
        tiles.push_back(image_item(image, selected.contains(image.path)));
    }
    QString scope_text = scope ? QStringLiteral("in %1").arg(qtext(*scope)) : QStringLiteral("across every collection");
    window.setImageSummary(QStringLiteral("Showing %1 of %2 image(s) %3, %4 selected")
                               .arg(tiles.size())
                               .arg(images.size())
                               .arg(scope_text)
                               .arg(selected.size()));
    window.setSelectedImageCount(static_cast<int>(selected.size()));
    window.images()->set_rows(std::move(tiles));
}

std::vector<fs::path> collect_selected_images(const UiCaches& caches) {
    auto selected = caches.selected_images.copy();
    return {selected.begin(), selected.end()};
}

void handle_refresh_image_list(WindowFacade& window, const HandlerEnv& env) {
    refresh_image_list(window, env.caches());
}

void handle_set_image_selected(WindowFacade& window, const HandlerEnv& env, int row) {
    const ImageItem* tile = window.images()->row_at(row);
    if (!tile) return;
    ImageItem changed = *tile;
    const fs::path path = qtext_path(changed.path);
    env.caches().selected_images.with([&](std::set<fs::path>& set) {
        if (changed.selected) set.erase(path);
        else set.insert(path);
    });
    changed.selected = !changed.selected;
    window.images()->set_row(row, changed);
    window.setSelectedImageCount(static_cast<int>(env.caches().selected_images.copy().size()));
}

void handle_set_all_images_selected(WindowFacade& window, const HandlerEnv& env, bool selected) {
    std::vector<ImageItem> tiles = window.images()->rows();
    const int count = env.caches().selected_images.with([&](std::set<fs::path>& set) {
        set.clear();
        for (auto& tile : tiles) {
            if (selected) set.insert(qtext_path(tile.path));
            tile.selected = selected;
        }
        return static_cast<int>(set.size());
    });
    window.images()->set_rows(std::move(tiles));
    window.setSelectedImageCount(count);
}

void handle_upload_selected(WindowFacade& window, const HandlerEnv& env, bool show_first) {
    auto images = collect_selected_images(env.caches());
    if (images.empty()) {
        show_input_error(window, QStringLiteral("Select at least one image"));
        return;
    }
    auto address = tv_address_for_command(window);
    if (!address) return;
    show_working_status(window, QStringLiteral("Preparing and uploading artwork"));
    window.setBatchRunning(images.size() > 1);
    send_worker_command(window, env.worker,
                        WorkerCommand::UploadImages{*address, std::move(images), show_first, false});
}

void handle_move_images(WindowFacade& window, const HandlerEnv& env) {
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
    send_worker_command(window, env.worker, WorkerCommand::MoveImages{std::move(images), target->folder});
}

void handle_remove_images(WindowFacade& window, const HandlerEnv& env) {
    auto images = collect_selected_images(env.caches());
    if (images.empty()) {
        show_input_error(window, QStringLiteral("Select at least one image"));
        return;
    }
    DialogRequest request(QStringLiteral("Remove these images?"),
                          QStringLiteral("Delete %1 image(s) from the collection?\n\nThe files are deleted from the "
                                         "portable data folder. Artwork already uploaded to the TV is not affected.")
                              .arg(images.size()));
    request.confirm_label = QStringLiteral("Remove images");
    request.caution = true;
    request.on_cancel = [](WindowFacade& w) { show_done_status(w, QStringLiteral("Images kept")); };
    show_confirm(window, std::move(request), [handle = env.worker, images](WindowFacade& w) {
        show_working_status(w, QStringLiteral("Removing images"));
        send_worker_command(w, handle, WorkerCommand::RemoveImages{images});
    });
}

void handle_add_images(WindowFacade& window, const HandlerEnv& env) {
    auto folder = current_collection_folder(env.caches());
    if (!folder) {
        show_input_error(window, QStringLiteral("Choose a collection to add images to"));
        return;
    }
    std::vector<fs::path> files;
    if (env.services->choose_image_files) files = env.services->choose_image_files();
    if (files.empty()) {
        show_done_status(window, QStringLiteral("Import canceled"));
        return;
    }
    show_working_status(window, QStringLiteral("Importing images"));
    send_worker_command(window, env.worker, WorkerCommand::ImportFiles{*folder, std::move(files)});
}

void handle_import_folder(WindowFacade& window, const HandlerEnv& env) {
    auto folder = current_collection_folder(env.caches());
    if (!folder) {
        show_input_error(window, QStringLiteral("Choose a collection to import into"));
        return;
    }
    std::optional<fs::path> source;
    if (env.services->choose_folder) source = env.services->choose_folder();
    if (!source) {
        show_done_status(window, QStringLiteral("Import canceled"));
        return;
    }
    DialogRequest request(QStringLiteral("Import this folder?"),
                          QStringLiteral(
                              "Copy every JPG, PNG, and WebP image below\n%1\ninto the collection \"%2\"?\n\n"
                              "The originals stay where they are. Subfolders are flattened and images "
                              "already in the collection are skipped.")
                              .arg(path_qtext(*source), qtext(*folder)));
    request.confirm_label = QStringLiteral("Import folder");
    request.on_cancel = [](WindowFacade& w) { show_done_status(w, QStringLiteral("Import canceled")); };
    show_confirm(window, std::move(request),
                 [handle = env.worker, folder = *folder, source = *source](WindowFacade& w) {
                     show_working_status(w, QStringLiteral("Importing the folder"));
                     send_worker_command(w, handle, WorkerCommand::ImportFolder{folder, source});
                 });
}

void handle_rescan_library(WindowFacade& window, const HandlerEnv& env) {
    show_working_status(window, QStringLiteral("Indexing collections"));
    send_worker_command(window, env.worker, WorkerCommand::RescanLibrary{});
}

void handle_file_drop(WindowFacade& window, const HandlerEnv& env, const std::vector<fs::path>& paths) {
    if (paths.empty()) return;
    if (window.busy()) {
        show_input_error(window, QStringLiteral("Wait for the current operation to finish, then drop the files again"));
        return;
    }
    if (window.dialog()->open()) {
        show_input_error(window, QStringLiteral("Answer the open dialog, then drop the files again"));
        return;
    }
    window.setCurrentPage(1);
    auto folder = current_collection_folder(env.caches());
    if (!folder) {
        show_notice(window, QStringLiteral("Choose a collection first"),
                    QStringLiteral("Select the collection the artwork should go into on the Collections page, then "
                                   "drop the files again."));
        return;
    }
    const auto folders = std::count_if(paths.begin(), paths.end(), names_directory);
    if (folders == 0) {
        show_working_status(window, QStringLiteral("Importing dropped images"));
        send_worker_command(window, env.worker, WorkerCommand::ImportDropped{*folder, paths});
        return;
    }
    DialogRequest request(QStringLiteral("Import these folders?"),
                          QStringLiteral("Copy every JPG, PNG, and WebP image below the %1 dropped folder(s) into the "
                                         "collection \"%2\"?\n\nThe originals stay where they are. Subfolders are "
                                         "flattened and images already in the collection are skipped.")
                              .arg(folders)
                              .arg(qtext(*folder)));
    request.confirm_label = QStringLiteral("Import");
    request.on_cancel = [](WindowFacade& w) { show_done_status(w, QStringLiteral("Import canceled")); };
    show_confirm(window, std::move(request), [handle = env.worker, folder = *folder, paths](WindowFacade& w) {
        show_working_status(w, QStringLiteral("Importing the dropped items"));
        send_worker_command(w, handle, WorkerCommand::ImportDropped{folder, paths});
    });
}

void offer_legacy_import(WindowFacade& window, const HandlerEnv& env, const fs::path& library_path,
                         bool collection_folder_exists) {
    if (collection_folder_exists || !names_directory(library_path)) {
        (void)try_send_command(env.worker, WorkerCommand::ImportPreviousFolder{std::nullopt});
        return;
    }
    DialogRequest request(
        QStringLiteral("Import your previous artwork folder?"),
        QStringLiteral("Easelry now keeps its artwork in collections inside the portable data folder.\n\nCopy the "
                       "images from\n%1\ninto a collection?\n\nThe original folder is left exactly as it is. Display "
                       "history starts fresh for the copies.")
            .arg(path_qtext(library_path)));
    request.confirm_label = QStringLiteral("Import folder");
    request.on_cancel = [handle = env.worker](WindowFacade& w) {
        send_worker_command(w, handle, WorkerCommand::ImportPreviousFolder{std::nullopt});
    };
    show_confirm(window, std::move(request), [handle = env.worker, library_path](WindowFacade& w) {
        show_working_status(w, QStringLiteral("Importing your previous artwork folder"));
        send_worker_command(w, handle, WorkerCommand::ImportPreviousFolder{library_path});
    });
}

}  // namespace easelry::shell
