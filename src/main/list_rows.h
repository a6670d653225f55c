#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include <QString>
#include <QTimeZone>

#include "main/shell_records.h"
#include "main/window/window_facade.h"
#include "tv/art/art_artwork_requests.h"
#include "tv/device/discovered_tv.h"

// The rows of the window's lists, made from the worker's records and the UI caches,
// and the labels they show: the televisions found, the collections, the image tiles,
// the television's artwork and its grid. UI thread.
namespace easelry::shell {

TvListItem build_tv_rows(const tv::DiscoveredTv& tv);

// Rebuilds the collection rows, the "Move to" list and the picked index from the
// caches, then the image rows.
void build_collection_rows(WindowFacade& window, UiCaches& caches);

// The tiles of the picked collection (every collection when none is picked) that the
// search and the filter let through, with the summary and the selected count.
void build_image_rows(WindowFacade& window, UiCaches& caches);
// The selected count and the summary after a change of the selection alone: the rows
// listed stay, their number and the scope's total with them.
void show_image_selection(WindowFacade& window, UiCaches& caches, std::size_t selected);
// A stored RFC 3339 time as the window shows times: local "YYYY-MM-DD HH:MM" in
// `zone`; a text that is no such time is shown as it is.
QString shown_local_time(const QString& stored, const QTimeZone& zone = QTimeZone::systemTimeZone());

std::vector<TvArtworkItem> build_tv_artwork_rows(const std::vector<tv::TvArtwork>& artworks,
                                                 const std::set<std::string>& owned, const std::string& current);
// Numbers the rows, puts them into the window's artwork list and rebuilds the grid.
void set_tv_artwork_rows(WindowFacade& window, std::vector<TvArtworkItem> rows);
// Regroups the artwork rows into grid rows of `artGridColumns` tiles (2 to 4).
void build_artwork_grid(WindowFacade& window);

// "Matte unknown", "No matte" or "Matte: " and the capitalised parts of the id.
QString matte_label(const QString& matte_id);

}  // namespace easelry::shell
