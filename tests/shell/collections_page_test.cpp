/*
 * Drives the collections page through the window object and the handlers behind it, starting from
 * a library of ten images in two collections that is loaded as a worker event. Each test calls the
 * window's actions as the page would. It then reads back the rows, the summary, status and error
 * texts, the open dialog, and the worker commands the action queued. Dialog answers go through the
 * shared dialog state, so a question must be confirmed or cancelled before the next one can be
 * read. Free tests at the end cover the local time text, dropped URLs and thumbnail names.
 */
#include <QDateTime>
#include <QMimeData>
#include <QTimeZone>
#include <QUrl>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "main/dialogs/dialogs.h"
#include "main/file_drops.h"
#include "main/handlers/collection_handlers.h"
#include "main/handlers/image_handlers.h"
#include "main/images/local_thumbnails.h"
#include "main/list_rows.h"
#include "main/worker_events.h"
#include "shell/handler_fixture.h"
#include "support/temp_dir.h"

namespace easelry::shell {
namespace {

namespace fs = std::filesystem;

library::LibraryImage image(const std::string& folder, const std::string& name, std::uint32_t shown = 0,
                            std::optional<std::string> content_id = std::nullopt) {
    library::LibraryImage i;
    i.folder = folder;
    i.file_name = name;
    i.relative_path = folder + "/" + name;
    i.path = fs::path("/data/collections") / folder / name;
    i.width = 3840;
    i.height = 2160;
    i.display_count = shown;
    // An image never shown gets "Never", and its tile then reads "Never displayed"; any other
    // count gets a fixed time, which the history text repeats as it stands.
    i.last_displayed = shown ? "2024-05-01 07:00" : "Never";
    // A content id marks the image as uploaded: these are the tiles with on_tv set and the ones
    // the "On TV" filter keeps.
    i.tv_content_id = std::move(content_id);
    i.thumbnail = (fs::path("/data/cache/thumbnails") / (name + ".jpg")).native();
    return i;
}

// The third field is the rotation flag, read back as the last field of the page's collection row;
// the fixed time and the empty last member are not checked here.
library::Collection collection(const std::string& folder, const std::string& name, bool rotation = false) {
    return library::Collection{folder, name, rotation, "2024-05-01T07:00:00+02:00", {}};
}

// Ten images: five in "beach", three in "city", two in a folder no collection lists.
struct CollectionsPage : HandlerFixture {
    // The window's single dialog state: tests read each question from it and answer with confirm
    // or cancel.
    DialogState& dialog = *window.dialog();

    CollectionsPage() {
        // Wired before anything else, so that answering the dialog runs the actions the handlers
        // attach to it.
        wire_dialog_callbacks(window, *context);
        // Order matters because the image rows keep it: row 1 is gull.png, and filtered lists come
        // out in this order. Beach holds five, city three, and the two in "gone" belong to no
        // collection.
        std::vector<library::LibraryImage> images = {image("beach", "Dune.jpg", 0),
                                                     image("beach", "gull.png", 2, "MY_F1"),
                                                     image("beach", "surf.jpg", 0),
                                                     image("beach", "tide.webp", 1),
                                                     image("beach", "shell.jpg", 0, "MY_F2"),
                                                     image("city", "Bridge.jpg", 0),
                                                     image("city", "tower.jpg", 3, "MY_F3"),
                                                     image("city", "rain.jpg", 0),
                                                     image("gone", "a.jpg", 0),
                                                     image("gone", "b.jpg", 0)};
        // Loaded as the worker would report it; beach is the only collection with rotation on.
        apply_worker_event(window, env.shared,
                           worker::WorkerEvent::LibraryLoaded{images,
                                                              {collection("beach", "Beach", true),
                                                               collection("city", "City")}});
    }

    // File names of the rows now listed, in row order, so whole results can be compared.
    std::vector<QString> listed() {
        std::vector<QString> names;
        for (const auto& row : window.images()->rows()) names.push_back(row.file_name);
        return names;
    }
    // The refresh applies text and filter together; "All artwork" is the filter that keeps every
    // image in scope.
    void search(const QString& text, const QString& filter = QStringLiteral("All artwork")) {
        window.setSearchText(text);
        window.setImageFilter(filter);
        window.refreshImageList();
    }
    // Index among the listed rows, so it changes with every search; -1 when the name is not
    // listed.
    int row_of(const QString& name) {
        const auto& rows = window.images()->rows();
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i].file_name == name) return static_cast<int>(i);
        return -1;
    }
};

TEST_F(CollectionsPage, TheRowsCountEachCollectionsImagesAndTheLibraryAsAWhole) {
    const auto& rows = window.collections()->rows();
    ASSERT_EQ(rows.size(), 2u);
    // The fields are folder, the user's name, image count and rotation: five of the ten images are
    // in beach.
    EXPECT_EQ(rows[0], (CollectionItem{"beach", "Beach", 5, true}));
    EXPECT_EQ(rows[1], (CollectionItem{"city", "City", 3, false}));
    // The move targets list one entry per collection, in the same order.
    EXPECT_EQ(window.moveTargets()->rows().size(), 2u);
    EXPECT_EQ(window.moveTargets()->rows()[1].text, "City");
    // Images of a folder that no collection lists count only in the whole.
    EXPECT_EQ(window.totalImageCount(), 10);
    // -1 means no collection is picked and the whole library is in scope; the move target starts
    // at the first collection.
    EXPECT_EQ(window.selectedCollection(), -1);
    EXPECT_EQ(window.targetCollection(), 0);
    EXPECT_EQ(window.statusText(), "Collections are up to date");

    // Row 1 is gull.png: shown twice, and it has a content id.
    const auto& tile = window.images()->rows()[1];
    EXPECT_EQ(tile.collection, "Beach");  // the name the user gave, not the folder
    EXPECT_EQ(tile.dimensions, "3840 x 2160");
    EXPECT_EQ(tile.history, "Displayed 2 time(s), last 2024-05-01 07:00");
    EXPECT_EQ(tile.thumbnail, "image://local-thumbnails/gull.png.jpg");
    EXPECT_TRUE(tile.on_tv);
    EXPECT_EQ(window.images()->rows()[0].history, "Never displayed");
    EXPECT_EQ(window.images()->rows()[row_of("b.jpg")].collection, "gone");  // no entry names it

    // A new name while the images stay the same: the tiles follow it.
    env.caches().collections.replace({collection("beach", "Sea: 2024/25?", true), collection("city", "City")});
    // Only the collections cache changed; rebuilding the list fills in the new name, kept as typed
    // with its colon, slash and question mark.
    search("");
    EXPECT_EQ(window.images()->rows()[row_of("gull.png")].collection, "Sea: 2024/25?");
}

// The tiles' "last" time, read without the C library's local time: the same text as
// Qt's own reading of the stored time, in the system's zone and in zones with summer
// time on either side of the line.
TEST(ShownLocalTime, ReadsStoredTimesAsQtDoesInEveryZone) {
    // Covers fractions down to nanoseconds, an upper- and a lower-case Z, offsets of whole and
    // half hours, a time before 1970, a leap day and the offset of +14, with times close to the
    // spring and autumn changes of the European zones.
    const char* stored[] = {
        "2024-05-01T07:00:00+00:00", "2024-05-01T07:00:00.5+02:00", "2026-11-16T05:21:51.698580173+00:00",
        "2024-03-31T00:59:59Z",      "2024-03-31T01:00:00z",        "2024-10-27T00:30:00-01:00",
        "1969-12-31T23:59:59+00:00", "2024-02-29T23:59:00-09:30",   "2000-01-01T00:00:00+14:00",
    };
    // Santiago keeps summer time in the southern half of the year and Lord Howe moves by half an
    // hour, so each zone tests a different rule; UTC never changes.
    const QTimeZone zones[] = {QTimeZone::systemTimeZone(), QTimeZone("Europe/Berlin"), QTimeZone("America/Santiago"),
                               QTimeZone("Australia/Lord_Howe"), QTimeZone::utc()};
    for (const QTimeZone& zone : zones) {
        ASSERT_TRUE(zone.isValid());
        for (const char* text : stored) {
            // Qt's own reading is the reference; each stored text must be valid to it, or the
            // comparison below would prove nothing.
            const QDateTime qt = QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs);
            ASSERT_TRUE(qt.isValid()) << text;
            // Both sides are cut to minutes, so "2024-05-01T07:00:00.5+02:00" shows as 07:00 in a
            // zone at +02:00, and seconds never change the text.
            EXPECT_EQ(shown_local_time(QString::fromLatin1(text), zone),
                      qt.toTimeZone(zone).toString(QStringLiteral("yyyy-MM-dd HH:mm")))
                << text << " in " << zone.id().toStdString();
        }
    }
    // Other forms Qt reads or not are left to it.
    for (const char* text : {"2024-05-01 07:00", "", "2024-02-30T07:00:00Z", "2024-05-01T24:00:00Z",
                             "2024-05-01T07:00:00+0200", "2024-05-01T07:00:00.+02:00", "yesterday"}) {
        // These go through the form with no zone given and are compared with Qt's local time.
        const QString given = QString::fromLatin1(text);
        const QDateTime qt = QDateTime::fromString(given, Qt::ISODateWithMs);
        // Text Qt cannot read comes back unchanged: "yesterday" is shown as "yesterday", and the
        // empty text stays empty.
        EXPECT_EQ(shown_local_time(given),
                  qt.isValid() ? qt.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")) : given)
            << text;
    }
}

TEST_F(CollectionsPage, TheTargetStaysInRangeAndAVanishedPickIsForgotten) {
    // Each case gives the target that is set, how many collections then exist, and the target
    // expected once the rows are rebuilt.
    struct Case {
        int target;
        int collections;
        int expected;
    };
    // Traced: 5 of 3 and -1 of 1 fall back to the first collection, 2 of 3 is kept, and with no
    // collections at all the target becomes -1.
    for (const Case c : {Case{5, 3, 0}, Case{2, 3, 2}, Case{-1, 1, 0}, Case{1, 0, -1}}) {
        std::vector<library::Collection> list;
        for (int i = 0; i < c.collections; ++i) list.push_back(collection("c" + std::to_string(i), "C"));
        env.caches().collections.replace(list);
        window.setTargetCollection(c.target);
        // The range check happens when the rows are rebuilt, not when the target is set.
        build_collection_rows(window, env.caches());
        EXPECT_EQ(window.targetCollection(), c.expected) << c.target << " of " << c.collections;
    }
    env.caches().collections.replace({collection("beach", "Beach"), collection("city", "City")});
    window.selectCollection(1);
    EXPECT_EQ(window.selectedCollection(), 1);
    // Shrinking to one collection leaves the picked index 1 past the end, so the rebuild drops the
    // pick and the current folder with it.
    env.caches().collections.replace({collection("beach", "Beach")});
    build_collection_rows(window, env.caches());
    EXPECT_EQ(window.selectedCollection(), -1);
    EXPECT_FALSE(current_collection_folder(env.caches()));
}

TEST_F(CollectionsPage, ScopeSearchAndFilterChooseTheTilesAndTheSummaryCountsTheScope) {
    // The first count is what is listed and the second is the size of the scope: all ten, then the
    // five of Beach once it is picked.
    EXPECT_EQ(window.imageSummary(), "Showing 10 of 10 image(s) across every collection, 0 selected");
    window.selectCollection(0);
    EXPECT_EQ(window.imageSummary(), "Showing 5 of 5 image(s) in Beach, 0 selected");

    // Each case picks a scope, searches and filters, then gives the listed files in order and the
    // expected summary.
    struct Case {
        int collection;
        const char* search;
        const char* filter;
        std::vector<QString> names;
        const char* summary;
    };
    // "DUNE" finds Dune.jpg, so the search ignores case, while " dune" finds nothing because its
    // leading space is kept. "On TV" keeps the three with content ids, and "Never displayed" keeps
    // the beach images with a count of zero. An unknown filter keeps everything, and "R" matches
    // all three city names.
    const std::vector<Case> cases = {
        {-1, "DUNE", "All artwork", {"Dune.jpg"}, "Showing 1 of 10 image(s) across every collection, 0 selected"},
        // The folder is part of the searched path.
        {-1,
         "city/",
         "All artwork",
         {"Bridge.jpg", "tower.jpg", "rain.jpg"},
         "Showing 3 of 10 image(s) across every collection, 0 selected"},
        {-1, " dune", "All artwork", {}, "Showing 0 of 10 image(s) across every collection, 0 selected"},
        {-1,
         "",
         "On TV",
         {"gull.png", "shell.jpg", "tower.jpg"},
         "Showing 3 of 10 image(s) across every collection, 0 selected"},
        {0,
         "",
         "Never displayed",
         {"Dune.jpg", "surf.jpg", "shell.jpg"},
         "Showing 3 of 5 image(s) in Beach, 0 selected"},
        {1,
         "R",
         "Something else",
         {"Bridge.jpg", "tower.jpg", "rain.jpg"},
         "Showing 3 of 3 image(s) in City, 0 selected"},
    };
    for (const auto& c : cases) {
        // The scope is picked before searching, so the summary's second count follows the case's
        // own collection.
        window.selectCollection(c.collection);
        search(c.search, c.filter);
        EXPECT_EQ(listed(), c.names) << c.search << " / " << c.filter;
        EXPECT_EQ(window.imageSummary(), c.summary);
    }
}

TEST_F(CollectionsPage, TheSelectionOutlivesTheSearchAndEveryUploadCarriesIt) {
    window.setTvAddress("127.0.0.8");
    // Both indices come from the full list of ten, before any search.
    window.setImageSelected(row_of("surf.jpg"));
    window.setImageSelected(row_of("tower.jpg"));
    EXPECT_EQ(window.selectedImageCount(), 2);
    EXPECT_EQ(window.images()->selected_count(), 2);
    EXPECT_EQ(window.imageSummary(), "Showing 10 of 10 image(s) across every collection, 2 selected");

    // The window's count keeps both selected images, while the model counts only the selected rows
    // still listed, hence 2 against 1.
    search("surf");
    EXPECT_EQ(window.imageSummary(), "Showing 1 of 10 image(s) across every collection, 2 selected");
    EXPECT_EQ(window.images()->selected_count(), 1);
    // The upload takes the whole selection, listed or not; the false argument is read back as
    // show_last.
    window.uploadSelected(false);
    const auto& upload = only_sent<WorkerCommand::UploadImages>();
    EXPECT_EQ(upload.images.size(), 2u);
    EXPECT_FALSE(upload.show_last);
    EXPECT_TRUE(window.batchRunning());
    EXPECT_EQ(window.statusText(), "Preparing and uploading artwork");

    // Toggling twice gives the first state back; a row index past the end does nothing.
    window.setImageSelected(0);
    window.setImageSelected(0);
    window.setImageSelected(7);
    EXPECT_EQ(window.selectedImageCount(), 2);
}

TEST_F(CollectionsPage, SelectAllTakesExactlyTheListedImagesAndClearTakesEverything) {
    // tower.jpg is picked from the full list, and then the search hides it.
    window.setImageSelected(row_of("tower.jpg"));
    search("beach/");
    // Selecting all replaces the selection with the five listed beach images rather than adding to
    // it.
    window.setAllImagesSelected(true);
    EXPECT_EQ(window.selectedImageCount(), 5);  // tower.jpg was dropped
    EXPECT_EQ(window.images()->selected_count(), 5);
    EXPECT_EQ(window.imageSummary(), "Showing 5 of 10 image(s) across every collection, 5 selected");
    window.setAllImagesSelected(false);
    EXPECT_EQ(window.selectedImageCount(), 0);
    EXPECT_EQ(window.images()->selected_count(), 0);

    // Choosing a collection and every new library empty the selection.
    window.setAllImagesSelected(true);
    window.selectCollection(0);
    EXPECT_EQ(window.selectedImageCount(), 0);
}

TEST_F(CollectionsPage, ARemovalSaysHowManySelectedImagesTheListDoesNotShow) {
    // Three images across both collections; none are hidden yet, so the first question has no
    // sentence about hidden ones.
    window.setImageSelected(row_of("surf.jpg"));
    window.setImageSelected(row_of("tower.jpg"));
    window.setImageSelected(row_of("rain.jpg"));
    window.removeImages();
    EXPECT_EQ(dialog.title(), "Remove these images?");
    EXPECT_EQ(dialog.message(),
              "Delete 3 image(s) from the collection?\n\nThe files are deleted from the portable "
              "data folder. Artwork already uploaded to the TV is not affected.");
    // Cancelling queues nothing and only sets the status.
    dialog.cancel();
    EXPECT_EQ(window.statusText(), "Images kept");

    // With only surf.jpg listed, 3 selected minus 1 shown gives the "2 of them" sentence.
    search("surf");
    window.removeImages();
    EXPECT_EQ(dialog.message(),
              "Delete 3 image(s) from the collection?\n\n2 of them are not in the list shown now."
              "\n\nThe files are deleted from the portable data folder. Artwork already uploaded "
              "to the TV is not affected.");
    // The question acts on the images it named, even when the selection changes.
    window.setAllImagesSelected(false);
    dialog.confirm();
    EXPECT_EQ(only_sent<WorkerCommand::RemoveImages>().images.size(), 3u);
    EXPECT_EQ(window.statusText(), "Removing images");

    // The confirmed removal left the selection empty, so a new removal is refused before any
    // question.
    window.removeImages();
    EXPECT_EQ(window.lastError(), "Select at least one image");
}

TEST_F(CollectionsPage, ABlankNameIsRefusedAndNothingIsQueued) {
    // A name of spaces only is refused once the dialog is confirmed, and nothing reaches the
    // worker.
    window.createCollection();
    EXPECT_EQ(dialog.title(), "New collection");
    EXPECT_EQ(dialog.inputHint(), "Landscapes");
    dialog.setInputText("   ");
    dialog.confirm();
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(window.statusText(), "Input required");
    EXPECT_EQ(window.lastError(), "Enter a name for the collection");

    window.createCollection();
    // Spaces around the name are trimmed before it is sent.
    dialog.setInputText("  Beach at night ");
    dialog.confirm();
    EXPECT_EQ(only_sent<WorkerCommand::CreateCollection>().name, "Beach at night");
    EXPECT_EQ(window.statusText(), "Creating the collection");

    // Renaming needs a picked collection; the dialog then starts with the current name.
    window.renameCollection();
    EXPECT_EQ(window.lastError(), "Choose a collection to rename");
    window.selectCollection(1);
    window.renameCollection();
    EXPECT_EQ(dialog.inputText(), "City");
    // A tab counts as blank, the same as spaces.
    dialog.setInputText("\t");
    dialog.confirm();
    EXPECT_EQ(window.lastError(), "Enter a name for the collection");
    window.renameCollection();
    dialog.confirm();  // the same name is sent all the same
    const auto& rename = only_sent<WorkerCommand::RenameCollection>();
    // The rename is addressed by folder, while the new name is the typed text.
    EXPECT_EQ(rename.folder, "city");
    EXPECT_EQ(rename.new_name, "City");
}

TEST_F(CollectionsPage, DeletingAsksWithTheNameAndItsCountAndCancellingKeepsIt) {
    // Without a pick the delete is refused before any question.
    window.deleteCollection();
    EXPECT_EQ(window.lastError(), "Choose a collection to delete");
    window.selectCollection(0);
    window.deleteCollection();
    EXPECT_EQ(dialog.title(), "Delete this collection?");
    // The count is the five images in beach.
    EXPECT_EQ(dialog.message(),
              "Delete the collection \"Beach\" and the 5 image(s) stored in it?\n\nThe files are "
              "deleted from the portable data folder. Artwork already uploaded to the TV is not "
              "affected.");
    EXPECT_EQ(dialog.confirmLabel(), "Delete collection");
    EXPECT_TRUE(dialog.caution());
    // Cancelling leaves the page idle and queues nothing.
    dialog.cancel();
    EXPECT_EQ(window.statusText(), "Collection kept");
    EXPECT_FALSE(window.busy());
    EXPECT_TRUE(sent().empty());

    window.deleteCollection();
    dialog.confirm();
    EXPECT_EQ(only_sent<WorkerCommand::DeleteCollection>().folder, "beach");
    // The current folder is already empty once the delete is queued.
    EXPECT_FALSE(current_collection_folder(env.caches()));
    EXPECT_EQ(window.statusText(), "Deleting the collection");
}

TEST_F(CollectionsPage, MovingNeedsATargetAndASelection) {
    // Two collections exist, so target 2 is out of range and refused.
    window.setTargetCollection(2);
    window.moveImages();
    EXPECT_EQ(window.lastError(), "Choose the collection to move the images into");
    window.setTargetCollection(1);
    // With a valid target, the move still needs a selection.
    window.moveImages();
    EXPECT_EQ(window.lastError(), "Select at least one image");
    window.setImageSelected(row_of("surf.jpg"));
    window.moveImages();
    // The command names the target's folder, city, and not the images' own folder.
    EXPECT_EQ(only_sent<WorkerCommand::MoveImages>().folder, "city");
    EXPECT_EQ(window.statusText(), "Moving images");

    // Rotation is addressed by collection row: row 1 is city.
    window.setCollectionRotation(1, true);
    window.setCollectionRotation(9, true);  // no such row: nothing
    const auto& rotation = only_sent<WorkerCommand::SetCollectionRotation>();
    EXPECT_EQ(rotation.folder, "city");
    EXPECT_TRUE(rotation.include);
}

TEST_F(CollectionsPage, ImportsAskForFilesOrAFolderIntoThePickedCollection) {
    // Both imports need a picked collection, and each has its own error.
    window.addImages();
    EXPECT_EQ(window.lastError(), "Choose a collection to add images to");
    window.importFolder();
    EXPECT_EQ(window.lastError(), "Choose a collection to import into");

    window.selectCollection(0);
    window.addImages();  // no file dialog answered
    EXPECT_EQ(window.statusText(), "Import canceled");
    // The desktop object now answers the file dialog with two files and the folder dialog with
    // /photos/trip.
    desktop->image_files = {"/photos/a.jpg", "/photos/b.png"};
    desktop->folder = "/photos/trip";
    window.addImages();
    EXPECT_EQ(only_sent<WorkerCommand::ImportFiles>().files.size(), 2u);
    EXPECT_EQ(window.statusText(), "Importing images");

    // A folder import asks first and names the source and the collection's name; files were queued
    // without asking.
    window.importFolder();
    EXPECT_EQ(dialog.title(), "Import this folder?");
    EXPECT_EQ(dialog.message(),
              "Copy every JPG, PNG, and WebP image below\n/photos/trip\ninto the collection \"Beach\"?\n\nThe "
              "originals stay where they are. Subfolders are flattened and images already in the collection are "
              "skipped.");
    EXPECT_EQ(dialog.confirmLabel(), "Import folder");
    dialog.confirm();
    const auto& folder = only_sent<WorkerCommand::ImportFolder>();
    // The command carries the folder beach, not the name Beach.
    EXPECT_EQ(folder.folder, "beach");
    EXPECT_EQ(folder.source, fs::path("/photos/trip"));
    EXPECT_EQ(window.statusText(), "Importing the folder");
}

TEST_F(CollectionsPage, DropsImportIntoThePickedCollectionOrSayWhyNot) {
    // A real folder and file on disk; one.jpg is the dropped file.
    testing::TempDir dropped;
    fs::create_directories(dropped / "trip");
    testing::write_file(dropped / "one.jpg", "x");
    const std::vector<fs::path> files = {dropped / "one.jpg"};

    // While busy, a drop is refused with a message and nothing is asked.
    window.setBusy(true);
    handle_file_drop(window, env, files);
    EXPECT_EQ(window.lastError(), "Wait for the current operation to finish, then drop the files again");
    window.setBusy(false);

    // With no collection picked, the drop switches to the collections page and asks for one.
    handle_file_drop(window, env, files);
    EXPECT_EQ(window.currentPage(), Pages::Collections);
    EXPECT_EQ(dialog.title(), "Choose a collection first");
    // A second drop while that question is open is refused rather than queued behind it.
    handle_file_drop(window, env, files);
    EXPECT_EQ(window.lastError(), "Answer the open dialog, then drop the files again");
    dialog.cancel();

    window.selectCollection(1);
    // Files alone are imported at once, without a question.
    handle_file_drop(window, env, files);
    EXPECT_EQ(only_sent<WorkerCommand::ImportDropped>().folder, "city");
    EXPECT_EQ(window.statusText(), "Importing dropped images");

    window.setBusy(false);  // the import ended
    // One folder and one file: the question counts only the folder, but the command carries both
    // paths.
    handle_file_drop(window, env, {dropped / "trip", dropped / "one.jpg"});
    EXPECT_EQ(dialog.title(), "Import these folders?");
    EXPECT_TRUE(
        dialog.message().startsWith("Copy every JPG, PNG, and WebP image below the 1 dropped folder(s) into "
                                    "the collection \"City\"?"));
    dialog.confirm();
    EXPECT_EQ(only_sent<WorkerCommand::ImportDropped>().paths.size(), 2u);
}

// A collection's own name may hold what looks like a place marker of the texts it is
// filled into, and differs from its folder: every text shows the name as typed, and
// the numbers beside it land where they belong.
TEST_F(CollectionsPage, TextsNameTheCollectionAsTypedEvenWithPlaceMarkersInIt) {
    // The folder "Sale 50 1" and the name "Sale 50%1 %2" differ, and the name holds %1 and %2 in
    // the form that QString::arg fills in.
    testing::TempDir dropped;
    fs::create_directories(dropped / "trip");
    desktop->folder = "/photos/trip";
    apply_worker_event(window, env.shared,
                       worker::WorkerEvent::LibraryLoaded{{image("Sale 50 1", "a.jpg"), image("Sale 50 1", "b.jpg")},
                                                          {collection("Sale 50 1", "Sale 50%1 %2")}});
    window.selectCollection(0);
    EXPECT_EQ(window.imageSummary(), "Showing 2 of 2 image(s) in Sale 50%1 %2, 0 selected");

    // Each case opens one dialog and gives the start its message must have.
    struct Case {
        const char* what;
        std::function<void()> open;
        const char* starts;
    };
    // The counts 2 and 1 must stay where they are in each text, with the name unchanged beside
    // them.
    const std::vector<Case> cases = {
        {"delete", [&] { window.deleteCollection(); },
         "Delete the collection \"Sale 50%1 %2\" and the 2 image(s) stored in it?\n\n"},
        {"import folder", [&] { window.importFolder(); },
         "Copy every JPG, PNG, and WebP image below\n/photos/trip\ninto the collection \"Sale 50%1 %2\"?\n\n"},
        {"drop folders", [&] { handle_file_drop(window, env, {dropped / "trip"}); },
         "Copy every JPG, PNG, and WebP image below the 1 dropped folder(s) into the collection \"Sale 50%1 "
         "%2\"?\n\n"},
    };
    for (const auto& c : cases) {
        c.open();
        EXPECT_TRUE(dialog.message().startsWith(QString::fromUtf8(c.starts)))
            << c.what << ": " << dialog.message().toStdString();
        // Closing each dialog lets the next case open its own instead of waiting behind it.
        dialog.cancel();
    }
}

TEST_F(CollectionsPage, TheEarlierLibraryIsOfferedWhenItIsAFolderAndItsUnfinishedImportToo) {
    testing::TempDir earlier;
    // Also used in EXPECT_FALSE: the source reads as false when no previous-folder import was
    // queued.
    auto sent_source = [&] { return only_sent<WorkerCommand::ImportPreviousFolder>().source; };
    // No question: the offer is dropped at once, so the next start makes none.
    for (bool started : {true, false}) {
        // A folder that does not exist is never offered, whether or not its import had started.
        offer_legacy_import(window, env, earlier / "missing", started);
        EXPECT_FALSE(dialog.open());
        EXPECT_FALSE(sent_source());
    }

    // Its import started and did not finish: the rest is offered instead of being
    // dropped without a word.
    offer_legacy_import(window, env, earlier.path(), true);
    EXPECT_EQ(dialog.title(), "Finish importing your previous artwork folder?");
    EXPECT_EQ(dialog.message().toStdString(),
              "The import of the images from\n" + earlier.path().string() +
                  "\ndid not finish, so some of them are not in your collections yet.\n\nCopy the missing images "
                  "now? Images already copied are skipped, and the original folder is left exactly as it is.");
    EXPECT_EQ(dialog.confirmLabel(), "Finish import");
    EXPECT_TRUE(sent().empty());
    dialog.confirm();
    EXPECT_EQ(sent_source(), earlier.path());

    // Not started: the first offer, without caution.
    offer_legacy_import(window, env, earlier.path(), false);
    EXPECT_EQ(dialog.title(), "Import your previous artwork folder?");
    EXPECT_EQ(dialog.message().toStdString(),
              "Easelry now keeps its artwork in collections inside the portable data folder.\n\nCopy the images "
              "from\n" +
                  earlier.path().string() +
                  "\ninto a collection?\n\nThe original folder is left exactly as it is. Display history starts "
                  "fresh for the copies.");
    EXPECT_EQ(dialog.confirmLabel(), "Import folder");
    EXPECT_FALSE(dialog.caution());
    EXPECT_TRUE(sent().empty());
    // Cancelling queues nothing.
    dialog.cancel();
    EXPECT_FALSE(sent_source());

    // A new offer can still be confirmed after a cancelled one.
    offer_legacy_import(window, env, earlier.path(), false);
    dialog.confirm();
    EXPECT_EQ(sent_source(), earlier.path());
    EXPECT_EQ(window.statusText(), "Importing your previous artwork folder");
}

TEST(FileDrops, OnlyLocalFilesAreTaken) {
    // Two local file URLs around a web URL: only the local ones come back, in order.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile("/photos/a.jpg"), QUrl("https://example.invalid/b.jpg"),
                  QUrl::fromLocalFile("/photos/trip")});
    EXPECT_EQ(dropped_local_paths(data), (std::vector<fs::path>{"/photos/a.jpg", "/photos/trip"}));
    QMimeData text;
    // Plain text that looks like a path gives no paths.
    text.setText("/photos/a.jpg");
    EXPECT_TRUE(dropped_local_paths(text).empty());
}

TEST(LocalThumbnails, OnlyPlainFileNamesOfTheCacheAreServed) {
    // Accepted are single names like these; refused are the empty name, dot names, any slash or
    // backslash, a space and a colon.
    for (const char* id : {"0a1b2c.jpg", "abc_DEF-1.png"}) EXPECT_TRUE(is_cache_file_name(id)) << id;
    for (const char* id :
         {"", ".", "..", "../settings.json", "sub/a.jpg", "a\\b.jpg", "/etc/passwd", "a b.jpg", "c:a.jpg"})
        EXPECT_FALSE(is_cache_file_name(id)) << id;
    // Only a file whose name passes that check becomes an image URL; "odd name.jpg" has a space
    // and gives the empty text.
    EXPECT_EQ(local_thumbnail_source("/data/cache/thumbnails/0a1b.jpg"), "image://local-thumbnails/0a1b.jpg");
    EXPECT_EQ(local_thumbnail_source("/data/cache/thumbnails/odd name.jpg"), "");
}

}  // namespace
}  // namespace easelry::shell
