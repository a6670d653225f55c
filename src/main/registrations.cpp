/*
 * Wires each request signal of the window facade to its handler and checks that none is left over.
 * bind connects one signal through a lambda that carries the signal's name, the environment, the
 * page and the handler. That lambda runs the handler inside a ReportFor scope under run_guarded.
 * register_window_callbacks collects the method indices that bind returns. It compares them with
 * asks_of, which lists the facade's own signals that are not property notifiers, and answers the
 * names of those without a handler.
 */
#include "main/registrations.h"

#include <QMetaProperty>

#include <set>

#include "main/handlers/cleanup_handlers.h"
#include "main/handlers/collection_handlers.h"
#include "main/handlers/image_handlers.h"
#include "main/handlers/settings_handlers.h"
#include "main/handlers/sync_handlers.h"
#include "main/handlers/tv_art_handlers.h"
#include "main/handlers/tv_handlers.h"
#include "main/panic.h"
#include "main/status_line.h"

namespace easelry::shell {

namespace {

// Runs `handler` guarded, under the signal's name, on each `signal` of the window while
// `context` lives; what it reports, and the commands it queues, are for `page`, the
// page that raises the signal. Answers the signal's index.
template <class Signal, class Handler>
int bind(WindowFacade& window, QObject& context, const HandlerEnv& env, std::optional<Pages::Page> page, Signal signal,
         Handler handler) {
    // The signal's meta method gives both the name used by run_guarded and the index that callers
    // match against asks_of.
    const QMetaMethod method = QMetaMethod::fromSignal(signal);
    // With `context` as receiver, the connection lasts only as long as that object. The lambda's
    // auto parameter pack takes whatever arguments the signal carries and passes them on after the
    // window and the environment.
    QObject::connect(&window, signal, &context,
                     [name = method.name().toStdString(), w = &window, env, page, handler](auto... args) {
                         ReportFor reporting(*w, page);
                         run_guarded(name, [&] { handler(*w, env, args...); });
                     });
    return method.methodIndex();
}

}  // namespace

std::vector<QMetaMethod> asks_of(const QObject& object) {
    const QMetaObject* meta = object.metaObject();
    // Starting from the offsets skips the signals and properties of base classes, such as
    // QObject's destroyed.
    std::set<int> notifiers;
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i)
        if (meta->property(i).hasNotifySignal()) notifiers.insert(meta->property(i).notifySignalIndex());
    std::vector<QMetaMethod> asks;
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i)
        if (meta->method(i).methodType() == QMetaMethod::Signal && !notifiers.count(i)) asks.push_back(meta->method(i));
    return asks;
}

std::vector<std::string> register_window_callbacks(WindowFacade& window, const HandlerEnv& env, QObject& context) {
    std::set<int> handled;
    std::optional<Pages::Page> page;
    // This captures `page` by reference, so each call binds with the page last assigned above it.
    // Moving a line across a page assignment changes which page its reports go to.
    const auto on = [&](auto signal, auto handler) {
        handled.insert(bind(window, context, env, page, signal, handler));
    };
    using W = WindowFacade;
    page = Pages::Tv;
    on(&W::connectTv, handle_connect_tv);
    on(&W::findTv, handle_find_tv);
    on(&W::useDiscoveredTv, handle_use_discovered_tv);
    on(&W::setArtMode, handle_set_art_mode);
    on(&W::readArtSettings, handle_read_art_settings);
    on(&W::applyArtSetting, handle_apply_art_setting);
    page = Pages::Collections;
    on(&W::rescanLibrary, handle_rescan_library);
    on(&W::selectCollection, handle_select_collection);
    on(&W::refreshImageList, handle_refresh_image_list);
    on(&W::createCollection, handle_create_collection);
    on(&W::renameCollection, handle_rename_collection);
    on(&W::deleteCollection, handle_delete_collection);
    on(&W::setCollectionRotation, handle_set_collection_rotation);
    on(&W::addImages, handle_add_images);
    on(&W::importFolder, handle_import_folder);
    on(&W::removeImages, handle_remove_images);
    on(&W::moveImages, handle_move_images);
    on(&W::setImageSelected, handle_set_image_selected);
    on(&W::setAllImagesSelected, handle_set_all_images_selected);
    on(&W::uploadSelected, handle_upload_selected);
    // Cancelling belongs to no page.
    page = Pages::kNoPage;
    on(&W::cancelAfterCurrentItem, [](W&, const HandlerEnv& e) { request_cancel_after_current_item(e); });
    page = Pages::TvArt;
    on(&W::artGridWidthChanged, handle_art_grid_width);
    on(&W::refreshTvArt, handle_refresh_tv_art);
    on(&W::refreshTvArtOnShow, handle_refresh_tv_art_on_show);
    on(&W::syncCollections, handle_sync_collections);
    on(&W::mirrorCollections, handle_mirror_collections);
    on(&W::deleteDuplicates, handle_delete_duplicates);
    on(&W::removeMattes, handle_remove_mattes);
    on(&W::selectTvArtwork, handle_select_tv_artwork);
    on(&W::displayArtwork, handle_display_artwork);
    on(&W::deleteTvArtwork, handle_delete_tv_artwork);
    page = Pages::Settings;
    on(&W::saveSettings, handle_save_settings);
    on(&W::openDataFolder, [](W& w, const HandlerEnv& e) { handle_open_data_folder(&w, e); });
    page = Pages::Automation;
    on(&W::saveAutomation, handle_save_automation);
    on(&W::runRotationNow, handle_run_rotation_now);
    page = Pages::About;
    on(&W::openDownloadPage, handle_open_download_page);

    std::vector<std::string> unhandled;
    // Any own signal whose index bind never returned is reported by name.
    for (const QMetaMethod& ask : asks_of(window))
        if (!handled.count(ask.methodIndex())) unhandled.push_back(ask.name().toStdString());
    return unhandled;
}

}  // namespace easelry::shell
