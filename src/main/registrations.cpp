#include "main/registrations.h"

#include <QPointer>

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

// A closure that finds the window alive, then runs the handler guarded.
template <class Handler>
auto bind(const char* name, QPointer<WindowFacade> window, const HandlerEnv& env, Handler handler) {
    return [name, window, env, handler](auto... args) {
        if (!window) return;
        run_guarded(name, [&] { handler(*window, env, args...); });
    };
}

}  // namespace

void register_window_callbacks(WindowFacade& window, const HandlerEnv& env) {
    QPointer<WindowFacade> w(&window);
    WindowCallbacks& c = window.callbacks();
    c.art_grid_width_changed = bind("artGridWidthChanged", w, env, handle_art_grid_width);
    c.connect_tv = bind("connectTv", w, env, handle_connect_tv);
    c.find_tv = bind("findTv", w, env, handle_find_tv);
    c.use_discovered_tv = bind("useDiscoveredTv", w, env, handle_use_discovered_tv);
    c.set_art_mode = bind("setArtMode", w, env, handle_set_art_mode);
    c.read_art_settings = bind("readArtSettings", w, env, handle_read_art_settings);
    c.apply_art_setting = bind("applyArtSetting", w, env, handle_apply_art_setting);
    c.rescan_library = bind("rescanLibrary", w, env, handle_rescan_library);
    c.select_collection = bind("selectCollection", w, env, handle_select_collection);
    c.refresh_image_list = bind("refreshImageList", w, env, handle_refresh_image_list);
    c.create_collection = bind("createCollection", w, env, handle_create_collection);
    c.rename_collection = bind("renameCollection", w, env, handle_rename_collection);
    c.delete_collection = bind("deleteCollection", w, env, handle_delete_collection);
    c.set_collection_rotation = bind("setCollectionRotation", w, env, handle_set_collection_rotation);
    c.add_images = bind("addImages", w, env, handle_add_images);
    c.import_folder = bind("importFolder", w, env, handle_import_folder);
    c.remove_images = bind("removeImages", w, env, handle_remove_images);
    c.move_images = bind("moveImages", w, env, handle_move_images);
    c.set_image_selected = bind("setImageSelected", w, env, handle_set_image_selected);
    c.set_all_images_selected = bind("setAllImagesSelected", w, env, handle_set_all_images_selected);
    c.upload_selected = bind("uploadSelected", w, env, handle_upload_selected);
    // Cancel and the data folder work without the window.
    c.cancel_after_current_item = [env] {
        run_guarded("cancelAfterCurrentItem", [&] { request_cancel_after_current_item(env); });
    };
    c.refresh_tv_art = bind("refreshTvArt", w, env, handle_refresh_tv_art);
    c.sync_collections = bind("syncCollections", w, env, handle_sync_collections);
    c.mirror_collections = bind("mirrorCollections", w, env, handle_mirror_collections);
    c.delete_duplicates = bind("deleteDuplicates", w, env, handle_delete_duplicates);
    c.remove_mattes = bind("removeMattes", w, env, handle_remove_mattes);
    c.select_tv_artwork = bind("selectTvArtwork", w, env, handle_select_tv_artwork);
    c.display_artwork = bind("displayArtwork", w, env, handle_display_artwork);
    c.delete_tv_artwork = bind("deleteTvArtwork", w, env, handle_delete_tv_artwork);
    c.save_settings = bind("saveSettings", w, env, handle_save_settings);
    c.save_automation = bind("saveAutomation", w, env, handle_save_automation);
    c.run_rotation_now = bind("runRotationNow", w, env, handle_run_rotation_now);
    c.open_download_page = bind("openDownloadPage", w, env, handle_open_download_page);
    c.open_data_folder = [w, env] { run_guarded("openDataFolder", [&] { handle_open_data_folder(w.data(), env); }); };
}

}  // namespace easelry::shell
