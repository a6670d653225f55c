#include "main/worker_events.h"

#include <algorithm>
#include <map>
#include <set>

#include <QStringList>

#include "main/images/tv_thumbnail_provider.h"
#include "main/list_rows.h"
#include "main/qt_text.h"
#include "main/status_line.h"
#include "main/worker_commands.h"
#include "tv/art/art_mode_settings.h"
#include "worker/rotation.h"
#include "worker/worker.h"

namespace easelry::shell {

namespace {

using worker::WorkerEvent;

float fraction(std::uint64_t index, std::uint64_t total) {
    return total == 0 ? 0.0f : static_cast<float>(index) / static_cast<float>(total);
}

// The end of a "Brightness sensor" apply: a failure puts the box back as it was.
void settle_sensor_apply(WindowFacade& window, const ShellContext& shared, bool applied) {
    std::optional<bool>& before = shared.bookkeeping->sensor_before_apply;
    if (!before) return;
    if (!applied) window.setBrightnessSensor(*before);
    before.reset();
}

// A Connect that was waiting is answered.
void settle_connect(const ShellContext& shared) {
    int& waiting = shared.bookkeeping->connects_waiting;
    if (waiting > 0) --waiting;
}

// The outcome the reporting page now shows is about the television the work reached.
void note_set_outcome(WindowFacade& window, const ShellContext& shared) {
    const std::optional<Pages::Page> page = window.reportingPage();
    if (!page || window.statusOf(*page)->held()) return;
    shared.bookkeeping->set_outcomes[*page] = window.statusOf(*page)->text();
}

// Another set is connected: what the pages still show of work with the one before goes.
void end_set_outcomes(WindowFacade& window, const ShellContext& shared) {
    for (const auto& [page, text] : shared.bookkeeping->set_outcomes)
        if (window.statusOf(page)->text() == text) window.setPageStatus(page, QString(), StatusKind::Idle);
    shared.bookkeeping->set_outcomes.clear();
}

// A batch's progress: the wait for the TV to confirm its upload keeps the count.
void note_batch_position(const ShellContext& shared, std::uint64_t index, std::uint64_t total) {
    shared.bookkeeping->batch_position = total >= 2 ? QStringLiteral("%1 of %2").arg(index + 1).arg(total) : QString();
}

void set_art_mode_state(WindowFacade& window, const QString& state) {
    window.setArtModeState(state);
    window.setArtModeOn(art_mode_is_on(state));
}

// Progress events of the cleanup jobs: busy, fraction, status and an activity line.
void apply_item_progress(WindowFacade& window, std::uint64_t index, std::uint64_t total, const QString& status,
                         const QString& activity) {
    window.setBusy(true);
    window.setProgress(fraction(index, total));
    window.setStatusText(status);
    append_activity_line(window, activity);
}

// The end of a cleanup job: busy off, full progress, the result and its activity line.
void apply_batch_finished(WindowFacade& window, const ShellContext& shared, const QString& result,
                          const QString& activity) {
    window.setBusy(false);
    window.setProgress(1.0f);
    show_done_status(window, shared, result);
    note_set_outcome(window, shared);
    append_activity_line(window, activity);
}

// A value of the TV AND ART API rows known only from the last good connection says so;
// the texts that stand for no value stay as they are.
QString from_last_connection(const QString& value) {
    static const QString kMark = QStringLiteral(" (last connection)");
    if (value.isEmpty() || value == QLatin1String("Unknown") || value == QLatin1String("Not checked") ||
        value == QLatin1String("Not connected") || value.endsWith(kMark) ||
        value.startsWith(QLatin1String("Not authenticated")))
        return value;
    return value + kMark;
}

void clear_artwork_selection(WindowFacade& window) {
    window.setSelectedArtworkId(QString());
    window.setSelectedArtworkOwned(false);
    window.setSelectedArtworkDetails(QString());
}

// The rows after the television was lost: what the failure contradicts shows the
// failure or "Unknown", what the last good connection told is marked as such.
void show_tv_lost(WindowFacade& window, const WorkerEvent::JobFailed& e) {
    window.setTvConnected(false);
    window.setTvReachable(QStringLiteral("No"));
    set_art_mode_state(window, QStringLiteral("Unknown"));
    window.setTvArtLoaded(false);
    window.setThumbnailsLoaded(false);
    window.setTvDeviceName(from_last_connection(window.tvDeviceName()));
    window.setTvModel(from_last_connection(window.tvModel()));
    window.setArtApiVersion(from_last_connection(window.artApiVersion()));
    if (e.job == worker::kConnectJobName) {
        // A failed connect is a failed authentication too, whatever the row said before.
        window.setTvAuthentication(QStringLiteral("Not authenticated: %1").arg(qtext(e.message)));
        window.setArtApiStatus(QStringLiteral("Unknown"));
    } else {
        window.setTvAuthentication(from_last_connection(window.tvAuthentication()));
        window.setArtApiStatus(from_last_connection(window.artApiStatus()));
    }
}

void append_other_tv_line(WindowFacade& window) {
    append_activity_line(window, QStringLiteral("%1: only the uploads Easelry made to this TV count as its own")
                                     .arg(kOtherTvNote));
}

const QString kTvLostAdvice =
    QStringLiteral("The connection to the TV was closed: select Connect on the TV page to go on");
const QString kConnected = QStringLiteral("Connected to the Art Mode API");

// The TV page follows the connection whichever page's job changed it; the page of the
// job reports it as its own, and the other pages keep their own outcome.
void show_connection_on_tv_page(WindowFacade& window, const QString& text, StatusKind::Value tone,
                                const QString& cause = {}) {
    if (window.reportingPage() != Pages::Tv) window.setPageStatus(Pages::Tv, text, tone, cause);
}

// The page that keeps a failure of its own takes this failure in beside it instead of
// having it replaced: the records the worker could not read at start (the Collections
// page, whose marks and history they hold), and a failure of work the user did not start
// on a page that keeps such a notice. None otherwise.
std::optional<Pages::Page> page_keeping_failures(const WindowFacade& window, const ShellContext& shared) {
    if (shared.bookkeeping->reading_records) return Pages::Collections;
    const std::optional<Pages::Page> page = window.reportingPage();
    if (page && !window.reportingOverride() && window.statusOf(*page)->held()) return page;
    return std::nullopt;
}

// Such a failure shows on its page until the user's next job there, whatever the
// start-up connection and scan report meanwhile; the window's own status line, Last
// error and the standing failure take it as any failure.
void keep_failure(WindowFacade& window, const ShellContext& shared, Pages::Page page, const QString& text,
                  const QString& cause) {
    PageStatus* status = window.statusOf(page);
    QString kept_text = text;
    QString kept_cause = cause;
    if (status->held()) {
        kept_text = QStringLiteral("%1. %2").arg(status->text(), text);
        kept_cause = QStringLiteral("%1. %2").arg(status->cause(), cause);
    }
    {
        ReportFor elsewhere(window, Pages::kNoPage);
        show_failed_status(window, shared, text);
        window.setLastError(cause);
    }
    window.holdPageFailure(page, kept_text, kept_cause);
}

// The Automation page's failure that no collection is in the rotation holds no longer
// once one of the collections is, switched back in or new; that they hold no supported
// image, once one that can be read is in one of them (added, or its collection
// switched back in): it goes.
void end_answered_rotation_failure(WindowFacade& window, const WorkerEvent::LibraryLoaded& e) {
    const PageStatus* automation = window.statusOf(Pages::Automation);
    if (automation->tone() != StatusKind::Failed) return;
    std::set<std::string> rotation_folders;
    for (const auto& collection : e.collections)
        if (collection.include_in_rotation) rotation_folders.insert(collection.folder);
    bool answered = false;
    if (automation->cause() == qtext(worker::kNoCollectionInRotation)) {
        answered = !rotation_folders.empty();
    } else if (automation->cause() == qtext(worker::kNoSupportedImageInRotation)) {
        answered = std::any_of(e.images.begin(), e.images.end(), [&](const library::LibraryImage& image) {
            return image.unreadable.empty() && rotation_folders.contains(image.folder);
        });
    }
    if (answered) window.setPageStatus(Pages::Automation, QString(), StatusKind::Idle);
}

}  // namespace

bool art_mode_is_on(const QString& state) {
    return state.trimmed().compare(QLatin1String("on"), Qt::CaseInsensitive) == 0;
}

void apply_worker_event(WindowFacade& window, const ShellContext& shared, const WorkerEvent::WorkBegun& e) {
    using Source = WorkerEvent::WorkBegun::Source;
    ShellBookkeeping& books = *shared.bookkeeping;
    std::optional<Pages::Page> page;
    switch (e.source) {
        case Source::Command: page = origin_page(e.origin); break;
        case Source::ThumbnailResume: page = Pages::TvArt; break;
        case Source::Rotation: page = Pages::Automation; break;
        case Source::Records: page = Pages::Collections; break;
    }
    books.reading_records = e.source == Source::Records;
    books.batch_position.clear();
    if (page == Pages::TvArt) books.tv_art_refresh_queued = false;
    // Thumbnails left over go on with the refresh they belong to.
    if (e.source != Source::ThumbnailResume) {
        if (!(books.other_tv_carried && page == books.other_tv_page)) books.other_tv_page.reset();
        books.other_tv_carried = false;
        books.outcome_note_page.reset();
    }
    window.setWorkPage(page);
}

void apply_worker_event(WindowFacade& window, const ShellContext&, const WorkerEvent::JobStarted& e) {
    window.setBusy(true);
    // A new job starts from nothing: one that reports no progress never shows the last job's full bar.
    window.setProgress(0.0f);
    window.setStatusText(qtext(e.status));
    window.setStatusKind(StatusKind::Working);
    append_activity_line(window, qtext(e.activity));
}

void apply_worker_event(WindowFacade& window, const ShellContext& shared, const WorkerEvent::DiscoveryFinished& e) {
    window.setBusy(false);
    const auto found = std::count_if(e.televisions.begin(), e.televisions.end(), [](auto& tv) { return tv.reachable; });
    const bool saved_unreachable =
        std::any_of(e.televisions.begin(), e.televisions.end(), [](auto& tv) { return tv.is_saved && !tv.reachable; });
    std::vector<TvListItem> rows;
    for (const auto& tv : e.televisions) rows.push_back(build_tv_rows(tv));
    window.discoveredTvs()->set_rows(rows);
    QString message;
    if (found > 0) {
        message = QStringLiteral("Found %1 Samsung %2.%3 Choose one to connect.")
                      .arg(found)
                      .arg(found == 1 ? QStringLiteral("TV") : QStringLiteral("TVs"))
                      .arg(saved_unreachable ? QStringLiteral(" The saved TV is currently unreachable.") : QString());
        show_done_status(window, shared, message);
    } else {
        message = saved_unreachable ? QStringLiteral("No Samsung TV responded. The saved TV is currently unreachable.")
                                    : QStringLiteral("Found 0 Samsung TVs. Choose one to connect.");
        window.setStatusText(message);
        window.setStatusKind(StatusKind::Idle);
    }
    append_activity_line(window, message);
    for (const auto& row : rows)
        append_activity_line(window, QStringLiteral("Discovered %1: %2").arg(row.name, row.details));
}

void apply_worker_event(WindowFacade& window, const ShellContext& shared, const WorkerEvent::Connected& e) {
    shared.settings->replace(e.settings);
    // The range a television stated is its own: a new connection starts from 0-10.
    shared.bookkeeping->brightness_range = BrightnessLimits{};
    settle_connect(shared);
    window.set_hidden_text(qtext(e.settings.token));
    window.setBusy(false);
    window.setTvConnected(true);
    window.discoveredTvs()->clear();
    window.setTvArtLoaded(false);
    window.setThumbnailsLoaded(false);
    set_tv_artwork_rows(window, {});
    clear_artwork_selection(window);
    shared.bookkeeping->tv_art_identity.clear();
    window.setTvReachable(QStringLiteral("Yes, Art WebSocket connected"));
    window.setTvAuthentication(qtext(e.auth_status));
    const auto& info = e.device.info;
    window.setTvDeviceName(info.name.empty() ? QStringLiteral("Unknown") : qtext(info.name));
    window.setTvModel(info.model.empty() ? QStringLiteral("Unknown") : qtext(info.model));
    window.setArtApiStatus(info.frame_tv_support == tv::FrameTvSupport::Yes ? QStringLiteral("Available")
                           : info.frame_tv_support == tv::FrameTvSupport::No
                               ? QStringLiteral("Art channel connected, REST flag says no")
                               : QStringLiteral("Available through Art channel"));
    window.setArtApiVersion(qtext(e.device.api_version));
    set_art_mode_state(window, qtext(e.device.artmode_state));
    window.setDataFolder(qtext(e.data_folder));
    window.setLastError(QStringLiteral("None"));
    const QString result = e.different_tv ? with_other_tv_note(kConnected) : kConnected;
    if (e.different_tv) {
        shared.bookkeeping->other_tv_page = window.reportingPage();
        end_set_outcomes(window, shared);
    }
    show_done_status(window, shared, result);
    show_connection_on_tv_page(window, result, StatusKind::Done);
    // What it told to do is done: every page's commands that need the TV are back.
    window.endAdvice(kTvLostAdvice);
    if (e.different_tv) append_other_tv_line(window);
    append_activity_line(window, QStringLiteral("%1. Art API %2, Art Mode %3")
                                     .arg(shown_line(qtext(e.auth_status)), shown_line(qtext(e.device.api_version)),
                                          shown_line(qtext(e.device.artmode_state))));
    for (const auto& warning : e.device.warnings)
        append_activity_line(window, QStringLiteral("Warning: %1").arg(qtext(warning)));
    if (window.currentPage() == Pages::TvArt || window.tvArtRefreshPending()) {
        window.setTvArtRefreshPending(false);
        // The refresh a TV Art job connected for is that job's going on.
        shared.bookkeeping->other_tv_carried = e.different_tv && shared.bookkeeping->other_tv_page == Pages::TvArt;
        window.refreshTvArt();
    }
}

void apply_worker_event(WindowFacade& window, const ShellContext& shared, const WorkerEvent::ArtModeState& e) {
    window.setBusy(false);
    set_art_mode_state(window, qtext(e.state));
    window.setLastError(QStringLiteral("None"));
    show_done_status(window, shared, QStringLiteral("Art Mode is %1").arg(qtext(e.state)));
    append_activity_line(window, qtext(e.response));
}

void apply_worker_event(WindowFacade& window, const ShellContext& shared, const WorkerEvent::ArtModeSettings& e) {
    window.setBusy(false);
    window.setArtSettingsResponse(qtext(e.text));
    show_done_status(window, shared, QStringLiteral("Art Mode settings response received"));
    append_activity_line(window, QStringLiteral("Art settings: %1").arg(qtext(e.text)));
    if (auto range = tv::reported_brightness_range(e.text))
        shared.bookkeeping->brightness_range = BrightnessLimits{range->min, range->max};
    settle_sensor_apply(window, shared, true);
}

void apply_worker_event(WindowFacade& window, const ShellContext& shared, const WorkerEvent::LibraryLoaded& e) {
    window.setBusy(false);
    window.setScanStatus(QString());
    // Each file that cannot be read is named once, when a scan first finds it so.
    std::set<std::filesystem::path> known_unreadable;
    shared.caches->images.with([&](const std::vector<library::LibraryImage>& images) {
        for (const auto& image : images)
            if (!image.unreadable.empty()) known_unreadable.insert(image.path);
    });
    for (const auto& image : e.images)
        if (!image.unreadable.empty() && !known_unreadable.contains(image.path))
            append_activity_line(window, QStringLiteral("ERROR Cannot be read: %1: %2")
                                             .arg(qtext(image.relative_path), qtext(image.unreadable)));
    for (const auto& note : e.notes) append_activity_line(window, qtext(note));
    shared.caches->images.replace(e.images);
    shared.caches->collections.replace(e.collections);
    if (shared.bookkeeping->standing_failure.isEmpty()) {
        shared.caches->selected_images.replace({});
    } else {
        // After a failure the selection stays for another try, as far as its images are still there.
        std::set<std::filesystem::path> listed;
        for (const auto& image : e.images) listed.insert(image.path);
        shared.caches->selected_images.with([&](std::set<std::filesystem::path>& selected) {
            std::erase_if(selected, [&](const auto& path) { return !listed.contains(path); });
        });
    }
    build_collection_rows(window, *shared.caches);
    show_reload_status(window, shared, e.in_view);
    end_answered_rotation_failure(window, e);
}

void apply_worker_event(WindowFacade& window, const ShellContext&, const WorkerEvent::ScanProgress& e) {
    window.setScanProgress(fraction(e.done, e.total));
    window.setScanStatus(e.total == 0
                             ? QStringLiteral("Indexing collections")
                             : QStringLiteral("Indexing collections: %1 of %2 image(s)").arg(e.done).arg(e.total));
}

void apply_worker_event(WindowFacade& window, const ShellContext&, const WorkerEvent::ImportProgress& e) {
    apply_item_progress(window, e.index, e.total, QStringLiteral("Copying %1 of %2").arg(e.index + 1).arg(e.total),
                        QStringLiteral("Copying %1").arg(qtext(e.name)));
}

void apply_worker_event(WindowFacade& window, const ShellContext& shared, const WorkerEvent::JobFinished& e) {
    if (e.select_folder) shared.caches->focus_collection.replace(*e.select_folder);
    window.setProgress(1.0f);
    if (e.failure.empty()) {
        show_done_status(window, shared, qtext(e.message));
    } else {
        show_failed_status(window, shared, qtext(e.message));
        window.setLastError(qtext(e.failure));
    }
    if (PageStatus* page = window.reportingPageStatusUnlessHeld(); page && e.in_view) page->setNotable(true);
    append_activity_line(window, qtext(e.message));
    for (const auto& note : e.notes) append_activity_line(window, qtext(note));
}

void apply_worker_event(WindowFacade& window, const ShellContext& shared, const WorkerEvent::UploadProgress& e) {
    window.setBusy(true);
    window.setBatchRunning(e.total >= 2);
    window.setProgress(fraction(e.index, e.total));
    window.setStatusText(QStringLiteral("Uploading %1 of %2").arg(e.index + 1).arg(e.total));
    note_batch_position(shared, e.index, e.total);
    append_activity_line(window, QStringLiteral("Preparing and uploading %1").arg(qtext(e.name)));
}

void apply_worker_event(WindowFacade& window, const ShellContext& shared, const WorkerEvent::UploadFinished& e) {
    window.setBusy(false);
    window.setBatchRunning(false);
    window.setProgress(1.0f);
    const QString suffix =
        e.last_displayed ? QStringLiteral(" Last displayed content ID: %1.").arg(qtext(*e.last_displayed)) : QString();
    // What the retention trim deleted belongs to the outcome; each deletion has its own
    // Activity line already.
    QString trimmed;
    if (!e.trimmed.empty()) {
        QStringList ids;
        for (const auto& id : e.trimmed) ids.push_back(qtext(id));
        trimmed = QStringLiteral(" Retention trim deleted %1 older upload(s): %2.")
                      .arg(ids.size())
                      .arg(ids.join(QStringLiteral(", ")));
    }
    // After the counts: a period, or the files skipped.
    QString counted = QStringLiteral(".");
    if (!e.skipped.empty()) {
        QStringList names;
        for (const auto& name : e.skipped) names.push_back(qtext(name));
        counted = QStringLiteral("; skipped %1 unreadable %2: %3")
                      .arg(names.size())
                      .arg(names.size() == 1 ? QStringLiteral("image") : QStringLiteral("images"),
                           names.join(QStringLiteral(", ")));
        if (!suffix.isEmpty()) counted += QLatin1Char('.');
    }
    const QString status = QStringLiteral("%1 %2 of %3 item(s)%4%5%6")
                               .arg(e.cancelled ? QStringLiteral("Canceled after") : QStringLiteral("Completed"))
                               .arg(e.done)
                               .arg(e.total)
                               .arg(counted, suffix, trimmed);
    const QString logged = QStringLiteral("Batch %1: %2 of %3%4%5")
                               .arg(e.cancelled ? QStringLiteral("canceled") : QStringLiteral("finished"))
                               .arg(e.done)
                               .arg(e.total)
                               .arg(counted, suffix);
    // A skip makes it no plain success: the failed tone, and Last error keeps its cause.
    if (e.skipped.empty()) show_done_status(window, shared, status);
    else show_failed_status(window, shared, status);
    note_set_outcome(window, shared);
    append_activity_line(window, logged);
    // The outcome stays in view on the page that started the batch, also on Collections,
    // which shows no plain outcomes: nothing else there tells what the batch did.
    if (PageStatus* page = window.reportingPageStatusUnlessHeld()) page->setNotable(true);
}

void apply_worker_event(WindowFacade& window, const ShellContext&, const WorkerEvent::UploadSkipped& e) {
    const QString text = QStringLiteral("%1: %2").arg(qtext(e.name), qtext(e.error));
    window.setLastError(text);
    append_activity_line(window, QStringLiteral("ERROR Skipped %1").arg(text));
}

void apply_worker_event(WindowFacade& window, const ShellContext& shared, const WorkerEvent::MirrorProgress& e) {
    window.setBusy(true);
    window.setBatchRunning(e.total >= 2);
    window.setProgress(fraction(e.index, e.total));
    window.setStatusText(
        QStringLiteral("%1 %2 of %3").arg(qtext(e.verb), QString::number(e.index + 1), QString::number(e.total)));
    note_batch_position(shared, e.index, e.total);
    append_activity_line(window, QStringLiteral("%1 during folder mirror: %2").arg(qtext(e.verb), qtext(e.item)));
}

void apply_worker_event(WindowFacade& window, const ShellContext& shared, const WorkerEvent::MirrorFinished& e) {
    window.setBusy(false);
    window.setBatchRunning(false);
    window.setProgress(1.0f);
    const QString summary =
        e.cancelled
            ? QStringLiteral("Mirror canceled after uploading %1 and deleting %2 item(s)").arg(e.uploaded).arg(e.deleted)
            : QStringLiteral("Mirror complete: uploaded %1, kept %2, deleted %3")
                  .arg(e.uploaded)
                  .arg(e.kept)
                  .arg(e.deleted);
    show_done_status(window, shared, summary);
    note_set_outcome(window, shared);
    append_activity_line(window, QStringLiteral("%1. Fresh validation skipped %2 deletion(s).")
                                     .arg(summary, QString::number(e.skipped)));
}

void apply_worker_event(WindowFacade& window, const ShellContext&, const WorkerEvent::DuplicateProgress& e) {
    apply_item_progress(window, e.index, e.total,
                        QStringLiteral("Deleting duplicate %1 of %2").arg(e.index + 1).arg(e.total),
                        QStringLiteral("Deleting duplicate TV artwork %1").arg(qtext(e.content_id)));
}

void apply_worker_event(WindowFacade& window, const ShellContext& shared, const WorkerEvent::DuplicatesFinished& e) {
    apply_batch_finished(window, shared,
                         QStringLiteral("Deleted %1 of %2 duplicate My Photos item(s)").arg(e.deleted).arg(e.total),
                         QStringLiteral("Duplicate cleanup finished: %1 of %2").arg(e.deleted).arg(e.total));
}

void apply_worker_event(WindowFacade& window, const ShellContext&, const WorkerEvent::MatteProgress& e) {
    apply_item_progress(window, e.index, e.total,
                        QStringLiteral("Removing matte %1 of %2").arg(e.index + 1).arg(e.total),
                        QStringLiteral("Removing matte from TV artwork %1").arg(qtext(e.content_id)));
}

void apply_worker_event(WindowFacade& window, const ShellContext& shared, const WorkerEvent::MatteFinished& e) {
    apply_batch_finished(window, shared,
                         QStringLiteral("Removed mattes from %1 of %2 artwork item(s)").arg(e.done).arg(e.total),
                         QStringLiteral("Matte removal finished: %1 of %2").arg(e.done).arg(e.total));
}

void apply_worker_event(WindowFacade& window, const ShellContext& shared, const WorkerEvent::TvArtworkLoaded& e) {
    window.setBusy(false);
    window.setTvArtLoaded(true);
    window.setThumbnailsLoaded(false);
    const std::set<std::string> owned(e.owned.begin(), e.owned.end());
    std::vector<tv::TvArtwork> sorted = e.artworks;
    std::stable_sort(sorted.begin(), sorted.end(), [&](const tv::TvArtwork& a, const tv::TvArtwork& b) {
        return tv::shown_before(a.content_id, b.content_id, e.current);
    });
    auto rows = build_tv_artwork_rows(sorted, owned, e.current);
    // The selection is taken afresh from the new list: its flag and details may have
    // changed, and an id on another television names another artwork.
    const bool same_tv = !e.tv_id.empty() && e.tv_id == shared.bookkeeping->tv_art_identity;
    auto selected = std::find_if(rows.begin(), rows.end(),
                                 [&](const TvArtworkItem& r) { return r.content_id == window.selectedArtworkId(); });
    if (same_tv && selected != rows.end()) {
        window.setSelectedArtworkOwned(selected->owned);
        window.setSelectedArtworkDetails(selected->details);
    } else {
        clear_artwork_selection(window);
    }
    const auto count = rows.size();
    set_tv_artwork_rows(window, std::move(rows));
    shared.bookkeeping->tv_art_identity = e.tv_id;
    // A refresh that follows another job (a mirror, Show on TV) leaves that job's
    // outcome, and its Last error, on the page: it tells only its failures.
    const PageStatus* page = window.reportingPageStatus();
    shared.bookkeeping->refresh_is_the_job = !page || page->tone() == StatusKind::Working;
    if (shared.bookkeeping->refresh_is_the_job) {
        show_done_status(window, shared, QStringLiteral("Loaded %1 artwork item(s) from the TV").arg(count));
        note_set_outcome(window, shared);
    }
}

void apply_worker_event(WindowFacade& window, const ShellContext& shared, const WorkerEvent::ThumbnailsLoaded& e) {
    if (!(e.loaded < e.total && !e.error)) window.setThumbnailsLoaded(true);
    // The rows name the cached files; the image provider decodes them off this thread
    // and reports a file that does not decode. Each event's sources are new, so a
    // thumbnail fetched again is shown afresh.
    static quint64 generation = 0;
    ++generation;
    std::map<QString, QString> images;
    for (const auto& [id, path] : e.thumbnails) images[qtext(id)] = tv_thumbnail_source(id, path, generation);
    const std::set<std::string> failed(e.unavailable.begin(), e.unavailable.end());
    std::vector<TvArtworkItem> rows = window.tvArtworks()->rows();
    for (auto& row : rows) {
        if (auto it = images.find(row.content_id); it != images.end()) {
            row.thumbnail = it->second;
            row.status = QString();
        } else if (failed.contains(utf8(row.content_id))) {
            row.status = QStringLiteral("Unavailable");
        }
    }
    set_tv_artwork_rows(window, std::move(rows));
    if (e.error) {
        window.setLastError(qtext(*e.error));
        append_activity_line(window, QStringLiteral("TV thumbnail batch: %1").arg(qtext(*e.error)));
        window.setStatusText(QStringLiteral("Loaded %1 of %2 TV thumbnails").arg(e.loaded).arg(e.total));
        window.setStatusKind(StatusKind::Failed);
        note_set_outcome(window, shared);
    } else if (!shared.bookkeeping->refresh_is_the_job) {
        // The outcome of the job the refresh followed stays.
    } else if (e.loaded < e.total) {
        window.setStatusText(QStringLiteral("Loading TV thumbnails: %1 of %2").arg(e.loaded).arg(e.total));
        window.setStatusKind(StatusKind::Working);
    } else {
        show_done_status(window, shared, QStringLiteral("Loaded %1 TV artwork thumbnail(s)").arg(e.total));
        note_set_outcome(window, shared);
    }
}

void apply_worker_event(WindowFacade& window, const ShellContext& shared, const WorkerEvent::SettingsSaved& e) {
    window.set_hidden_text(qtext(e.settings.token));
    if (e.quiet) {
        // A save the worker made on its own, perhaps in the middle of a job: only the copy changes.
        shared.settings->replace(e.settings);
        return;
    }
    shared.stay_in_tray->store(e.settings.rotation_enabled);
    shared.settings->replace(e.settings);
    window.setBusy(false);
    show_done_status(window, shared, QStringLiteral("Settings saved"));
}

void apply_worker_event(WindowFacade& window, const ShellContext& shared, const WorkerEvent::JobFailed& e) {
    const bool was_connected = window.tvConnected();
    if (e.job == worker::kConnectJobName) settle_connect(shared);
    window.setBusy(false);
    window.setScanStatus(QString());  // a scan that failed is over
    window.setBatchRunning(false);
    if (e.tv_lost) show_tv_lost(window, e);
    const QString text = QStringLiteral("%1 failed").arg(qtext(e.job));
    const QString cause = qtext(e.message);
    if (const auto keeping = page_keeping_failures(window, shared)) {
        keep_failure(window, shared, *keeping, text, cause);
    } else {
        show_failed_status(window, shared, text);
        window.setLastError(cause);
        // Upload, Show on TV and the other commands that need the TV stay off until it is connected again.
        if (PageStatus* page = window.reportingPageStatusUnlessHeld();
            page && e.tv_lost && e.job != worker::kConnectJobName)
            page->setAdvice(kTvLostAdvice);
    }
    // A connection another page's job asked for is the TV page's as much as one it made.
    if (e.job == worker::kConnectJobName) show_connection_on_tv_page(window, text, StatusKind::Failed, cause);
    else if (e.tv_lost && was_connected)
        show_connection_on_tv_page(window, QStringLiteral("The connection to the TV was closed"), StatusKind::Failed,
                                   cause);
    append_activity_line(window, QStringLiteral("ERROR %1: %2").arg(qtext(e.job), qtext(e.message)));
    if (e.job == worker::kArtModeSettingJob) settle_sensor_apply(window, shared, false);
    // A switch the user flipped shows the stored flag again, also when the reload
    // after the failure did not come through.
    if (e.job == worker::kCollectionRotationJob) build_collection_rows(window, *shared.caches);
}

void apply_worker_event(WindowFacade& window, const ShellContext& shared, const WorkerEvent::ArtworkDeleted& e) {
    append_activity_line(window, qtext(e.line));
    // Before the refresh that follows, which leaves it in view.
    if (e.outcome) {
        show_done_status(window, shared, qtext(*e.outcome));
        note_set_outcome(window, shared);
    }
    if (e.library_keys.empty()) return;
    const std::set<std::string> keys(e.library_keys.begin(), e.library_keys.end());
    shared.caches->images.with([&](std::vector<library::LibraryImage>& images) {
        for (auto& image : images)
            if (keys.contains(image.relative_path)) image.tv_content_id.reset();
    });
    build_collection_rows(window, *shared.caches);
}

void apply_worker_event(WindowFacade& window, const ShellContext& shared, const WorkerEvent::UploadConfirming& e) {
    const QString& position = shared.bookkeeping->batch_position;
    window.setStatusText(position.isEmpty()
                             ? QStringLiteral("Waiting for the TV to confirm %1").arg(qtext(e.name))
                             : QStringLiteral("Waiting for the TV to confirm %1 (%2)").arg(qtext(e.name), position));
}

void apply_worker_event(WindowFacade& window, const ShellContext& shared, const WorkerEvent::UploadsMatched& e) {
    for (const auto& line : e.named) append_activity_line(window, qtext(line));
    if (e.unmatched == 0) return;
    const QString note =
        QStringLiteral("%1 earlier upload(s) could not be matched with this TV; Keep on TV never deletes them")
            .arg(e.unmatched);
    // The work goes on: its outcome says it again.
    window.setStatusText(note);
    append_activity_line(window, note);
    if (const auto page = window.reportingPage()) {
        shared.bookkeeping->outcome_note_page = page;
        shared.bookkeeping->outcome_note = note;
    }
}

void apply_worker_event(WindowFacade& window, const ShellContext& shared, const WorkerEvent::OtherTelevision&) {
    end_set_outcomes(window, shared);
    // The job goes on: its own status follows, and its outcome says so too.
    window.setStatusText(kOtherTvNote);
    append_other_tv_line(window);
    if (const auto page = window.reportingPage()) shared.bookkeeping->other_tv_page = page;
    if (window.tvConnected()) show_connection_on_tv_page(window, with_other_tv_note(kConnected), StatusKind::Done);
}

void apply_worker_event(WindowFacade& window, const ShellContext& shared, const WorkerEvent& event) {
    std::visit(
        [&](const auto& e) {
            using T = std::decay_t<decltype(e)>;
            // A WorkerEvent is made from any of its events: one without an overload of
            // its own would come back here, so each must have its own.
            static_assert(
                requires { static_cast<void (*)(WindowFacade&, const ShellContext&, const T&)>(&apply_worker_event); },
                "every event has an apply_worker_event of its own");
            apply_worker_event(window, shared, e);
        },
        event.value);
}

}  // namespace easelry::shell
