/*
 * Drives the whole program (shell, worker and window) on its Collections page against the saved
 * fake television: making and importing collections, uploading and showing images, reading a
 * damaged file, renaming, rotation, moving, removing, deleting, dropped files and the search
 * summary. `CollectionsAppTest` waits for the television and the start-up rescan, then opens
 * Collections. Each test then writes pictures into the data folder's collections, presses Rescan,
 * and checks the page, the files on disk and the fake television's uploads. Two more fixtures
 * start with settings that name an earlier artwork folder, to test the offer to import it and an
 * offer that comes due after shut-down.
 */
#include <QColor>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <filesystem>
#include <string>

#include "app/saved_tv_fixture.h"
#include "data/data_paths.h"
#include "data/settings.h"
#include "main/window/dialog_state.h"
#include "worker/tv_fixture.h"

namespace easelry::testing {
namespace {

namespace fs = std::filesystem;

// Long work (imports, preparing 4K uploads) on a loaded machine.
constexpr int kJobWait = 60'000;

// Parent folders are created first, since `outside / "trip"` and a new collection folder do not
// exist yet. A failed save fails the test, but it returns only from this helper.
void write_picture(const fs::path& path, int width, int height, QColor colour) {
    fs::create_directories(path.parent_path());
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    ASSERT_TRUE(image.save(QString::fromStdString(path.string()))) << path;
}

// The real shell, worker and window against the saved fake television.
class CollectionsAppTest : public SavedTvWindowTest {
protected:
    TempDir outside;  // the user's own pictures, outside the data folder

    // The art time-outs are shortened for the test. The desktop's folder is `outside`, which is
    // why Import folder in the first test names and copies that folder.
    shell::ShellOptions options() override {
        shell::ShellOptions o = SavedTvWindowTest::options();
        o.worker.art.timeouts = short_art_timeouts();
        desktop().folder = outside.path();
        return o;
    }

    // The connection comes first, then the start-up rescan's own answer, and only then the switch
    // to Collections. This way every test starts on that page with no job still running.
    void SetUp() override {
        WindowTest::SetUp();
        QTRY_VERIFY_WITH_TIMEOUT(facade().tvConnected(), kJobWait);
        wait_for_status(QStringLiteral("Collections are up to date"));
        click("Collections");
        QTRY_COMPARE_WITH_TIMEOUT(facade().shownPage(), shell::Pages::Collections, kWait);
    }

    // Compared with `kJobWait`, because imports and 4K preparation can take much longer than
    // `kWait`.
    void wait_for_status(const QString& text) { QTRY_COMPARE_WITH_TIMEOUT(facade().statusText(), text, kJobWait); }
    // A job's own message shows in the status only until the reload that follows it
    // reports; the activity log keeps it.
    void wait_for_job_message(const QString& text) {
        // The log is split into lines, so `text` must match a whole line and not just part of one.
        QTRY_VERIFY_WITH_TIMEOUT(facade().activityLog().split(QLatin1Char('\n')).contains(text), kJobWait)
            << "never logged: " << text.toStdString();
    }
    void wait_until_idle() { QTRY_VERIFY_WITH_TIMEOUT(!facade().busy(), kJobWait); }
    void wait_for(const QString& name) {
        QTRY_VERIFY_WITH_TIMEOUT(find(name) != nullptr, kJobWait) << "never shown: " << name.toStdString();
    }
    // Once what the reload after a job changed shows: the job's result is still on the page.
    void expect_result_kept(const QString& result) {
        EXPECT_NE(find(result), nullptr) << "result gone: " << result.toStdString();
    }
    void type(const QString& text) {
        for (const QChar c : text) QTest::keyClick(&window(), c.toLatin1());
    }
    // Each collection is a plain folder under the data folder's collections directory.
    fs::path collection(const std::string& folder) const { return paths.collections_dir / folder; }
    // `shade` goes up by 30 before each picture, so three names get reds of 70, 100 and 130. The
    // pictures in one call differ, so none of them is taken for a twin.
    void pictures_in(const std::string& folder, std::initializer_list<const char*> names) {
        int shade = 40;
        for (const char* name : names) write_picture(collection(folder) / name, 320, 180, QColor(shade += 30, 90, 120));
    }
};

TEST_F(CollectionsAppTest, ACollectionIsCreatedAndAFolderFromOutsideImportedIntoIt) {
    // One picture sits in a subfolder, to show that the import flattens it. `dawn-again.jpg` is a
    // byte copy of `dawn.jpg`, a twin within the same import.
    write_picture(outside / "dawn.jpg", 640, 360, Qt::darkYellow);
    write_picture(outside / "trip" / "gulls.png", 800, 600, Qt::darkCyan);
    write_picture(outside / "tall.jpg", 300, 500, Qt::darkGreen);
    fs::copy_file(outside / "dawn.jpg", outside / "trip" / "dawn-again.jpg");  // a twin within the import
    // The source bytes are kept, to prove later that the import only copied and never changed the
    // original.
    const std::string original = read_file(outside / "trip" / "gulls.png");

    wait_for("Create your first collection");
    click("Create a collection");
    QTRY_COMPARE_WITH_TIMEOUT(dialog().title(), QStringLiteral("New collection"), kWait);
    wait_for("Landscapes");
    type("Beach");
    // The create runs as a worker job, so the answer may take as long as a job.
    answer("Create collection", kJobWait);
    wait_for("Beach");
    QTRY_COMPARE_WITH_TIMEOUT(facade().selectedCollection(), 0, kJobWait);
    wait_for("Nothing to show here");
    // The job's result stays on the page through the reload after it.
    wait_for("Created the collection \"Beach\"");
    wait_until_idle();
    EXPECT_NE(find("Created the collection \"Beach\""), nullptr);

    click("Import folder");
    QTRY_COMPARE_WITH_TIMEOUT(dialog().title(), QStringLiteral("Import this folder?"), kWait);
    // The message names `outside`, the folder the desktop hands back under `options()`.
    EXPECT_EQ(dialog().message(),
              QStringLiteral("Copy every JPG, PNG, and WebP image below\n%1\ninto the collection \"Beach\"?\n\nThe "
                             "originals stay where they are. Subfolders are flattened and images already in the "
                             "collection are skipped.")
                  .arg(QString::fromStdString(outside.path().string())));
    answer("Import folder", kJobWait);
    // Three images and not four: the twin `dawn-again.jpg` is skipped.
    QTRY_COMPARE_WITH_TIMEOUT(facade().images()->count(), 3, kJobWait);
    wait_until_idle();

    // The import's outcome stays on the page that started it.
    wait_for(QStringLiteral("Imported 3 image(s) into \"Beach\". Skipped 1 twin(s) of images in this import"));
    // Flattened: `gulls.png` from `trip/` lands directly in Beach.
    for (const char* name : {"dawn.jpg", "gulls.png", "tall.jpg"}) EXPECT_TRUE(fs::exists(collection("Beach") / name));
    EXPECT_FALSE(fs::exists(collection("Beach") / "dawn-again.jpg"));
    EXPECT_EQ(read_file(outside / "trip" / "gulls.png"), original);
    EXPECT_TRUE(fs::exists(outside / "dawn.jpg"));
    // Activity names as being copied only what was copied, not the twin passed over.
    const QStringList lines = facade().activityLog().split(QLatin1Char('\n'));
    EXPECT_TRUE(lines.contains("Copying dawn.jpg")) << facade().activityLog().toStdString();
    EXPECT_FALSE(lines.contains("Copying dawn-again.jpg")) << facade().activityLog().toStdString();
    wait_for("dawn.jpg");
    // Each row's detail reads collection, then width x height, for example 640 x 360 for
    // `dawn.jpg`.
    wait_for("Beach  |  640 x 360");
    wait_for("Beach  |  300 x 500");
    wait_for("Never displayed");
    wait_for("Showing 3 of 3 image(s) in Beach, 0 selected");
}

// Two images are uploaded, then a third through Show on TV. That third must be the last upload and
// the television's current artwork.
TEST_F(CollectionsAppTest, SelectedImagesAreUploadedAndOneIsShownOnTheTv) {
    pictures_in("Beach", {"a.jpg", "b.jpg", "c.jpg"});
    click("Rescan");
    wait_for("Beach");
    click("Beach");
    wait_for("Select a.jpg");
    click("Select a.jpg");
    click("Select b.jpg");
    wait_for("2 SELECTED");
    click("Upload");
    // Both uploads reach the television before the job goes idle, and each one carries image data.
    QTRY_COMPARE_WITH_TIMEOUT(static_cast<int>(d2d.uploads().size()), 2, kJobWait);
    wait_until_idle();
    QTRY_VERIFY_WITH_TIMEOUT(find("Never displayed  |  On TV") != nullptr, kJobWait);
    EXPECT_EQ(tv.store().list().size(), 2u);
    for (const auto& upload : d2d.uploads()) EXPECT_GT(upload.image_size, 0u);

    // The current content before Show on TV, so the wait can see it change.
    const std::string before = tv.store().current();
    wait_for("Select c.jpg");
    click("Select c.jpg");
    wait_for("1 SELECTED");
    click("Show on TV");
    QTRY_VERIFY_WITH_TIMEOUT(tv.store().current() != before && !tv.store().current().empty(), kJobWait);
    wait_until_idle();
    // Show on TV uploaded c.jpg first: two earlier uploads plus this one make three.
    EXPECT_EQ(d2d.uploads().size(), 3u);
    EXPECT_EQ(tv.store().current(), d2d.uploads().back().content_id);
}

TEST_F(CollectionsAppTest, AnUnreadableImageIsListedMarkedAndSkippedWhileTheTvStaysConnected) {
    pictures_in("Beach", {"a.jpg", "c.jpg", "x.jpg"});
    const std::string whole = read_file(collection("Beach") / "x.jpg");
    // Only the first half of the bytes is kept. The file still looks like a picture, but decoding
    // fails.
    write_file(collection("Beach") / "x.jpg", whole.substr(0, whole.size() / 2));  // header fine, data cut off
    click("Rescan");
    wait_for("Select x.jpg");
    wait_for("Beach  |  Cannot be read");
    EXPECT_TRUE(facade().activityLog().contains(QStringLiteral("ERROR Cannot be read: Beach/x.jpg: ")));

    click("Select all");
    wait_for("3 SELECTED");
    click("Upload");
    // The batch goes on past the unreadable file: 2 of 3 are sent, and the status names the
    // skipped one.
    wait_for_status(QStringLiteral("Completed 2 of 3 item(s); skipped 1 unreadable image: Beach/x.jpg"));
    wait_until_idle();
    EXPECT_EQ(d2d.uploads().size(), 2u);
    // A file that cannot be read must not drop the television's connection.
    EXPECT_TRUE(facade().tvConnected());
    EXPECT_EQ(facade().tvReachable(), QStringLiteral("Yes, Art WebSocket connected"));
    EXPECT_TRUE(facade().lastError().startsWith(QStringLiteral("Beach/x.jpg: Decoding the image: ")))
        << facade().lastError().toStdString();
    EXPECT_TRUE(facade().activityLog().contains(
        QStringLiteral("Batch finished: 2 of 3; skipped 1 unreadable image: Beach/x.jpg")));
    // The reload after the batch keeps its report, on the page where it started.
    wait_for("Completed 2 of 3 item(s); skipped 1 unreadable image: Beach/x.jpg");
    // The error text itself must also appear on the page.
    wait_for(facade().lastError());
    EXPECT_EQ(facade().statusKind(), shell::StatusKind::Failed);

    // The selection stays after the failure; the unreadable file can be removed from the window.
    EXPECT_EQ(facade().selectedImageCount(), 3);
    // With all three selected, Select all clears the selection, so the count falls to 0.
    click("Select all");
    QTRY_COMPARE_WITH_TIMEOUT(facade().selectedImageCount(), 0, kJobWait);
    click("Select x.jpg");
    wait_for("1 SELECTED");
    click("Remove the selected images from the library");
    answer("Remove images", kJobWait);
    QTRY_COMPARE_WITH_TIMEOUT(facade().images()->count(), 2, kJobWait);
    EXPECT_FALSE(fs::exists(collection("Beach") / "x.jpg"));
}

// One collection goes through each job in turn. Every step waits for idle, so the next click does
// not land on a busy page.
TEST_F(CollectionsAppTest, ACollectionIsRenamedRotatedMovedFromRemovedFromAndDeleted) {
    pictures_in("Beach", {"a.jpg", "b.jpg", "c.jpg"});
    pictures_in("City", {"d.jpg"});
    click("Rescan");
    wait_for("City");
    wait_until_idle();
    // Each job's result stays on the page through the reload after it.
    expect_result_kept("Collections are up to date");
    click("Beach");
    QTRY_COMPARE_WITH_TIMEOUT(facade().selectedCollection(), 0, kWait);

    click("Rename the selected collection");
    QTRY_COMPARE_WITH_TIMEOUT(dialog().inputText(), QStringLiteral("Beach"), kWait);
    wait_for("Collection name");
    type("Seaside");
    answer("Rename collection", kJobWait);
    wait_for("Seaside");
    wait_until_idle();
    expect_result_kept("Renamed the collection to \"Seaside\"");
    EXPECT_TRUE(fs::exists(collection("Seaside") / "a.jpg"));

    // New collections are in the rotation: out, then in again.
    click("Include Seaside in the rotation");
    wait_for_job_message(QStringLiteral("\"Seaside\" is out of the rotation"));
    QTRY_VERIFY_WITH_TIMEOUT(!facade().collections()->rows().at(0).in_rotation, kJobWait);
    expect_result_kept("\"Seaside\" is out of the rotation");
    click("Include Seaside in the rotation");
    wait_for_job_message(QStringLiteral("\"Seaside\" is in the rotation"));
    QTRY_VERIFY_WITH_TIMEOUT(facade().collections()->rows().at(0).in_rotation, kJobWait);
    expect_result_kept("\"Seaside\" is in the rotation");

    wait_until_idle();
    wait_for("Select a.jpg");
    click("Select a.jpg");
    wait_for("1 SELECTED");
    click("Move to");
    wait_for("MOVE TO");
    click("City");  // the popup's row lies over the list's
    // City now holds its own `d.jpg` plus the moved `a.jpg`.
    QTRY_COMPARE_WITH_TIMEOUT(facade().collections()->rows().at(1).image_count, 2, kJobWait);
    wait_until_idle();
    expect_result_kept("Moved 1 image(s) to \"City\"");
    EXPECT_TRUE(fs::exists(collection("City") / "a.jpg"));
    EXPECT_FALSE(fs::exists(collection("Seaside") / "a.jpg"));

    wait_for("Select b.jpg");
    click("Select b.jpg");
    wait_for("1 SELECTED");
    click("Remove the selected images from the library");
    QTRY_COMPARE_WITH_TIMEOUT(dialog().title(), QStringLiteral("Remove these images?"), kWait);
    answer("Remove images", kJobWait);
    QTRY_VERIFY_WITH_TIMEOUT(facade().images()->count() == 1, kJobWait)
        << facade().statusText().toStdString() << " / " << facade().lastError().toStdString();
    wait_until_idle();
    EXPECT_FALSE(fs::exists(collection("Seaside") / "b.jpg"));
    wait_for("Removed 1 image(s)");

    click("Delete the selected collection and its images");
    QTRY_COMPARE_WITH_TIMEOUT(dialog().title(), QStringLiteral("Delete this collection?"), kWait);
    EXPECT_EQ(dialog().message(), QStringLiteral("Delete the collection \"Seaside\" and the 1 image(s) stored in "
                                                 "it?\n\nThe files are deleted from the portable data folder. "
                                                 "Artwork already uploaded to the TV is not affected."));
    // Cancelling is answered at once without a job, so the status is checked without waiting.
    answer("Cancel", kJobWait);
    EXPECT_EQ(facade().statusText(), QStringLiteral("Collection kept"));
    click("Delete the selected collection and its images");
    answer("Delete collection", kJobWait);
    QTRY_COMPARE_WITH_TIMEOUT(facade().collections()->count(), 1, kJobWait);
    wait_until_idle();
    wait_for("Deleted the collection \"Seaside\" and its images");
    EXPECT_FALSE(fs::exists(collection("Seaside")));
    // After the delete, no collection is selected.
    EXPECT_EQ(facade().selectedCollection(), -1);
}

// No collection is clicked, so the list shows every collection. The selection mixes `a.jpg` from
// Beach with `d.jpg`, which is already in City.
TEST_F(CollectionsAppTest, AMoveFromAllCollectionsLeavesImagesAlreadyThereAlone) {
    pictures_in("Beach", {"a.jpg"});
    pictures_in("City", {"d.jpg"});
    click("Rescan");
    wait_for("Select d.jpg");
    const std::string city_image = read_file(collection("City") / "d.jpg");
    click("Select a.jpg");
    click("Select d.jpg");
    wait_for("2 SELECTED");
    click("Move to");
    wait_for("MOVE TO");
    click("City");
    wait_for_job_message("Moved 1 image(s) to \"City\"; 1 already there were left as they are");
    wait_until_idle();
    // `d.jpg` in City keeps its bytes, and City ends with exactly two files.
    EXPECT_EQ(read_file(collection("City") / "d.jpg"), city_image);
    EXPECT_TRUE(fs::exists(collection("City") / "a.jpg"));
    EXPECT_EQ(std::distance(fs::directory_iterator(collection("City")), fs::directory_iterator()), 2);
}

TEST_F(CollectionsAppTest, AFileDroppedOnTheWindowGoesIntoThePickedCollection) {
    pictures_in("Beach", {"a.jpg"});
    click("Rescan");
    wait_for("Beach");
    click("Beach");
    write_picture(outside / "dropped.png", 400, 300, Qt::darkRed);

    // The drop carries a file URL for a picture outside the data folder, the way a file manager
    // would send it.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString((outside / "dropped.png").string()))});
    const QPoint at(600, 400);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // Events usually start out accepted, so the flag is cleared first. `isAccepted()` then proves
    // the window accepted the drag.
    enter.ignore();
    QCoreApplication::sendEvent(&window(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window(), &drop);
    // The dropped file goes into Beach, the collection clicked above, and the original stays where
    // it was.
    QTRY_COMPARE_WITH_TIMEOUT(facade().images()->count(), 2, kJobWait);
    wait_until_idle();
    EXPECT_TRUE(fs::exists(collection("Beach") / "dropped.png"));
    EXPECT_TRUE(fs::exists(outside / "dropped.png"));
}

// Ten images are spread over two collections. The search hides selected ones, yet the summary and
// the upload still count them.
TEST_F(CollectionsAppTest, TheSummaryCountsTheSelectionAlsoWhereTheSearchHidesIt) {
    pictures_in("Beach", {"sand-1.jpg", "sand-2.jpg", "sand-3.jpg", "wave-1.jpg", "wave-2.jpg"});
    pictures_in("City", {"street-1.jpg", "street-2.jpg", "tower-1.jpg", "tower-2.jpg", "tower-3.jpg"});
    click("Rescan");
    QTRY_COMPARE_WITH_TIMEOUT(facade().images()->count(), 10, kJobWait);
    click("Search filenames");
    // Typed in capitals, the search still matches the three `sand-` files.
    type("SAND");
    wait_for("Showing 3 of 10 image(s) across every collection, 0 selected");
    click("Select sand-1.jpg");
    click("Select sand-2.jpg");
    wait_for("Showing 3 of 10 image(s) across every collection, 2 selected");
    click("Search filenames");
    // The cursor goes to the end of "SAND", so the search becomes "SAND-1" and only `sand-1.jpg`
    // is shown.
    QTest::keyClick(&window(), Qt::Key_End);
    type("-1");
    wait_for("Showing 1 of 10 image(s) across every collection, 2 selected");
    EXPECT_EQ(facade().selectedImageCount(), 2);
    click("Upload");
    // Both selected images are uploaded, including `sand-2.jpg`, which the search hides.
    QTRY_COMPARE_WITH_TIMEOUT(static_cast<int>(d2d.uploads().size()), 2, kJobWait);
    wait_until_idle();
}

// The offer to import the earlier artwork folder comes on its own timer, which can fire
// after the window is gone.
class EarlierFolderTest : public WindowTest {
protected:
    // A long delay, so a test can shut the shell down before the offer comes due.
    static constexpr std::chrono::milliseconds kOfferDelay{3000};

    // Settings are saved before start-up with `library_path` naming a folder that holds one
    // picture. At start-up, that makes the program offer the earlier folder.
    EarlierFolderTest() {
        write_picture(earlier / "dawn.jpg", 320, 180, Qt::darkYellow);
        data::Settings settings = data::default_settings();
        settings.library_path = earlier.path().string();
        save_settings_before_start(settings);
    }
    shell::ShellOptions options() override {
        shell::ShellOptions o = WindowTest::options();
        o.legacy_import_delay = kOfferDelay;
        return o;
    }
    TempDir earlier;
};

// With a collection already made, the offer says the import "did not finish" only
// when the settings record that it started; either answer imports the rest and
// clears the record with the folder.
class EarlierFolderOfferTest : public WindowTest, public ::testing::WithParamInterface<bool> {
protected:
    // The Beach folder exists before start-up, so a collection is already made. With the parameter
    // true, the settings also record that the import had started.
    EarlierFolderOfferTest() {
        write_picture(earlier / "dawn.jpg", 320, 180, Qt::darkYellow);
        fs::create_directories(paths().collections_dir / "Beach");
        data::Settings settings = data::default_settings();
        settings.library_path = earlier.path().string();
        if (GetParam()) settings.library_import_started = earlier.path().string();
        save_settings_before_start(settings);
    }
    data::DataPaths paths() const { return data::DataPaths::under(data_folder().path()); }
    TempDir earlier;
};

TEST_P(EarlierFolderOfferTest, TheOfferSaysTheImportDidNotFinishOnlyAfterItStarted) {
    const bool started = GetParam();
    // The offer is a dialog, and the test waits for it to open on its own.
    QTRY_VERIFY_WITH_TIMEOUT(dialog().open(), kWait);
    EXPECT_EQ(dialog().title(), started ? QStringLiteral("Finish importing your previous artwork folder?")
                                        : QStringLiteral("Import your previous artwork folder?"));
    EXPECT_EQ(dialog().message().contains(QStringLiteral("did not finish")), started);
    answer(started ? QStringLiteral("Finish import") : QStringLiteral("Import folder"));
    // Settings that fail to load count as not yet cleared, so the wait keeps polling.
    auto cleared = [&] {
        auto settings = data::load_settings(paths());
        return settings && settings->library_path.empty();
    };
    QTRY_VERIFY_WITH_TIMEOUT(cleared(), kJobWait);
    // The record that the import started is cleared together with the folder.
    EXPECT_EQ(data::load_settings(paths())->library_import_started, "");
    // The import lands in a new collection named after the earlier folder.
    EXPECT_TRUE(fs::exists(paths().collections_dir / earlier.path().filename() / "dawn.jpg"));
}

// Runs the offer test once with the started record and once without it.
INSTANTIATE_TEST_SUITE_P(StartedOrNot, EarlierFolderOfferTest, ::testing::Bool());

// The shell is shut down before the offer's 3 s delay. The test then keeps the event loop running
// until that timer has fired.
TEST_F(EarlierFolderTest, AnOfferDueAfterShutDownIsDropped) {
    shell().shut_down();
    // A timer due after the offer's fires after it.
    bool past = false;
    // The offer's timer was started at start-up, before this one, so this one fires after it.
    QTimer::singleShot(kOfferDelay + std::chrono::milliseconds(200), [&] { past = true; });
    QTRY_VERIFY_WITH_TIMEOUT(past, 60000);
}

}  // namespace
}  // namespace easelry::testing
