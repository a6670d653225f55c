/*
 * Builds the rows the window's lists show: discovered TVs, collections, library image tiles, TV
 * artwork rows and the artwork grid, plus text helpers for times and mattes. build_collection_rows
 * refreshes the collection list and then calls build_image_rows, which takes tiles from the cache
 * and keeps those in the current collection that match the search and filter, marking the selected
 * ones. Tiles are cached in UiCaches and remade only when the images' or collections' generation
 * or the system time zone changes. set_tv_artwork_rows numbers the artwork rows and then rebuilds
 * the grid from them.
 */
#include "main/list_rows.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <string_view>
#include <utility>

#include <QDateTime>
#include <QStringList>

#include "common/ascii.h"
#include "data/time_text.h"
#include "library/tv_thumbnail.h"
#include "main/images/local_thumbnails.h"
#include "main/qt_text.h"

namespace easelry::shell {

namespace {

// Text that is empty or only blanks gives the fallback; any other text is passed to shown_line
// untrimmed.
QString or_default(const std::string& text, const char* fallback) {
    QString value = qtext(text);
    return value.trimmed().isEmpty() ? QString::fromLatin1(fallback) : shown_line(value);
}

// The texts that many tiles share, made once per refresh.
struct TileTexts {
    // One shared string serves every never-displayed tile.
    QString never = QStringLiteral("Never displayed");
    QTimeZone zone = QTimeZone::systemTimeZone();
    // This must be set before collection() is called, which reads through it without a check.
    const std::vector<library::Collection>* collections = nullptr;
    std::vector<std::pair<std::string_view, QString>> folders;

    // The collection as the user named it; the folder where no entry names it.
    const QString& collection(std::string_view folder) {
        // A short linear cache of folders already resolved in this build, so each folder's name
        // lookup runs once.
        for (const auto& [known, text] : folders)
            if (known == folder) return text;
        std::string_view name = folder;
        // When several collections share a folder, the last one with a non-empty name wins. A
        // collection with an empty name leaves the folder as the text.
        for (const auto& c : *collections)
            if (c.folder == folder && !c.name.empty()) name = c.name;
        // The returned reference is copied by the caller at once, since a later emplace_back may
        // move the stored texts.
        folders.emplace_back(folder, shown_line(qtext(name)));
        return folders.back().second;
    }
};

ImageItem image_item(const library::LibraryImage& image, TileTexts& texts) {
    ImageItem item;
    item.collection = texts.collection(image.folder);
    // A non-empty unreadable text is what marks the image as unreadable.
    item.unreadable = !image.unreadable.empty();
    // A readable image reads, for example, "1920 x 1080".
    item.dimensions = item.unreadable
                          ? QStringLiteral("Cannot be read")
                          : QString::number(image.width) + QLatin1String(" x ") + QString::number(image.height);
    item.file_name = shown_line(qtext(image.file_name));
    // After three displays this reads "Displayed 3 time(s), last " followed by the local time from
    // shown_local_time.
    item.history = image.display_count == 0 ? texts.never
                                            : QStringLiteral("Displayed %1 time(s), last %2")
                                                  .arg(QString::number(image.display_count),
                                                       shown_local_time(qtext(image.last_displayed), texts.zone));
    item.path = path_qtext(image.path);
    // With no thumbnail, or a file name that fails is_cache_file_name, the tile's thumbnail source
    // stays empty.
    if (image.thumbnail) item.thumbnail = local_thumbnail_source(*image.thumbnail);
    item.on_tv = image.tv_content_id.has_value();
    return item;
}

// The tile of every image, made again only when the images, the collections or the
// time zone changed.
const std::vector<ImageItem>& image_tiles(UiCaches::ImageTiles& cache, const std::vector<library::LibraryImage>& images,
                                          std::uint64_t generation, const std::vector<library::Collection>& collections,
                                          std::uint64_t collections_generation) {
    // The texts are built before the check because the current zone id is part of what is
    // compared.
    TileTexts texts;
    texts.collections = &collections;
    const QByteArray zone = texts.zone.id();
    // The size check also remakes the tiles when the counts differ, even though the generations
    // match.
    if (cache.generation == generation && cache.collections_generation == collections_generation &&
        cache.zone == zone && cache.tiles.size() == images.size())
        return cache.tiles;
    cache.tiles.clear();
    cache.tiles.reserve(images.size());
    // Tiles stay index-aligned with images, which build_image_rows relies on when it reads made[i]
    // for images[i].
    for (const auto& image : images) cache.tiles.push_back(image_item(image, texts));
    cache.generation = generation;
    cache.collections_generation = collections_generation;
    cache.zone = zone;
    return cache.tiles;
}

// No scope means every collection.
bool in_scope(const library::LibraryImage& image, const std::optional<std::string>& scope) {
    return !scope || image.folder == *scope;
}

// The scope is named as the collection list names it: by the name the user gave.
QString summary_text(std::size_t listed, std::size_t in_scope_total, const UiCaches& caches, std::size_t selected) {
    const auto folder = current_collection_folder(caches);
    const auto named = current_collection(caches);
    // A folder whose collection is named "Summer" gives "in Summer", and an unnamed one gives the
    // folder's own text. The full line then reads like "Showing 12 of 40 image(s) in Summer, 2
    // selected".
    const QString where = !folder ? QStringLiteral("across every collection")
                                  : QStringLiteral("in %1").arg(shown_line(qtext(named ? named->name : *folder)));
    return QStringLiteral("Showing %1 of %2 image(s) %3, %4 selected")
        .arg(QString::number(listed), QString::number(in_scope_total), where, QString::number(selected));
}

}  // namespace

TvListItem build_tv_rows(const tv::DiscoveredTv& tv) {
    TvListItem row;
    row.address = qtext(tv.address);
    // An unreachable TV gets a generic name, and its details say only whether it was saved or just
    // answered discovery.
    if (!tv.reachable) {
        row.name = tv.is_saved ? QStringLiteral("Saved TV") : QStringLiteral("Samsung TV");
        row.details = QStringLiteral("%1  |  Currently unreachable  |  %2")
                          .arg(tv.is_saved ? QStringLiteral("Previously selected")
                                           : QStringLiteral("Discovery response received"),
                               row.address);
        return row;
    }
    row.name = or_default(tv.name, "Samsung TV");
    QString frame = tv.frame_tv_support == tv::FrameTvSupport::Yes  ? QStringLiteral("The Frame")
                    : tv.frame_tv_support == tv::FrameTvSupport::No ? QStringLiteral("Not a Frame")
                                                                    : QStringLiteral("Frame support not reported");
    // Saved TVs get a "Saved" prefix before model, Frame support, power state and address, each
    // separated by "  |  ".
    row.details = (tv.is_saved ? QStringLiteral("Saved  |  ") : QString()) +
                  QStringLiteral("%1  |  %2  |  %3  |  %4")
                      .arg(or_default(tv.model, "Model not reported"), frame,
                           or_default(tv.power_state, "Power state unknown"), row.address);
    // Only an explicit Yes counts as a Frame, so an unreported value counts as not one.
    row.is_frame = tv.frame_tv_support == tv::FrameTvSupport::Yes;
    row.reachable = true;
    return row;
}

void build_collection_rows(WindowFacade& window, UiCaches& caches) {
    auto collections = caches.collections.copy();
    // A focus folder that no longer names a listed collection is cleared in the shared cache
    // itself, so the image scope falls back to every collection.
    std::optional<std::string> focus = caches.focus_collection.with([&](std::optional<std::string>& folder) {
        bool listed = false;
        if (folder)
            for (const auto& c : collections) listed = listed || c.folder == *folder;
        if (!listed) folder.reset();
        return folder;
    });
    // The transparent comparator lets the map be searched by folder without building a new key.
    std::map<std::string, int, std::less<>> counts;
    const std::size_t total = caches.images.with([&](const std::vector<library::LibraryImage>& images) {
        for (const auto& image : images) ++counts[image.folder];
        return images.size();
    });
    std::vector<CollectionItem> rows;
    std::vector<TextItem> names;
    int picked = -1;
    for (const auto& c : collections) {
        // Only the first row with the focus folder is picked, and -1 means none.
        if (focus && picked < 0 && c.folder == *focus) picked = static_cast<int>(rows.size());
        auto count = counts.find(c.folder);
        rows.push_back(CollectionItem{qtext(c.folder), shown_line(qtext(c.name)),
                                      count == counts.end() ? 0 : count->second, c.include_in_rotation});
        names.push_back(TextItem{shown_line(qtext(c.name))});
    }
    const int n = static_cast<int>(rows.size());
    // The target collection is kept in range: -1 when there are no rows, and otherwise reset to 0
    // when out of range. With 3 rows, a target of 5 becomes 0.
    if (n == 0) window.setTargetCollection(-1);
    else if (window.targetCollection() < 0 || window.targetCollection() >= n) window.setTargetCollection(0);
    window.setTotalImageCount(static_cast<int>(total));
    window.setSelectedCollection(picked);
    window.moveTargets()->set_rows(std::move(names));
    window.collections()->replace_all(std::move(rows));
    // The image rows depend on the focus and on collection names, so they are rebuilt after every
    // collection refresh.
    build_image_rows(window, caches);
}

// Tries RFC 3339 first and converts it into the given zone. Failing that, it reads an ISO date
// with milliseconds and shows it in local time, and returns the stored text unchanged when neither
// parses. Both paths give the "yyyy-MM-dd HH:mm" shape.
QString shown_local_time(const QString& stored, const QTimeZone& zone) {
    const QString format = QStringLiteral("yyyy-MM-dd HH:mm");
    if (const auto stated = data::read_rfc3339(stored.toStdString()); stated && zone.isValid()) {
        const QDateTime local = QDateTime::fromSecsSinceEpoch(stated->utc_seconds(), zone);
        const QDate d = local.date();
        const QTime t = local.time();
        // Years outside 1 to 9999 are left to QDateTime's own formatting.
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

void build_image_rows(WindowFacade& window, UiCaches& caches) {
    const auto scope = current_collection_folder(caches);
    const auto selected = caches.selected_images.copy();
    // The search text is lowercased as ASCII before matching, and the filter text is passed as
    // given.
    const library::ImageFilter filter{scope, ascii_lower(utf8(window.searchText())), utf8(window.imageFilter())};
    std::vector<ImageItem> tiles;
    std::size_t total = 0;
    std::vector<library::Collection> collections;
    std::uint64_t collections_generation = 0;
    // The collections and their generation are copied first, so the image pass can compare them
    // with the cached ones.
    caches.collections.with_generation([&](const std::vector<library::Collection>& list, std::uint64_t generation) {
        collections = list;
        collections_generation = generation;
    });
    caches.images.with_generation([&](const std::vector<library::LibraryImage>& images, std::uint64_t generation) {
        const auto& made = image_tiles(caches.image_tiles, images, generation, collections, collections_generation);
        tiles.reserve(images.size());
        for (std::size_t i = 0; i < images.size(); ++i) {
            const auto& image = images[i];
            if (!in_scope(image, scope)) continue;
            // total counts every image in scope whether or not it matches the filter, which gives
            // the "of N" in the summary.
            ++total;
            if (!library::image_matches_filter(filter, image)) continue;
            tiles.push_back(made[i]);
            // Selection is matched by path and marked only on the copies taken here; the cached
            // tiles stay unselected.
            if (!selected.empty() && selected.contains(image.path)) tiles.back().selected = true;
        }
    });
    window.setImageSummary(summary_text(tiles.size(), total, caches, selected.size()));
    window.setSelectedImageCount(static_cast<int>(selected.size()));
    window.images()->set_rows(std::move(tiles));
}

// Updates the summary and the selected count without rebuilding rows, so the listed count is the
// number of rows already shown.
void show_image_selection(WindowFacade& window, UiCaches& caches, std::size_t selected) {
    const auto scope = current_collection_folder(caches);
    const std::size_t total = caches.images.with([&](const std::vector<library::LibraryImage>& images) {
        return static_cast<std::size_t>(
            std::count_if(images.begin(), images.end(), [&](const auto& i) { return in_scope(i, scope); }));
    });
    window.setImageSummary(summary_text(window.images()->rows().size(), total, caches, selected));
    window.setSelectedImageCount(static_cast<int>(selected));
}

std::vector<TvArtworkItem> build_tv_artwork_rows(const std::vector<tv::TvArtwork>& artworks,
                                                 const std::set<std::string>& owned, const std::string& current) {
    std::vector<TvArtworkItem> rows;
    rows.reserve(artworks.size());
    for (const auto& art : artworks) {
        TvArtworkItem row;
        row.content_id = qtext(art.content_id);
        // Each row reads, for example, "3840 x 2160  |  <category>  |  <date>", with both texts
        // passed through shown_line.
        row.details = QStringLiteral("%1 x %2  |  %3  |  %4")
                          .arg(art.width)
                          .arg(art.height)
                          .arg(shown_line(qtext(art.category_id)), shown_line(qtext(art.image_date)));
        row.matte_id = qtext(art.matte_id);
        row.matte_label = matte_label(row.matte_id);
        // owned and displayed_now come from the given set and from the current content id, not
        // from the artwork itself.
        row.owned = owned.contains(art.content_id);
        row.displayed_now = art.content_id == current;
        rows.push_back(std::move(row));
    }
    return rows;
}

void build_artwork_grid(WindowFacade& window) {
    // Columns are clamped to 2 to 4. Ten rows in three columns give grid rows of 3, 3, 3 and 1.
    const std::size_t n = static_cast<std::size_t>(std::clamp(window.artGridColumns(), 2, 4));
    const auto& rows = window.tvArtworks()->rows();
    std::vector<std::vector<TvArtworkItem>> groups;
    for (std::size_t i = 0; i < rows.size(); i += n)
        groups.emplace_back(rows.begin() + static_cast<std::ptrdiff_t>(i),
                            rows.begin() + static_cast<std::ptrdiff_t>(std::min(rows.size(), i + n)));
    window.artGridRows()->set_rows(std::move(groups));
}

void set_tv_artwork_rows(WindowFacade& window, std::vector<TvArtworkItem> rows) {
    // Each row's index is its position in the flat list and goes with the row into the grid
    // groups.
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i].index = static_cast<int>(i);
    window.tvArtworks()->set_rows(std::move(rows));
    // The grid is rebuilt from the new rows every time they are set.
    build_artwork_grid(window);
}

// An empty id gives "Matte unknown" and "none" gives "No matte". Any other id is split on '_' and
// each part is passed through capitalize_first, so "modern_warm" gives "Matte: Modern Warm".
QString matte_label(const QString& matte_id) {
    if (matte_id.isEmpty()) return QStringLiteral("Matte unknown");
    if (matte_id == QLatin1String("none")) return QStringLiteral("No matte");
    QStringList parts = matte_id.split(QLatin1Char('_'));
    for (QString& part : parts) part = capitalize_first(part);
    return QStringLiteral("Matte: %1").arg(parts.join(QLatin1Char(' ')));
}

}  // namespace easelry::shell
