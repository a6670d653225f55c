#include "app/screenshot_states.h"

#include <algorithm>
#include <utility>
#include <vector>

#include <QtQuickTest/quicktest.h>
#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QUrl>
#include <QVariant>
#include <QWheelEvent>
#include <QtMath>

#include "app/shown_page.h"
#include "main/handlers/handler_env.h"
#include "main/handlers/sync_handlers.h"
#include "main/images/tv_thumbnail_provider.h"
#include "main/list_rows.h"
#include "main/qt_text.h"
#include "main/status_line.h"
#include "main/window/dialog_state.h"
#include "main/window/hint_state.h"
#include "main/window/window_facade.h"
#include "main/worker_events.h"

namespace easelry::screenshots {

namespace {

// A job's failure as the shell reports it: the status line in the failed tone, then
// its cause.
void show_failure(shell::WindowFacade& facade, const char* text, const char* cause) {
    facade.setStatusText(text);
    facade.setStatusKind(shell::StatusKind::Failed);
    facade.setLastError(cause);
}

// Seven artworks of the television as the grid shows them once thumbnails arrived:
// one displayed now, some of Easelry's own, one still loading, one unavailable.
void fill_tv_art(shell::WindowFacade& facade) {
    facade.setTvConnected(true);
    facade.setTvArtLoaded(true);
    facade.setThumbnailsLoaded(true);
    facade.setArtGridColumns(3);
    facade.setStatusText("Loaded 7 TV artwork thumbnail(s)");
    facade.setStatusKind(shell::StatusKind::Done);
    const std::vector<QColor> hues = {{96, 122, 148},  {181, 140, 90}, {88, 120, 84},  {150, 84, 70},
                                      {120, 110, 150}, {70, 90, 110},  {200, 170, 120}};
    std::vector<shell::TvArtworkItem> rows;
    for (int i = 0; i < 7; ++i) {
        shell::TvArtworkItem row;
        row.content_id = QStringLiteral("MY_F%1").arg(31 + i, 4, 10, QLatin1Char('0'));
        row.details = QStringLiteral("3840 x 2160  |  MY-C0002  |  2026:01:%1 09:30:00").arg(10 + i);
        row.matte_id = i % 3 == 0 ? QStringLiteral("none") : QStringLiteral("shadowbox_polar");
        row.matte_label = shell::matte_label(row.matte_id);
        row.displayed_now = i == 0;
        row.owned = i % 2 == 0;
        if (i == 5) {
            row.status = QStringLiteral("Unavailable");
        } else if (i != 6) {
            // A sky over a field, in each artwork's own colours.
            QImage picture(480, 270, QImage::Format_RGB32);
            QPainter painter(&picture);
            painter.fillRect(picture.rect(), hues[i].lighter(150));
            painter.fillRect(0, 170, 480, 100, hues[i]);
            painter.setBrush(hues[i].darker(160));
            painter.setPen(Qt::NoPen);
            painter.drawEllipse(QPoint(320 - 30 * i, 150), 60, 60);
            painter.end();
            const auto file = tv_thumbnail_folder() / (row.content_id.toStdString() + ".png");
            picture.save(shell::path_qtext(file), "PNG");
            row.thumbnail = shell::tv_thumbnail_source(row.content_id.toStdString(), file, 1);
            row.status.clear();
        }
        rows.push_back(std::move(row));
    }
    shell::set_tv_artwork_rows(facade, std::move(rows));
}

// The TV page after a search while connected: two televisions found, the first the
// one in the address field.
void tv_connected(shell::WindowFacade& f) {
    f.setTvAddress("192.168.1.80");
    f.setTvConnected(true);
    f.setTvReachable("Yes, Art WebSocket connected");
    f.setTvAuthentication("Paired, token saved");
    f.setTvDeviceName("[TV] Samsung Frame (55)");
    f.setTvModel("QE55LS03BAUXXU");
    f.setArtApiStatus("Available");
    f.setArtApiVersion("4.3.4.0");
    f.setArtModeState("on");
    f.setArtModeOn(true);
    f.setStatusText("Found 2 Samsung TVs. Choose one to connect.");
    f.setStatusKind(shell::StatusKind::Done);
    f.setArtSettingsResponse("{\"brightness\":\"5\",\"motion_sensitivity\":\"2\",\"motion_timer\":\"off\"}");
    f.discoveredTvs()->set_rows({{"QE55LS03BAUXXU  |  The Frame  |  on  |  192.168.1.80", "192.168.1.80",
                                  "[TV] Samsung Frame (55)", true, true},
                                 {"QE65Q80B  |  Not a Frame  |  standby  |  192.168.1.84", "192.168.1.84",
                                  "[TV] Samsung Q80B (65)", false, true}});
}

std::string& state_failure() {
    static std::string failure;
    return failure;
}

// Sets a property the object declares: setting one it lacks would only add a dynamic
// property and change nothing on the screen.
void set_declared(QObject& object, const char* name, const QVariant& value) {
    if (object.metaObject()->indexOfProperty(name) < 0 || !object.setProperty(name, value))
        fail_state(std::string(object.metaObject()->className()) + " has no property " + name);
}

// The visible item with that objectName under `item`, or null.
QQuickItem* find_item(QQuickItem* item, const QString& name) {
    if (!item->isVisible()) return nullptr;
    if (item->objectName() == name) return item;
    for (QQuickItem* child : item->childItems())
        if (QQuickItem* found = find_item(child, name)) return found;
    return nullptr;
}

// That item, or null after failing the state.
QQuickItem* needed_item(QQuickWindow& window, const char* name) {
    QQuickItem* item = find_item(window.contentItem(), QString::fromLatin1(name));
    if (!item) fail_state(std::string("no visible item ") + name);
    return item;
}

// Rests the pointer on the centre of the item with that objectName.
void hover_item(QQuickWindow& window, const char* name) {
    QQuickItem* item = needed_item(window, name);
    if (!item) return;
    // A first move only tells the window where the pointer is; the second one hovers.
    QTest::mouseMove(&window, QPoint(1, 1));
    QTest::mouseMove(&window, item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
}

// Clicks the centre of the item with that objectName.
void click_item(QQuickWindow& window, const char* name) {
    QQuickItem* item = needed_item(window, name);
    if (!item) return;
    QTest::mouseClick(&window, Qt::LeftButton, {},
                      item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
}

// Scrolls the shown page to its end, down and to the right: a scroll view through its
// Flickable, or a page that is itself one.
void scroll_page_to_end(QQuickWindow& window) {
    auto* page = window.property("page").value<QQuickItem*>();
    QQuickItem* flickable = testing::shown_page_view(window);
    if (!flickable) {
        fail_state(page ? std::string("the page does not scroll: ") + page->metaObject()->className()
                        : std::string("no page is shown"));
        return;
    }
    const auto end = [&](const char* content, qreal shown) {
        return std::max<qreal>(0, flickable->property(content).toReal() - shown);
    };
    set_declared(*flickable, "contentY", end("contentHeight", flickable->height()));
    set_declared(*flickable, "contentX", end("contentWidth", flickable->width()));
}

// Gives the window, at its width, the height at which the shown page just holds its
// content with no bar, reached from `from` px lower (negative) or taller: where a bar's
// room wraps the text a line more, the bar a lower window needed must go.
void just_fitting_height(QQuickWindow& window, int from) {
    auto* page = window.property("page").value<QQuickItem*>();
    QQuickItem* flickable = testing::shown_page_view(window);
    if (!page || !flickable || page->property("wholeContentHeight").isNull()) {
        fail_state("the shown page is no scroll view that measures its content");
        return;
    }
    const auto settle = [&](int height) {
        window.resize(window.width(), height);
        QTest::qWait(150);
        (void)QQuickTest::qWaitForPolish(&window);
        QTest::qWait(150);
    };
    settle(1600);
    const int frame = window.height() - qRound(page->height());
    const int fits = qCeil(page->property("wholeContentHeight").toReal()) + frame;
    settle(fits + from);
    settle(fits);
}

// The visible list view that shows `rows` rows, or null.
QQuickItem* find_list(QQuickItem* item, int rows) {
    if (!item->isVisible()) return nullptr;
    if (item->inherits("QQuickListView") && item->property("count").toInt() == rows) return item;
    for (QQuickItem* child : item->childItems())
        if (QQuickItem* found = find_list(child, rows)) return found;
    return nullptr;
}

// Turns the mouse wheel over the middle of the list of `rows` rows (negative: down).
void wheel_list(QQuickWindow& window, int rows, int degrees_eighths) {
    QQuickItem* list = find_list(window.contentItem(), rows);
    if (!list) {
        fail_state("no visible list of " + std::to_string(rows) + " rows");
        return;
    }
    const QPointF at = list->mapToScene(QPointF(list->width() / 2, list->height() / 2));
    QTest::mouseMove(&window, QPoint(1, 1));
    QTest::mouseMove(&window, at.toPoint());
    for (int turned = 0; turned < 3; ++turned) {
        QWheelEvent wheel(at, window.mapToGlobal(at), QPoint(), QPoint(0, degrees_eighths / 3), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&window, &wheel);
        QTest::qWait(50);
    }
}

// `count` collections through the worker's own event, the way a library load lists them.
void load_collections(shell::WindowFacade& facade, const shell::HandlerEnv& env, int count) {
    static const char* const kNames[] = {"Beach", "City at night", "Family", "Mountains", "Winter light"};
    std::vector<library::Collection> collections;
    std::vector<library::LibraryImage> images;
    for (int i = 0; i < count; ++i) {
        std::string name = kNames[i % 5];
        if (i >= 5) name += " " + std::to_string(i / 5 + 1);
        std::string folder = name;
        std::replace(folder.begin(), folder.end(), ' ', '-');
        collections.push_back(library::Collection{folder, name, i % 3 == 0, "2026-01-01T09:00:00+00:00", {}});
        for (int n = 0; n < i % 4 + 1; ++n) {
            library::LibraryImage image;
            image.folder = folder;
            image.file_name = "picture-" + std::to_string(n) + ".jpg";
            image.relative_path = folder + "/" + image.file_name;
            image.path = std::filesystem::path("/data/collections") / folder / image.file_name;
            image.width = 3840;
            image.height = 2160;
            image.last_displayed = "Never";
            images.push_back(std::move(image));
        }
    }
    shell::apply_worker_event(facade, env.shared,
                              worker::WorkerEvent::LibraryLoaded{std::move(images), std::move(collections)});
}

// A small picture of one colour with a darker band, saved once in the temp folder.
QString sample_picture(const QString& name, QColor colour, int width, int height) {
    const QString path = QDir::temp().absoluteFilePath(QStringLiteral("easelry-shot-%1.png").arg(name));
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QPainter p(&image);
    p.fillRect(0, height * 2 / 3, width, height / 3, colour.darker(140));
    p.end();
    image.save(path);
    return QUrl::fromLocalFile(path).toString();
}

// Two collections, "beach" picked, five of its images listed; `selected` of them chosen.
void collections_with_images(shell::WindowFacade& facade, int selected) {
    facade.collections()->set_rows(
        {{"beach", "Beach", 5, true}, {"city", "City at night", 3, false}, {"family", "Family", 0, false}});
    facade.moveTargets()->set_rows({{"Beach"}, {"City at night"}, {"Family"}});
    facade.setSelectedCollection(0);
    facade.setTotalImageCount(8);
    struct Shot {
        const char* name;
        QColor colour;
        int width;
        int height;
        const char* history;
        bool on_tv;
    };
    const std::vector<Shot> shots = {
        {"dune-at-dawn.jpg", QColor(214, 170, 110), 128, 72, "Displayed 3 time(s), last 2024-05-01 07:00", true},
        {"gulls.png", QColor(120, 150, 180), 128, 72, "Never displayed", false},
        {"lighthouse-portrait.jpg", QColor(90, 110, 90), 41, 72, "Displayed 1 time(s), last 2024-04-28 07:00", true},
        {"surf.webp", QColor(60, 120, 160), 128, 72, "Never displayed", false},
        {"tide-pools-with-a-very-long-name-that-does-not-fit-the-tile.jpg", QColor(170, 120, 90), 128, 60,
         "Never displayed", false},
    };
    std::vector<shell::ImageItem> tiles;
    for (std::size_t i = 0; i < shots.size(); ++i) {
        const Shot& s = shots[i];
        shell::ImageItem tile;
        tile.collection = QStringLiteral("beach");
        tile.dimensions = QStringLiteral("%1 x %2").arg(s.width * 30).arg(s.height * 30);
        tile.file_name = QString::fromUtf8(s.name);
        tile.history = QString::fromUtf8(s.history);
        tile.path = QStringLiteral("/data/collections/beach/") + tile.file_name;
        tile.thumbnail = sample_picture(QString::number(i), s.colour, s.width, s.height);
        tile.on_tv = s.on_tv;
        tile.selected = static_cast<int>(i) < selected;
        tiles.push_back(tile);
    }
    facade.images()->set_rows(std::move(tiles));
    facade.setSelectedImageCount(selected);
    facade.setImageSummary(QStringLiteral("Showing 5 of 5 image(s) in beach, %1 selected").arg(selected));
}

// An upload that Collections started, running: its status line and bar.
void collections_upload_running(shell::WindowFacade& facade) {
    shell::ReportFor collections(facade, shell::Pages::Collections);
    shell::show_working_status(facade, "Uploading 17 of 40");
    facade.setProgress(0.4f);
}

// A failure of the shown page's job with its cause and how to go on.
void failure_with_advice(shell::WindowFacade& facade, const char* text, const char* cause, const char* advice) {
    show_failure(facade, text, cause);
    facade.reportingPageStatus()->setAdvice(advice);
}

// The TV Art job Delete, through the worker's events: the deletion, then the refresh of
// the list and its thumbnails (the pictures fill_tv_art wrote) that follows it.
void delete_then_refresh(shell::WindowFacade& facade, const shell::HandlerEnv& env) {
    using worker::WorkerEvent;
    const auto apply = [&](WorkerEvent e) { shell::apply_worker_event(facade, env.shared, e); };
    apply(WorkerEvent::WorkBegun{WorkerEvent::WorkBegun::Source::Command, shell::Pages::TvArt});
    apply(WorkerEvent::JobStarted{"Deleting TV artwork", "Deleting MY_F0034 after confirmation"});
    apply(WorkerEvent::ArtworkDeleted{"Delete TV artwork deleted TV artwork MY_F0034 (not uploaded by Easelry)",
                                      {},
                                      "Deleted MY_F0034 from the TV"});
    std::vector<tv::TvArtwork> artworks;
    WorkerEvent::ThumbnailsLoaded thumbnails;
    for (int i = 0; i < 5; ++i) {
        if (31 + i == 34) continue;
        const std::string id = "MY_F00" + std::to_string(31 + i);
        artworks.push_back({id, "MY-C0002", "2026:01:1" + std::to_string(i) + " 09:30:00", "none", 3840, 2160});
        thumbnails.thumbnails.emplace_back(id, tv_thumbnail_folder() / (id + ".png"));
    }
    thumbnails.loaded = thumbnails.total = artworks.size();
    apply(WorkerEvent::TvArtworkLoaded{std::move(artworks), "MY_F0031", {"MY_F0031", "MY_F0033"}, "tv"});
    apply(std::move(thumbnails));
}

// The worker's events as the shell applies them, for the page whose work they are.
void apply_for(shell::WindowFacade& facade, const shell::HandlerEnv& env, shell::Pages::Page page,
               const std::vector<worker::WorkerEvent>& events) {
    using worker::WorkerEvent;
    shell::apply_worker_event(facade, env.shared,
                              WorkerEvent::WorkBegun{WorkerEvent::WorkBegun::Source::Command, page});
    for (const auto& event : events) shell::apply_worker_event(facade, env.shared, event);
}

// Start-up with the saved television off: the connect fails on the TV page, then the
// first scan lists the collections for the Collections page.
void start_with_the_tv_off(shell::WindowFacade& facade, const shell::HandlerEnv& env) {
    using worker::WorkerEvent;
    facade.setTvAddress("192.168.1.80");
    apply_for(facade, env, shell::Pages::Tv,
              {WorkerEvent::JobStarted{"Connecting to the TV", "Opening Art WebSocket at 192.168.1.80:8002"},
               WorkerEvent::JobFailed{"Connection", "TCP port 8002: connection refused", true}});
    apply_for(facade, env, shell::Pages::Collections, {WorkerEvent::JobStarted{"Indexing collections", "Scanning"}});
    load_collections(facade, env, 3);
}

// A batch of 40 from Collections, its second image sent and not yet confirmed.
void confirming_second_of_forty(shell::WindowFacade& facade, const shell::HandlerEnv& env) {
    using worker::WorkerEvent;
    load_collections(facade, env, 3);
    facade.selectCollection(0);
    {
        shell::ReportFor collections(facade, shell::Pages::Collections);
        facade.setBatchRunning(true);
        shell::show_working_status(facade, "Preparing and uploading artwork");
    }
    apply_for(facade, env, shell::Pages::Collections,
              {WorkerEvent::UploadProgress{"/data/collections/Beach/picture-1.jpg", 1, 40},
               WorkerEvent::UploadConfirming{"Beach/picture-1.jpg"}});
}

}  // namespace

void fail_state(const std::string& why) {
    std::string& failure = state_failure();
    if (failure.empty()) failure = why;
}

std::string take_state_failure() { return std::exchange(state_failure(), std::string()); }

const std::filesystem::path& tv_thumbnail_folder() {
    static const std::filesystem::path folder = [] {
        auto path = std::filesystem::temp_directory_path() /
                    ("easelry-screenshots-" + std::to_string(QCoreApplication::applicationPid()));
        std::filesystem::create_directories(path);
        return path;
    }();
    return folder;
}

const std::vector<State>& states() {
    static const std::vector<State> all = {
        {"01-tv", shell::Pages::Tv, {}},
        {"02-collections", shell::Pages::Collections, {}},
        {"collections-images", shell::Pages::Collections,
         [](shell::WindowFacade& facade) { collections_with_images(facade, 0); }},
        {"collections-selection", shell::Pages::Collections,
         [](shell::WindowFacade& facade) {
             collections_with_images(facade, 2);
             facade.setTvConnected(true);
         }},
        {"collections-move-to", shell::Pages::Collections,
         [](shell::WindowFacade& facade) {
             collections_with_images(facade, 2);
             facade.setTvConnected(true);
         },
         true,
         [](QQuickWindow& window) {
             QQuickItem* button = find_item(window.contentItem(), QStringLiteral("moveToButton"));
             if (!button) return;
             QTest::mouseClick(&window, Qt::LeftButton, {},
                               button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
         }},
        {"collections-empty-collection", shell::Pages::Collections,
         [](shell::WindowFacade& facade) {
             facade.collections()->set_rows({{"beach", "Beach", 0, false}});
             facade.setSelectedCollection(0);
         },
         true},
        {"03-tv-art", shell::Pages::TvArt, {}},
        {"03-tv-art-grid", shell::Pages::TvArt,
         [](shell::WindowFacade& facade) {
             fill_tv_art(facade);
             facade.setSelectedArtworkId("MY_F0033");
             facade.setSelectedArtworkDetails("3840 x 2160  |  MY-C0002  |  2026:01:12 09:30:00");
         }},
        {"03-tv-art-busy", shell::Pages::TvArt,
         [](shell::WindowFacade& facade) {
             fill_tv_art(facade);
             shell::show_working_status(facade, "Deleting duplicate 2 of 3");
         },
         true},
        {"03-tv-art-failed", shell::Pages::TvArt,
         [](shell::WindowFacade& facade) {
             fill_tv_art(facade);
             facade.setTvConnected(false);
             show_failure(facade, "Display TV artwork failed", "Connecting to 127.0.0.8: Connection refused");
             facade.reportingPageStatus()->setAdvice(
                 "The connection to the TV was closed: select Connect on the TV page to go on");
         }},
        // A cause longer than its line, the pointer resting on it: the hint shows it whole.
        {"03-tv-art-failed-cause-hint", shell::Pages::TvArt,
         [](shell::WindowFacade& facade) {
             fill_tv_art(facade);
             shell::HintState::instance()->set_delay_ms(1);
             show_failure(
                 facade, "Delete duplicates failed",
                 "MY_F0032: the TV refused the deletion (error -1, the artwork is shown now), and the deletion "
                 "of MY_F0034 was not tried: the TV closed the Art connection, connection refused");
         },
         false, [](QQuickWindow& window) { hover_item(window, "jobStatusCause"); }},
        {"collections-failed", shell::Pages::Collections,
         [](shell::WindowFacade& facade) {
             collections_with_images(facade, 0);
             show_failure(facade, "Batch upload failed", "dune-at-dawn.jpg: the TV closed the Art connection");
         }},
        {"collections-uploading", shell::Pages::Collections,
         [](shell::WindowFacade& facade) {
             collections_with_images(facade, 2);
             shell::show_working_status(facade, "Uploading 17 of 40");
             facade.setProgress(0.4f);
         }},
        {"collections-scanning", shell::Pages::Collections,
         [](shell::WindowFacade& facade) {
             collections_with_images(facade, 0);
             facade.setScanStatus("Indexing collections: 3 of 10 image(s)");
             facade.setScanProgress(0.3f);
         }},
        // A failure of TV Art's own job with its cause and how to go on, then an upload
        // from Collections: its line takes the advice's place, and the grid stays put.
        {"03-tv-art-failed-during-collections-upload", shell::Pages::TvArt,
         [](shell::WindowFacade& facade) {
             fill_tv_art(facade);
             failure_with_advice(facade, "Display TV artwork failed", "Connecting to 127.0.0.8: Connection refused",
                                 "The connection to the TV was closed: select Connect on the TV page to go on");
             collections_upload_running(facade);
         }},
        // TV Art shown from the rail while Collections uploads: the refresh waits, the
        // upload's bar and line show, and the notice does not ask a connected user to connect.
        {.name = "03-tv-art-refresh-queued",
         .page = shell::Pages::TvArt,
         .setup =
             [](shell::WindowFacade& facade) {
                 tv_connected(facade);
                 facade.discoveredTvs()->clear();
                 collections_upload_running(facade);
             },
         .through_handlers = [](shell::WindowFacade& facade,
                                const shell::HandlerEnv&) { facade.refreshTvArtOnShow(); }},
        // TV Art shown with no television saved: nothing is asked of the user.
        {.name = "03-tv-art-shown-without-address",
         .page = shell::Pages::TvArt,
         .through_handlers = [](shell::WindowFacade& facade,
                                const shell::HandlerEnv&) { facade.refreshTvArtOnShow(); }},
        // The television lists no artwork.
        {.name = "03-tv-art-connected-empty",
         .page = shell::Pages::TvArt,
         .setup =
             [](shell::WindowFacade& facade) {
                 facade.setTvConnected(true);
                 facade.setTvArtLoaded(true);
                 facade.setStatusText("Loaded 0 artwork item(s) from the TV");
                 facade.setStatusKind(shell::StatusKind::Done);
             },
         .light_only = true},
        // Delete, then the refresh that follows it: the deletion's outcome stays.
        {.name = "03-tv-art-deleted",
         .page = shell::Pages::TvArt,
         .setup = fill_tv_art,
         .through_handlers = delete_then_refresh},
        // An upload from Collections and the library reload after it: its outcome stays.
        {.name = "collections-upload-done",
         .page = shell::Pages::Collections,
         .through_handlers =
             [](shell::WindowFacade& facade, const shell::HandlerEnv& env) {
                 using worker::WorkerEvent;
                 load_collections(facade, env, 3);
                 shell::apply_worker_event(
                     facade, env.shared,
                     WorkerEvent::WorkBegun{WorkerEvent::WorkBegun::Source::Command, shell::Pages::Collections});
                 shell::apply_worker_event(facade, env.shared, WorkerEvent::UploadProgress{"Beach/picture-0.jpg", 1, 2});
                 shell::apply_worker_event(facade, env.shared, WorkerEvent::UploadFinished{std::nullopt, 2, 2});
                 load_collections(facade, env, 3);
             }},
        // Start-up with the saved television off: the failed connect stays on the TV
        // page; the first scan tells Collections its own outcome.
        {.name = "collections-after-start-up-connect-failed",
         .page = shell::Pages::Collections,
         .through_handlers = start_with_the_tv_off},
        {.name = "tv-after-start-up-connect-failed", .page = shell::Pages::Tv, .through_handlers = start_with_the_tv_off},
        // ... and once the user connects, no page says the connection failed.
        {.name = "collections-after-start-up-connect-failed-then-connected",
         .page = shell::Pages::Collections,
         .through_handlers =
             [](shell::WindowFacade& facade, const shell::HandlerEnv& env) {
                 using worker::WorkerEvent;
                 start_with_the_tv_off(facade, env);
                 apply_for(facade, env, shell::Pages::Tv,
                           {WorkerEvent::JobStarted{"Connecting to the TV", "Opening Art WebSocket"},
                            WorkerEvent::Connected{}});
             }},
        // TV Art's refresh had to connect first, and the connection failed: the TV page
        // says so under the typed address.
        {.name = "tv-connect-from-tv-art-failed",
         .page = shell::Pages::Tv,
         .through_handlers =
             [](shell::WindowFacade& facade, const shell::HandlerEnv& env) {
                 using worker::WorkerEvent;
                 {
                     shell::ReportFor tv(facade, shell::Pages::Tv);
                     facade.setStatusText("Enter a TV IP or use Find TV");
                     facade.setStatusKind(shell::StatusKind::Idle);
                 }
                 facade.setTvAddress("192.168.1.80");
                 apply_for(facade, env, shell::Pages::TvArt,
                           {WorkerEvent::JobStarted{"Connecting to the TV", "Opening Art WebSocket"},
                            WorkerEvent::JobFailed{"Connection", "TCP port 8002: connection refused", true}});
             }},
        // Remove images, and the reload after it: its result stays on Collections.
        {.name = "collections-removed",
         .page = shell::Pages::Collections,
         .through_handlers =
             [](shell::WindowFacade& facade, const shell::HandlerEnv& env) {
                 using worker::WorkerEvent;
                 load_collections(facade, env, 3);
                 facade.selectCollection(0);
                 apply_for(facade, env, shell::Pages::Collections,
                           {WorkerEvent::JobStarted{"Removing images", "Deleting 2 image(s) from the collection"},
                            WorkerEvent::JobFinished{.message = "Removed 2 image(s)",
                                                     .select_folder = std::nullopt,
                                                     .in_view = true}});
                 load_collections(facade, env, 3);
             }},
        // An upload to one set, then another set connected: its outcome goes.
        {.name = "collections-upload-done-then-another-tv",
         .page = shell::Pages::Collections,
         .through_handlers =
             [](shell::WindowFacade& facade, const shell::HandlerEnv& env) {
                 using worker::WorkerEvent;
                 load_collections(facade, env, 3);
                 apply_for(facade, env, shell::Pages::Collections,
                           {WorkerEvent::UploadProgress{"Beach/picture-0.jpg", 4, 5},
                            WorkerEvent::UploadFinished{std::nullopt, 5, 5}});
                 load_collections(facade, env, 3);
                 WorkerEvent::Connected another;
                 another.different_tv = true;
                 apply_for(facade, env, shell::Pages::Tv, {another});
             }},
        // The wait for the TV to confirm keeps the batch's count.
        {.name = "collections-upload-confirming",
         .page = shell::Pages::Collections,
         .through_handlers = confirming_second_of_forty},
        {.name = "tv-during-collections-upload-confirming",
         .page = shell::Pages::Tv,
         .setup =
             [](shell::WindowFacade& f) {
                 tv_connected(f);
                 f.discoveredTvs()->clear();
                 f.setStatusText("Connected to the Art Mode API");
             },
         .through_handlers = confirming_second_of_forty},
        // A failure of Collections with its cause and how to go on, then TV Art's refresh:
        // the image list stays put.
        {"collections-failed-during-tv-art-refresh", shell::Pages::Collections,
         [](shell::WindowFacade& facade) {
             collections_with_images(facade, 0);
             failure_with_advice(facade, "Batch upload failed", "dune-at-dawn.jpg: the TV closed the Art connection",
                                 "The connection to the TV was closed: select Connect on the TV page to go on");
             shell::ReportFor tv_art(facade, shell::Pages::TvArt);
             shell::show_working_status(facade, "Refreshing TV artwork");
         }},
        {"04-automation-run-now-failed", shell::Pages::Automation,
         [](shell::WindowFacade& facade) {
             show_failure(facade, "Automatic rotation failed", "No collection is included in the rotation");
         }},
        {"06-settings-open-failed", shell::Pages::Settings,
         [](shell::WindowFacade& facade) {
             show_failure(facade, "Could not open the data folder", "no program here opens folders");
         }},
        {"04-automation", shell::Pages::Automation, {}},
        {"05-activity", shell::Pages::Activity, {}},
        {"06-settings", shell::Pages::Settings, {}},
        {"07-about", shell::Pages::About, {}},
        {"08-interface", shell::Pages::Interface, {}},
        {"08-interface-controls", shell::Pages::Interface,
         [](shell::WindowFacade&) { shell::HintState::instance()->set_delay_ms(1); }, false,
         [](QQuickWindow& window) {
             scroll_page_to_end(window);
             hover_item(window, "SpecSample05");
         }},
        {.name = "dialog-confirm",
         .page = shell::Pages::TvArt,
         .setup = fill_tv_art,
         .through_handlers =
             [](shell::WindowFacade& facade, const shell::HandlerEnv&) {
                 facade.selectTvArtwork(2);
                 facade.deleteTvArtwork();
             }},
        // A mirror confirmation over 36 long collection names: the message scrolls, its
        // bar shows, and the counts lie below the fold.
        {.name = "dialog-long-message",
         .page = shell::Pages::TvArt,
         .setup = fill_tv_art,
         .through_handlers =
             [](shell::WindowFacade& facade, const shell::HandlerEnv& env) {
                 QStringList names;
                 for (int i = 1; i <= 36; ++i)
                     names << QStringLiteral("Landscapes of the northern coast and its harbours %1").arg(i);
                 library::MirrorPreview preview;
                 preview.uploads.assign(20, std::filesystem::path("/data/collections/a.jpg"));
                 preview.keeps = {"MY_F0031", "MY_F0033"};
                 for (int i = 0; i < 12; ++i) preview.deletions.push_back("MY_F" + std::to_string(40 + i));
                 preview.not_uploaded_deletions = 12;
                 shell::show_mirror_confirmation(facade, env.worker, env.shared, preview, 22,
                                                 names.join(QStringLiteral(", ")), "tv");
             }},
        {.name = "dialog-input",
         .page = shell::Pages::Collections,
         .light_only = true,
         .through_handlers = [](shell::WindowFacade& facade, const shell::HandlerEnv&) { facade.createCollection(); }},
        // The name prompt after Tab: the focus moves on inside the card.
        {.name = "dialog-input-after-tab",
         .page = shell::Pages::Collections,
         .light_only = true,
         .arrange = [](QQuickWindow& window) { QTest::keyClick(&window, Qt::Key_Tab); },
         .through_handlers = [](shell::WindowFacade& facade, const shell::HandlerEnv&) { facade.createCollection(); }},
        {.name = "dialog-delete-collection",
         .page = shell::Pages::Collections,
         .light_only = true,
         .through_handlers =
             [](shell::WindowFacade& facade, const shell::HandlerEnv& env) {
                 load_collections(facade, env, 3);
                 facade.selectCollection(1);
                 facade.deleteCollection();
             }},
        // A dialog answered with Escape gives the focus back to the field Tab gave it to.
        {.name = "dialog-closed-focus-back",
         .page = shell::Pages::Tv,
         .setup = [](shell::WindowFacade& facade) { facade.setTvAddress("192.168.1.80"); },
         .arrange =
             [](QQuickWindow& window) {
                 QTest::keyClick(&window, Qt::Key_Tab);
                 shell::DialogState& dialog = *shell::DialogState::instance();
                 dialog.setTitle(QStringLiteral("Sync the collections?"));
                 dialog.setOpen(true);
                 QTest::keyClick(&window, Qt::Key_Escape);
                 QQuickItem* focused = window.activeFocusItem();
                 if (dialog.open() || !focused || !focused->inherits("QQuickTextField"))
                     fail_state("the focus is not back in the address field");
             }},
        // Save automation with an hour and minute that do not exist.
        {.name = "04-automation-refused-save",
         .page = shell::Pages::Automation,
         .setup = [](shell::WindowFacade& facade) { facade.setRotationTime("25:99"); },
         .arrange = [](QQuickWindow& window) { click_item(window, "saveButton"); }},
        {.name = "collections-20-rows-scrolled",
         .page = shell::Pages::Collections,
         .light_only = true,
         .arrange = [](QQuickWindow& window) { wheel_list(window, 20, -360); },
         .through_handlers = [](shell::WindowFacade& facade,
                                const shell::HandlerEnv& env) { load_collections(facade, env, 20); }},
        {.name = "08-interface-1000px", .page = shell::Pages::Interface, .width = 1000},
        {.name = "08-interface-1000px-end",
         .page = shell::Pages::Interface,
         .light_only = true,
         .arrange = scroll_page_to_end,
         .width = 1000},
        {"tv-busy", shell::Pages::Tv,
         [](shell::WindowFacade& f) {
             f.setTvAddress("192.168.1.80");
             shell::show_working_status(f, "Searching the local network");
         }},
        {"tv-connected", shell::Pages::Tv, tv_connected},
        // A failed connect with its cause and how to go on: the cards stay where
        // "tv-connected" has them, and the long cause is cut on both of its lines.
        {"tv-failed", shell::Pages::Tv,
         [](shell::WindowFacade& f) {
             tv_connected(f);
             f.setTvConnected(false);
             show_failure(f, "Connect failed",
                          "Connecting to 192.168.1.80 on port 8002 for the Art channel: the TV did not answer within "
                          "10 seconds, connection refused");
             f.reportingPageStatus()->setAdvice("Check that the TV is on and on this network, then select Connect");
         }},
        // An upload that Collections started greys the TV page: its bar and a line naming
        // it under the page's own outcome.
        {"tv-during-collections-upload", shell::Pages::Tv,
         [](shell::WindowFacade& f) {
             tv_connected(f);
             f.discoveredTvs()->clear();
             f.setStatusText("Connected to the Art Mode API");
             shell::ReportFor collections(f, shell::Pages::Collections);
             shell::show_working_status(f, "Uploading 17 of 40");
             f.setProgress(0.4f);
         }},
        // A failed connect with its cause and how to go on, then an upload from
        // Collections: its line takes the advice's place; the cards stay put.
        {"tv-failed-during-collections-upload", shell::Pages::Tv,
         [](shell::WindowFacade& f) {
             tv_connected(f);
             f.discoveredTvs()->clear();
             f.setTvConnected(false);
             failure_with_advice(f, "Connect failed", "Connecting to 192.168.1.80 on port 8002: connection refused",
                                 "Check that the TV is on and on this network, then select Connect");
             collections_upload_running(f);
         }},
        {"tv-controls", shell::Pages::Tv, tv_connected, false, scroll_page_to_end},
        {"05-activity-batch", shell::Pages::Activity,
         [](shell::WindowFacade& facade) {
             facade.setActivityLog(
                 "Easelry 0.15.1 started\n"
                 "Connecting to 127.0.0.8\n"
                 "Authenticated with saved token. Art API 4.3.4.0, Art Mode on\n"
                 "Preparing and uploading Landscapes/harbour-at-dawn.jpg\n"
                 "Preparing and uploading Landscapes/alpine-lake.jpg\n"
                 "Preparing and uploading Landscapes/dunes.jpg");
             facade.setBusy(true);
             facade.setBatchRunning(true);
             facade.setProgress(0.4f);
             facade.setStatusText("Uploading 3 of 5");
         }},
        // A log longer and wider than its view: both bars, neither over the text.
        {"05-activity-long-log", shell::Pages::Activity,
         [](shell::WindowFacade& facade) {
             QStringList lines;
             for (int i = 0; i < 80; ++i)
                 lines << (i % 9 == 4
                               ? QStringLiteral("Preparing and uploading Landscapes of the northern coast and "
                                                "its harbours/harbour-at-dawn-%1.jpg: the TV closed the Art "
                                                "connection before the transfer began")
                                     .arg(i)
                               : QStringLiteral("Uploaded Landscapes/alpine-lake-%1.jpg as MY_F%2").arg(i).arg(i + 100));
             facade.setActivityLog(lines.join(QLatin1Char('\n')));
         }},
        // A log of short lines whose newest line is an error wider than the view: the
        // page opens at that line, whole and from its start, above the horizontal bar.
        {"05-activity-opens-at-newest-wide", shell::Pages::Activity,
         [](shell::WindowFacade& facade) {
             QStringList lines;
             for (int i = 0; i < 60; ++i) lines << QStringLiteral("Uploaded Landscapes/alpine-lake-%1.jpg").arg(i);
             lines << QStringLiteral(
                 "ERROR Batch upload: Landscapes of the northern coast and its harbours/harbour-at-dawn.jpg: the "
                 "TV closed the Art connection before the transfer began (error -1 from the Art channel)");
             facade.setActivityLog(lines.join(QLatin1Char('\n')));
         }},
        // Short lines only: it opens at the newest one too.
        {"05-activity-opens-at-newest", shell::Pages::Activity,
         [](shell::WindowFacade& facade) {
             QStringList lines;
             for (int i = 0; i < 60; ++i) lines << QStringLiteral("Uploaded Landscapes/alpine-lake-%1.jpg").arg(i);
             lines << QStringLiteral("ERROR Batch upload: the TV closed the Art connection");
             facade.setActivityLog(lines.join(QLatin1Char('\n')));
         }},
        // A 1016 px window, as high as the About page needs with no bar: the page shows
        // whole and without a bar, whether the window grew to that height or shrank.
        {.name = "07-about-fits-from-lower",
         .page = shell::Pages::About,
         .arrange = [](QQuickWindow& window) { just_fitting_height(window, -200); },
         .width = 1016},
        {.name = "07-about-fits-from-taller",
         .page = shell::Pages::About,
         .arrange = [](QQuickWindow& window) { just_fitting_height(window, 300); },
         .width = 1016},
        // The same for Automation with a refused time, whose reason wraps, at 1008 px.
        {.name = "04-automation-refused-fits-from-lower",
         .page = shell::Pages::Automation,
         .setup =
             [](shell::WindowFacade& facade) {
                 facade.setRotationTime("25:99");
                 facade.setRotationTimeError("Enter the rotation time as HH:MM, from 00:00 to 23:59");
             },
         .arrange = [](QQuickWindow& window) { just_fitting_height(window, -200); },
         .width = 1008},
        // The keyboard focus on a check box and on the rotation switch.
        {.name = "06-settings-focus",
         .page = shell::Pages::Settings,
         .arrange =
             [](QQuickWindow& window) {
                 QTest::keyClick(&window, Qt::Key_Tab);
                 QTest::keyClick(&window, Qt::Key_Tab);
             }},
        {.name = "04-automation-focus",
         .page = shell::Pages::Automation,
         .arrange = [](QQuickWindow& window) { QTest::keyClick(&window, Qt::Key_Tab); }},
        {"07-about-update", shell::Pages::About,
         [](shell::WindowFacade& facade) { facade.setAvailableVersion("0.16.0"); }},
        // A Download the program refuses (the address is not https), in the narrowest window.
        {.name = "07-about-download-failed",
         .page = shell::Pages::About,
         .through_handlers =
             [](shell::WindowFacade& facade, const shell::HandlerEnv&) {
                 facade.setAvailableVersion("0.16.0");
                 facade.setUpdateUrl("http://downloads.example/easelry");
                 facade.openDownloadPage();
             },
         .width = 1000},
        {"hint-and-status", shell::Pages::Tv,
         [](shell::WindowFacade& facade) {
             facade.setTvConnected(true);
             facade.setAvailableVersion("0.16.0");
             shell::HintState::instance()->set_delay_ms(1);
             shell::HintState::instance()->show("Reload the artwork list from the TV", 1100, 120);
         },
         true},
        // Each page on its second visit: a page is built anew on every show.
        {.name = "01-tv-second-visit", .page = shell::Pages::Tv, .setup = tv_connected, .second_visit = true},
        {.name = "02-collections-second-visit",
         .page = shell::Pages::Collections,
         .setup = [](shell::WindowFacade& facade) { collections_with_images(facade, 0); },
         .second_visit = true},
        {.name = "03-tv-art-second-visit", .page = shell::Pages::TvArt, .setup = fill_tv_art, .second_visit = true},
        {.name = "04-automation-second-visit", .page = shell::Pages::Automation, .second_visit = true},
        {.name = "05-activity-second-visit", .page = shell::Pages::Activity, .second_visit = true},
        {.name = "06-settings-second-visit", .page = shell::Pages::Settings, .second_visit = true},
        {.name = "07-about-second-visit", .page = shell::Pages::About, .second_visit = true},
        {.name = "08-interface-second-visit", .page = shell::Pages::Interface, .second_visit = true},
    };
    return all;
}

}  // namespace easelry::screenshots
