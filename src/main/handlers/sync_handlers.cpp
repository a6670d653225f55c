#include "main/handlers/sync_handlers.h"

#include <QStringList>

#include "main/status_reporting.h"

// The upload plan, the mirror preview and their confirmations are built with the
// TV Art page; until then these handlers make only their first checks.
namespace easelry::shell {

bool is_my_photos_item(const TvArtworkItem& row) {
    if (row.content_id.startsWith(QLatin1String("MY_F"))) return true;
    for (const QString& part : row.details.split(QLatin1Char('|')))
        if (part.trimmed().startsWith(QLatin1String("MY-C"))) return true;
    return false;
}

void handle_sync_collections(WindowFacade& window, const HandlerEnv& env) {
    bool any = false;
    auto collections = env.caches().collections.copy();
    auto images = env.caches().images.copy();
    for (const auto& image : images)
        for (const auto& c : collections) any = any || (c.include_in_rotation && c.folder == image.folder);
    if (!any) {
        show_input_error(window, QStringLiteral("Add images to a collection that is included in the rotation first"));
        return;
    }
    show_input_error(window, QStringLiteral("Sync is not available yet"));
}

void handle_mirror_collections(WindowFacade& window, const HandlerEnv&) {
    if (!window.tvArtLoaded()) {
        show_input_error(window, QStringLiteral("Refresh TV Art before preparing a mirror preview"));
        return;
    }
    show_input_error(window, QStringLiteral("Mirror is not available yet"));
}

}  // namespace easelry::shell
