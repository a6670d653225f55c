#pragma once

#include <QString>

#include <cstddef>
#include <string>
#include <vector>

#include "common/result.h"
#include "library/library_image.h"
#include "library/mirror_preview.h"
#include "main/handlers/handler_env.h"
#include "main/window/window_facade.h"

// "Sync missing" and "Mirror folder" of the TV Art page: the plans, worked out on the
// window's side, and their confirmations.
namespace easelry::shell {

// The My Photos test of an artwork row.
bool is_my_photos_item(const TvArtworkItem& row);
// The first eight ids joined with ", ", then ", and {} more" for the rest.
QString summarize_content_ids(const std::vector<std::string>& ids);
// The images of the collections in the rotation, in library order.
std::vector<library::LibraryImage> rotation_images(const UiCaches& caches);
// The names of the collections in the rotation joined with ", ", or "None".
QString rotation_collection_names(const UiCaches& caches);

void handle_sync_collections(WindowFacade& window, const HandlerEnv& env);
void handle_mirror_collections(WindowFacade& window, const HandlerEnv& env);

// The mirror preview's answer on the UI thread: the error, the notice that nothing is
// to do, or the confirmation that queues the mirror. `image_count` is the number of
// images the preview was given.
void show_mirror_confirmation(WindowFacade& window, const worker::WorkerHandle& handle, const ShellContext& shared,
                              const Result<library::MirrorPreview>& result, std::size_t image_count,
                              const QString& names, const std::string& tv_id);

}  // namespace easelry::shell
