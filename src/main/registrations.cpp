#include "main/registrations.h"

#include "main/handlers/cleanup_handlers.h"
#include "main/handlers/collection_handlers.h"
#include "main/handlers/image_handlers.h"
#include "main/handlers/settings_handlers.h"
#include "main/handlers/sync_handlers.h"
#include "main/handlers/tv_art_handlers.h"
#include "main/handlers/tv_handlers.h"
#include "main/panic.h"

namespace easelry::shell {

namespace {

// Runs `handler` guarded on each `signal` of the window while `context` lives.
template <class Signal, class Handler>
void bind(WindowFacade& window, QObject& context, const HandlerEnv& env, const char* name, Signal signal,
          Handler handler) {
    QObject::connect(&window, signal, &context, [name, w = &window, env, handler](auto... args) {
        run_guarded(name, [&] { handler(*w, env, args...); });
    });
}

}  // namespace

void register_window_callbacks(WindowFacade& window, const HandlerEnv& env, QObject& context) {
    const auto on = [&](const char* name, auto signal, auto handler) {
        bind(window, context, env, name, signal, handler);
    };
    using W = WindowFacade;
    on("artGridWidthChanged", &W::artGridWidthChanged, handle_art_grid_width);
    on("connectTv", &W::connectTv, handle_connect_tv);
    on("findTv", &W::findTv, handle_find_tv);
    on("useDiscoveredTv", &W::useDiscoveredTv, handle_use_discovered_tv);
    on("setArtMode", &W::setArtMode, handle_set_art_mode);
    on("readArtSettings", &W::readArtSettings, handle_read_art_settings);
    on("applyArtSetting", &W::applyArtSetting, handle_apply_art_setting);
    on("rescanLibrary", &W::rescanLibrary, handle_rescan_library);
    on("selectCollection", &W::selectCollection, handle_select_collection);
    on("refreshImageList", &W::refreshImageList, handle_refresh_image_list);
    on("createCollection", &W::createCollection, handle_create_collection);
    on("renameCollection", &W::renameCollection, handle_rename_collection);
    on("deleteCollection", &W::deleteCollection, handle_delete_collection);
    on("setCollectionRotation", &W::setCollectionRotation, handle_set_collection_rotation);
    on("addImages", &W::addImages, handle_add_images);
    on("importFolder", &W::importFolder, handle_import_folder);
    on("removeImages", &W::removeImages, handle_remove_images);
    on("moveImages", &W::moveImages, handle_move_images);
    on("setImageSelected", &W::setImageSelected, handle_set_image_selected);
    on("setAllImagesSelected", &W::setAllImagesSelected, handle_set_all_images_selected);
    on("uploadSelected", &W::uploadSelected, handle_upload_selected);
    on("cancelAfterCurrentItem", &W::cancelAfterCurrentItem,
       [](W&, const HandlerEnv& e) { request_cancel_after_current_item(e); });
    on("refreshTvArt", &W::refreshTvArt, handle_refresh_tv_art);
    on("syncCollections", &W::syncCollections, handle_sync_collections);
    on("mirrorCollections", &W::mirrorCollections, handle_mirror_collections);
    on("deleteDuplicates", &W::deleteDuplicates, handle_delete_duplicates);
    on("removeMattes", &W::removeMattes, handle_remove_mattes);
    on("selectTvArtwork", &W::selectTvArtwork, handle_select_tv_artwork);
    on("displayArtwork", &W::displayArtwork, handle_display_artwork);
    on("deleteTvArtwork", &W::deleteTvArtwork, handle_delete_tv_artwork);
    on("saveSettings", &W::saveSettings, handle_save_settings);
    on("saveAutomation", &W::saveAutomation, handle_save_automation);
    on("runRotationNow", &W::runRotationNow, handle_run_rotation_now);
    on("openDownloadPage", &W::openDownloadPage, handle_open_download_page);
    on("openDataFolder", &W::openDataFolder, [](W& w, const HandlerEnv& e) { handle_open_data_folder(&w, e); });
}

}  // namespace easelry::shell
