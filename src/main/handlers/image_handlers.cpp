#include "main/handlers/image_handlers.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>
#include <utility>

#include <QDateTime>

#include "common/ascii.h"
#include "main/dialogs/dialogs.h"
#include "main/images/local_thumbnails.h"
#include "main/status_reporting.h"

namespace easelry::shell {

namespace {

using worker::WorkerCommand;
namespace fs = std::filesystem;

bool names_directory(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

// `text` contains `needle` (already lower-cased) with A to Z folded, without copying.
bool contains_folded(std::string_view text, std::string_view needle) {
    if (needle.size() > text.size()) return false;
    for (std::size_t at = 0; at + needle.size() <= text.size(); ++at) {
        std::size_t i = 0;
        while (i < needle.size() && ascii_lower(text[at + i]) == needle[i]) ++i;
        if (i == needle.size()) return true;
    }
    return false;
}

// The seconds since the epoch of "YYYY-MM-DDTHH:MM:SS[.fraction](Z|+HH:MM|-HH:MM)",
// the form the state stores; nothing for any other text. Plain arithmetic: going
// through the C library's local time re-reads the zone file for every time.
std::optional<std::int64_t> rfc3339_seconds(std::string_view t) {
    auto number = [&](std::size_t at, std::size_t digits) -> std::optional<int> {
        if (at + digits > t.size()) return std::nullopt;
        int n = 0;
        for (std::size_t i = at; i < at + digits; ++i) {
            if (t[i] < '0' || t[i] > '9') return std::nullopt;
            n = n * 10 + (t[i] - '0');
        }
        return n;
    };
    auto is = [&](std::size_t at, char c) { return at < t.size() && ascii_lower(t[at]) == c; };
    const auto year = number(0, 4), month = number(5, 2), day = number(8, 2);
    const auto hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
    if (!year || !month || !day || !hour || !minute || !second || !is(4, '-') || !is(7, '-') || !is(10, 't') ||
        !is(13, ':') || !is(16, ':') || *hour > 23 || *minute > 59 || *second > 59)
        return std::nullopt;
    const std::chrono::year_month_day date{std::chrono::year(*year), std::chrono::month(unsigned(*month)),
                                           std::chrono::day(unsigned(*day))};
    if (!date.ok()) return std::nullopt;
    std::size_t at = 19;
    if (is(at, '.')) {
        ++at;
        const std::size_t digits = at;
        while (at < t.size() && t[at] >= '0' && t[at] <= '9') ++at;
        if (at == digits) return std::nullopt;
    }
    int offset = 0;
    if (is(at, 'z') && at + 1 == t.size()) {
    } else if ((is(at, '+') || is(at, '-')) && at + 6 == t.size() && is(at + 3, ':')) {
        const auto oh = number(at + 1, 2), om = number(at + 4, 2);
        if (!oh || !om || *oh > 23 || *om > 59) return std::nullopt;
        offset = (*oh * 60 + *om) * 60 * (t[at] == '-' ? -1 : 1);
    } else {
        return std::nullopt;
    }
    const std::int64_t days = std::chrono::sys_days(date).time_since_epoch().count();
    return days * 86400 + *hour * 3600 + *minute * 60 + *second - offset;
}

// The texts that many tiles share, made once per refresh.
struct TileTexts {
    QString never = QStringLiteral("Never displayed");
    QTimeZone zone = QTimeZone::systemTimeZone();
    std::vector<std::pair<std::string_view, QString>> folders;

    const QString& folder(std::string_view name) {
        for (const auto& [known, text] : folders)
            if (known == name) return text;
        folders.emplace_back(name, shown_line(qtext(name)));
        return folders.back().second;
    }
};

ImageItem image_item(const library::LibraryImage& image, bool selected, TileTexts& texts) {
    ImageItem item;
    item.collection = texts.folder(image.folder);
    item.unreadable = !image.unreadable.empty();
    item.dimensions = item.unreadable
                          ? QStringLiteral("Cannot be read")
                          : QString::number(image.width) + QLatin1String(" x ") + QString::number(image.height);
    item.file_name = shown_line(qtext(image.file_name));
    item.history = image.display_count == 0 ? texts.never
                                            : QStringLiteral("Displayed %1 time(s), last %2")
                                                  .arg(QString::number(image.display_count),
                                                       shown_local_time(qtext(image.last_displayed), texts.zone));
    item.path = path_qtext(image.path);
    if (image.thumbnail) item.thumbnail = local_thumbnail_source(*image.thumbnail);
    item.on_tv = image.tv_content_id.has_value();
    item.selected = selected;
    return item;
}

bool in_scope(const library::LibraryImage& image, const std::optional<std::string>& scope) {
    return !scope || image.folder == *scope;
}

// The scope is named as the collection list names it: by the name the user gave.
QString summary_text(std::size_t listed, std::size_t in_scope_total, const UiCaches& caches, std::size_t selected) {
    const auto folder = current_collection_folder(caches);
    const auto named = current_collection(caches);
    const QString where = !folder ? QStringLiteral("across every collection")
                                  : QStringLiteral("in %1").arg(shown_line(qtext(named ? named->name : *folder)));
    return QStringLiteral("Showing %1 of %2 image(s) %3, %4 selected")
        .arg(QString::number(listed), QString::number(in_scope_total), where, QString::number(selected));
}

// The selected count and the summary after a change of the selection alone: the rows
// listed stay, their number and the scope's total with them.
void show_selection(WindowFacade& window, UiCaches& caches, std::size_t selected) {
    const auto scope = current_collection_folder(caches);
    const std::size_t total = caches.images.with([&](const std::vector<library::LibraryImage>& images) {
        return static_cast<std::size_t>(
            std::count_if(images.begin(), images.end(), [&](const auto& i) { return in_scope(i, scope); }));
    });
    window.setImageSummary(summary_text(window.images()->rows().size(), total, caches, selected));
    window.setSelectedImageCount(static_cast<int>(selected));
}

}  // namespace

QString shown_local_time(const QString& stored, const QTimeZone& zone) {
    const QString format = QStringLiteral("yyyy-MM-dd HH:mm");
    if (const auto seconds = rfc3339_seconds(stored.toStdString()); seconds && zone.isValid()) {
        const QDateTime local = QDateTime::fromSecsSinceEpoch(*seconds, zone);
        const QDate d = local.date();
        const QTime t = local.time();
        if (d.year() < 1 || d.year() > 9999) return local.toString(format);
        // Written out directly: the locale's formatter took a fifth of a tile's time.
        char text[24];
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", d.year(), d.month(), d.day(), t.hour(),
                      t.minute());
        return QString::fromLatin1(text);
    }
    QDateTime when = QDateTime::fromString(stored, Qt::ISODateWithMs);
    if (!when.isValid()) return stored;
    return when.toLocalTime().toString(format);
}

void refresh_image_list(WindowFacade& window, UiCaches& caches) {
    const auto scope = current_collection_folder(caches);
    const auto selected = caches.selected_images.copy();
    const std::string search = ascii_lower(utf8(window.searchText()));
    const QString filter = window.imageFilter();
    const bool on_tv_only = filter == QLatin1String("On TV");
    const bool never_only = filter == QLatin1String("Never displayed");
    std::vector<ImageItem> tiles;
    std::size_t total = 0;
    caches.images.with([&](const std::vector<library::LibraryImage>& images) {
        TileTexts texts;
        for (const auto& image : images) {
            if (!in_scope(image, scope)) continue;
            ++total;
            if (!search.empty() && !contains_folded(image.relative_path, search)) continue;
            if (on_tv_only && !image.tv_content_id) continue;
            if (never_only && image.display_count != 0) continue;
            tiles.push_back(image_item(image, selected.contains(image.path), texts));
        }
    });
    window.setImageSummary(summary_text(tiles.size(), total, caches, selected.size()));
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
    const std::size_t count = env.caches().selected_images.with([&](std::set<fs::path>& set) {
        if (changed.selected) set.erase(path);
        else set.insert(path);
        return set.size();
    });
    changed.selected = !changed.selected;
    window.images()->set_row(row, changed);
    show_selection(window, env.caches(), count);
}

void handle_set_all_images_selected(WindowFacade& window, const HandlerEnv& env, bool selected) {
    std::vector<ImageItem> tiles = window.images()->rows();
    const std::size_t count = env.caches().selected_images.with([&](std::set<fs::path>& set) {
        set.clear();
        for (auto& tile : tiles) {
            if (selected) set.insert(qtext_path(tile.path));
            tile.selected = selected;
        }
        return set.size();
    });
    window.images()->set_rows(std::move(tiles));
    show_selection(window, env.caches(), count);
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
    // Selected images that the search, the filter or the scope hide are removed too:
    // the question says so.
    std::set<fs::path> listed;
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
    auto target = current_collection(env.caches());
    if (!target) {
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
                              .arg(shown_line(path_qtext(*source)), shown_line(qtext(target->name))));
    request.confirm_label = QStringLiteral("Import folder");
    request.on_cancel = [](WindowFacade& w) { show_done_status(w, QStringLiteral("Import canceled")); };
    show_confirm(window, std::move(request),
                 [handle = env.worker, folder = target->folder, source = *source](WindowFacade& w) {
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
    auto target = current_collection(env.caches());
    if (!target) {
        show_notice(window, QStringLiteral("Choose a collection first"),
                    QStringLiteral("Select the collection the artwork should go into on the Collections page, then "
                                   "drop the files again."));
        return;
    }
    const auto folders = std::count_if(paths.begin(), paths.end(), names_directory);
    if (folders == 0) {
        show_working_status(window, QStringLiteral("Importing dropped images"));
        send_worker_command(window, env.worker, WorkerCommand::ImportDropped{target->folder, paths});
        return;
    }
    DialogRequest request(QStringLiteral("Import these folders?"),
                          QStringLiteral("Copy every JPG, PNG, and WebP image below the %1 dropped folder(s) into the "
                                         "collection \"%2\"?\n\nThe originals stay where they are. Subfolders are "
                                         "flattened and images already in the collection are skipped.")
                              .arg(QString::number(folders), shown_line(qtext(target->name))));
    request.confirm_label = QStringLiteral("Import");
    request.on_cancel = [](WindowFacade& w) { show_done_status(w, QStringLiteral("Import canceled")); };
    show_confirm(window, std::move(request), [handle = env.worker, folder = target->folder, paths](WindowFacade& w) {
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
            .arg(shown_line(path_qtext(library_path))));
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
