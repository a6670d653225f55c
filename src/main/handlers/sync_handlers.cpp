/*
 * Builds the two TV Art plans that send collection images to the television, and asks before
 * running either one. Both plans start from the images of the collections marked for the rotation.
 * Neither runs until the TV's artwork list has been loaded. Sync works out the missing uploads on
 * the spot from the TV's content ids and the ownership records for the current TV identity, then
 * queues an upload-only command. Mirror hands the comparison to the pool; back on the UI thread,
 * show_mirror_confirmation turns the preview into a notice or a caution dialog that queues uploads
 * and deletions together. The TV address is read only when the user confirms.
 */
#include "main/handlers/sync_handlers.h"

#include <QStringList>

#include <algorithm>
#include <memory>
#include <set>
#include <utility>

#include "data/ownership.h"
#include "library/artwork_rows.h"
#include "main/dialogs/dialogs.h"
#include "main/qt_text.h"
#include "main/status_line.h"
#include "main/worker_commands.h"

namespace easelry::shell {

namespace {

using worker::WorkerCommand;

// Ids of every row in the loaded TV Art list, kept in a set so repeated ids count once and the
// plan's membership tests are cheap.
std::set<std::string> tv_content_ids(const WindowFacade& window) {
    std::set<std::string> ids;
    for (const auto& row : window.tvArtworks()->rows()) ids.insert(utf8(row.content_id));
    return ids;
}

// Counts go into texts in one pass with the names and ids (QString::arg with several
// arguments), so a "%1" inside a name is never filled in.
QString count(std::size_t n) { return QString::number(n); }

// The sentence that says how many images of the plan cannot be read.
QString unreadable_sentence(std::size_t n) {
    // One image gets the singular wording and any other count gets the plural, so 0 would read "0
    // unreadable images"; callers that may pass 0 use unreadable_line instead.
    return n == 1 ? QStringLiteral("1 unreadable image is left out.")
                  : QStringLiteral("%1 unreadable images are left out.").arg(count(n));
}

// That sentence on a line of its own; none when every image can be read.
QString unreadable_line(std::size_t n) {
    // Empty for 0, so the slot it fills at the end of a message adds nothing; otherwise the
    // leading newline puts the sentence under the text before it.
    if (n == 0) return {};
    return QStringLiteral("\n") + unreadable_sentence(n);
}

}  // namespace

bool is_my_photos_item(const TvArtworkItem& row) {
    // Only the row's id and details are passed on; the library decides from those two strings
    // alone.
    return library::is_my_photos_item(library::ArtworkRow{utf8(row.content_id), utf8(row.details)});
}

QString summarize_content_ids(const std::vector<std::string>& ids) {
    QStringList shown;
    // At most eight ids are listed, each passed through shown_line; with 11 ids the text shows
    // eight of them and then ", and 3 more".
    for (std::size_t i = 0; i < ids.size() && i < 8; ++i) shown << shown_line(qtext(ids[i]));
    QString text = shown.join(QStringLiteral(", "));
    if (ids.size() > 8) text += QStringLiteral(", and %1 more").arg(ids.size() - 8);
    return text;
}

std::vector<library::LibraryImage> rotation_images(const UiCaches& caches) {
    // First come the folders of the collections marked include_in_rotation; an image belongs to
    // the rotation when its folder is one of them.
    const std::set<std::string> folders = caches.collections.with([](const std::vector<library::Collection>& list) {
        std::set<std::string> out;
        for (const auto& c : list)
            if (c.include_in_rotation) out.insert(c.folder);
        return out;
    });
    // Images keep the cache's order. With no collection in the rotation, the folder set is empty
    // and so is the result.
    return caches.images.with([&](const std::vector<library::LibraryImage>& images) {
        std::vector<library::LibraryImage> out;
        for (const auto& image : images)
            if (folders.contains(image.folder)) out.push_back(image);
        return out;
    });
}

QString rotation_collection_names(const UiCaches& caches) {
    QStringList names = caches.collections.with([](const std::vector<library::Collection>& list) {
        QStringList out;
        for (const auto& c : list)
            if (c.include_in_rotation) out << shown_line(qtext(c.name));
        return out;
    });
    // The empty case reads "None", so the dialogs' Collections line is never blank.
    return names.isEmpty() ? QStringLiteral("None") : names.join(QStringLiteral(", "));
}

void handle_sync_collections(WindowFacade& window, const HandlerEnv& env) {
    // Without the television's list every image would count as missing and be sent
    // again; the sync waits for a refresh, as the mirror does.
    if (!window.tvArtLoaded()) {
        show_input_error(window, QStringLiteral("Refresh TV Art before syncing missing images"));
        return;
    }
    // This is refused before the files are checked: with nothing in the rotation there is nothing
    // to compare.
    const auto images = rotation_images(env.caches());
    if (images.empty()) {
        show_input_error(window, QStringLiteral("Add images to a collection that is included in the rotation first"));
        return;
    }
    // Only files that cannot be read: nothing to upload, refused as the rotation refuses it.
    const std::size_t unreadable = library::unreadable_count(images);
    if (unreadable == images.size()) {
        show_input_error(window, QStringLiteral("The collections in the rotation contain no supported images. %1")
                                     .arg(unreadable_sentence(unreadable)));
        return;
    }
    const std::set<std::string> tv_ids = tv_content_ids(window);
    // The ownership records are loaded on each sync. A read failure stops the sync and shows its
    // cause.
    auto ownership = data::load_ownership(env.paths);
    if (!ownership) {
        show_input_error(window,
                         QStringLiteral("Could not read upload ownership: %1").arg(qtext(ownership.error().text)));
        return;
    }
    std::set<std::string> owned_hashes;
    // A hash counts as already on the TV only when its record belongs to the current TV identity,
    // its content id is still in the loaded list, and the hash is not empty. A record for artwork
    // since removed from the TV therefore does not stop a re-upload.
    for (const auto& [id, record] : data::owned_on(*ownership, env.shared.bookkeeping->tv_art_identity))
        if (tv_ids.contains(record.content_id) && !record.content_hash.empty())
            owned_hashes.insert(record.content_hash);
    // The plan yields the files still to upload, plus counts of duplicate files, images already on
    // the TV and unreadable images; the texts below report all of them.
    library::MissingUploads plan = library::find_missing_uploads(images, tv_ids, owned_hashes);
    if (plan.missing.empty()) {
        // When nothing is missing, only a notice is shown and no command goes to the worker.
        show_done_notice(
            window, env.shared,
            QStringLiteral("The TV already has every image. Skipped %1 duplicate file(s).").arg(plan.duplicate_images),
            QStringLiteral("Collections are already synchronized"),
            QStringLiteral("No images need to be uploaded.\n\n%1 exact duplicate file(s) were skipped.\n%2 "
                           "unique image(s) are already on the TV.%3")
                .arg(count(plan.duplicate_images), count(plan.already_on_tv), unreadable_line(plan.unreadable_images)));
        return;
    }
    // The message is built before plan.missing is moved into the confirm action below, so its
    // count still sees the full list.
    DialogRequest request(QStringLiteral("Sync collections to the TV?"),
                          QStringLiteral(
                              "Upload %1 unique missing image(s) from the collections in the rotation?\n\n%2 "
                              "exact duplicate file(s) will be skipped.\n%3 unique image(s) are already on "
                              "the TV.%4\n\nThis is upload-only. No local or TV artwork will be deleted.")
                              .arg(count(plan.missing.size()), count(plan.duplicate_images), count(plan.already_on_tv),
                                   unreadable_line(plan.unreadable_images)));
    request.confirm_label = QStringLiteral("Sync collections");
    request.on_cancel = done_status_action(env.shared, QStringLiteral("Sync canceled"));
    show_confirm(window, std::move(request),
                 [handle = env.worker, shared = env.shared, paths = std::move(plan.missing)](WindowFacade& w) {
                     auto address = tv_address_for_command(w);
                     if (!address) return;
                     show_working_status(w, QStringLiteral("Synchronizing collections"));
                     // The batch mark is set only for two or more files.
                     w.setBatchRunning(paths.size() >= 2);
                     send_worker_command(w, shared, handle, WorkerCommand::UploadImages{*address, paths, false, true});
                 });
}

void handle_mirror_collections(WindowFacade& window, const HandlerEnv& env) {
    if (!window.tvArtLoaded()) {
        show_input_error(window, QStringLiteral("Refresh TV Art before preparing a mirror preview"));
        return;
    }
    std::vector<library::MirrorTvEntry> tv_items;
    for (const auto& row : window.tvArtworks()->rows())
        tv_items.push_back({utf8(row.content_id), is_my_photos_item(row), row.displayed_now});
    auto images = rotation_images(env.caches());
    QString names = rotation_collection_names(env.caches());
    show_working_status(window, QStringLiteral("Comparing collections with TV artwork"));
    // The TV identity is copied now and carried to both the preview and the mirror command, so
    // both use the identity that was current at the click.
    const std::string tv_id = env.shared.bookkeeping->tv_art_identity;
    // The image count is taken before images is moved into the pool task; show_mirror_confirmation
    // compares the preview's counts against it.
    const std::size_t count = images.size();
    // Unlike sync, an empty rotation is not refused here: the preview still runs, and the
    // confirmation warns instead.
    run_on_pool(
        window, env,
        [paths = env.paths, tv_id, images = std::move(images), tv_items = std::move(tv_items)] {
            return library::mirror_preview(paths, tv_id, images, tv_items);
        },
        [count, names = std::move(names), handle = env.worker, shared = env.shared,
         tv_id](WindowFacade& w, const Result<library::MirrorPreview>& result) {
            show_mirror_confirmation(w, handle, shared, result, count, names, tv_id);
        });
}

void show_mirror_confirmation(WindowFacade& window, const worker::WorkerHandle& handle, const ShellContext& shared,
                              const Result<library::MirrorPreview>& result, std::size_t image_count,
                              const QString& names, const std::string& tv_id) {
    // The busy mark is cleared first, so it ends whatever the preview returned.
    window.setBusy(false);
    if (!result) {
        show_input_error(window, qtext(result.error().text));
        return;
    }
    const library::MirrorPreview& p = *result;
    // With nothing to upload and nothing to delete, only a notice is shown; kept and protected
    // items are just counted.
    if (p.uploads.empty() && p.deletions.empty()) {
        show_done_notice(window, shared, QStringLiteral("The TV already mirrors the collections in the rotation"),
                         QStringLiteral("Collections and TV already match"),
                         QStringLiteral(
                             "Collections: %1\n\nKeep %2 personal TV item(s).\nUpload 0.\nDelete 0.\n\n%3 "
                             "duplicate local file(s) were collapsed. %4 Samsung or Art Store item(s) remain "
                             "untouched.%5")
                             .arg(names, count(p.keeps.size()), count(p.duplicate_images), count(p.other_tv_artworks),
                                  unreadable_line(p.unreadable_images)));
        return;
    }
    // "None" appears only when the plan uploads files but deletes nothing.
    QString list = p.deletions.empty() ? QStringLiteral("None") : summarize_content_ids(p.deletions);
    if (p.not_uploaded_deletions > 0)
        list += QStringLiteral("\n%1 of them are photos Easelry did not upload.").arg(count(p.not_uploaded_deletions));
    QString note = unreadable_line(p.unreadable_images);
    // This is true when duplicates plus unreadable images account for every image given, including
    // when none were given (0 <= 0). The dialog then warns that every removable personal item
    // listed will go.
    if (image_count <= p.duplicate_images + p.unreadable_images)
        note += QStringLiteral(
            "\n\nThose collections contain no supported images. This removes every removable personal artwork "
            "item listed below.");
    // The note fills slot %8, straight after the image-match count, and the deletion list fills
    // %9, all in one arg call.
    DialogRequest request(
        QStringLiteral("Mirror collections to the TV?"),
        QStringLiteral("Collections: %1\n\nUpload: %2\nKeep: %3\nDelete from TV: %4\nProtected Samsung or Art Store "
                       "items: %5\nDuplicate local files collapsed: %6\nImage matches from older or external uploads: "
                       "%7%8\n\nTV items to delete: %9\n\nAll uploads must succeed before deletion starts. Local files "
                       "are never deleted.")
            .arg(names, count(p.uploads.size()), count(p.keeps.size()), count(p.deletions.size()),
                 count(p.other_tv_artworks), count(p.duplicate_images), count(p.signature_matches), note, list));
    request.confirm_label = QStringLiteral("Mirror to TV");
    request.caution = true;
    request.on_cancel = done_status_action(shared, QStringLiteral("Mirror canceled"));
    show_confirm(window, std::move(request),
                 [handle, shared, uploads = p.uploads, deletions = p.deletions, kept = p.keeps.size(),
                  tv_id](WindowFacade& w) {
                     // The confirmation is logged before the address is read, so the activity log
                     // shows it even when no command follows.
                     append_activity_line(w, QStringLiteral("Mirror confirmed: upload %1, keep %2, delete %3")
                                                 .arg(uploads.size())
                                                 .arg(kept)
                                                 .arg(deletions.size()));
                     auto address = tv_address_for_command(w);
                     if (!address) return;
                     show_working_status(w, QStringLiteral("Mirroring collections to the TV"));
                     // The batch mark counts uploads and deletions together, so one upload plus
                     // one deletion already sets it.
                     w.setBatchRunning(uploads.size() + deletions.size() >= 2);
                     send_worker_command(w, shared, handle,
                                         WorkerCommand::MirrorCollections{*address, uploads, deletions, kept, tv_id});
                 });
}

}  // namespace easelry::shell
