/*
 * Runs the whole program against a saved fake television and checks the TV Art page. Tests seed
 * the fake's store with artwork, show the page from the rail, click tiles and page buttons, and
 * answer the confirmation dialogs the facade raises. Results are checked in three places: the
 * status texts collected from the facade's signal, the facade's list and grid models, and the
 * fake's store after the worker's jobs. Fixtures write ownership records and collection folders in
 * their constructors, before SetUp starts the program, so the start-up rescan and the first
 * connection find them.
 */
#include <QQuickItem>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "app/saved_tv_fixture.h"
#include "data/ownership.h"
#include "data/settings.h"
#include "fake_tv/set_thumbnail.h"
#include "library/fingerprints.h"
#include "library/image_codec.h"
#include "library/image_prep.h"
#include "main/window/dialog_state.h"
#include "support/temp_dir.h"
#include "worker/tv_fixture.h"

namespace easelry::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Used for every wait that spans work of the worker; kWait covers waits on the window alone.
constexpr int kJob = 60'000;  // ms: a job against the fake television on a loaded machine

// A small JPEG: `shade` in the top half, its inverse below, so pictures of two
// shades never look alike.
std::string picture(std::uint8_t shade, std::uint32_t width = 64, std::uint32_t height = 36) {
    // Three channels, row by row: a pixel's channel c sits at (y * width + x) * 3 + c. The lower
    // half's value is worked out in int and then cast to a byte, so it wraps. For shade 40 and c =
    // 2 it is 255 - 40 + 40 = 255; for shade 10 and c = 2 it is 285, which becomes 29.
    library::Pixels p{width, height, 3, std::vector<std::uint8_t>(std::size_t(width) * height * 3)};
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                p.data[(std::size_t(y) * width + x) * 3 + c] =
                    y < height / 2 ? shade : static_cast<std::uint8_t>(255 - shade + 20 * c);
    // The encoded result is taken without a check, at quality 90.
    return *library::encode_pixels(p, library::ImageFormat::Jpeg, 90);
}

fake_tv::FakeArtwork artwork(std::string id, std::string image = {}, std::string category = "MY-C0002") {
    fake_tv::FakeArtwork a;
    a.content_id = std::move(id);
    a.category_id = std::move(category);
    a.image_bytes =
        image.empty() ? picture(static_cast<std::uint8_t>(std::hash<std::string>{}(a.content_id))) : std::move(image);
    return a;
}

// The whole program against the saved fake television, seeded with artwork.
class TvArtPageTest : public SavedTvWindowTest {
protected:
    // Every status shown since the last clear, in order, so a wait can find a status that a later
    // one has already replaced.
    QStringList statuses;

    shell::ShellOptions options() override {
        shell::ShellOptions o = SavedTvWindowTest::options();
        // A 1 ms interval between the worker's display checks keeps Show on TV and similar jobs
        // from adding their waits to the tests.
        o.worker.art.timeouts.display_check_interval = std::chrono::milliseconds(1);
        return o;
    }

    void SetUp() override {
        // Calls WindowTest::SetUp directly rather than the direct base's. The connection takes the
        // facade as its context, so it ends with the facade.
        WindowTest::SetUp();
        QObject::connect(&facade(), &shell::WindowFacade::statusTextChanged, &facade(),
                         [this] { statuses << facade().statusText(); });
    }

    void seed(std::vector<fake_tv::FakeArtwork> artworks) {
        // Goes straight into the fake's store. Seeding in a test body still comes before the list
        // loads, which only starts from the rail.
        for (auto& a : artworks) tv.store().add(std::move(a));
    }
    // A collection folder with JPEG images, found by the start-up rescan.
    void collection(const std::string& name, const std::vector<std::pair<std::string, std::string>>& images) {
        // Called from constructors, so the files exist before the start-up rescan.
        for (const auto& [file, bytes] : images) write_file(paths.collections_dir / name / file, bytes);
    }

    // Shows the TV Art page from the rail and waits until the list and its thumbnails are in.
    void open_tv_art(int artworks) {
        // First waits until connected and idle, then clicks. It then waits for the load status
        // with the expected count, and finally for the thumbnails and for idle again, since the
        // thumbnails come after the list.
        QTRY_VERIFY_WITH_TIMEOUT(facade().tvConnected(), kJob);
        QTRY_VERIFY_WITH_TIMEOUT(!facade().busy(), kJob);
        click("TV Art");
        QTRY_COMPARE_WITH_TIMEOUT(facade().shownPage(), shell::Pages::TvArt, kWait);
        QTRY_VERIFY_WITH_TIMEOUT(statuses.contains(
                                     QStringLiteral("Loaded %1 artwork item(s) from the TV").arg(artworks)),
                                 kJob);
        QTRY_VERIFY_WITH_TIMEOUT(facade().thumbnailsLoaded(), kJob);
        QTRY_VERIFY_WITH_TIMEOUT(!facade().busy(), kJob);
    }
    void refresh(const QString& loaded) {
        // Clearing first means only this refresh's load status can match. Thumbnails are waited
        // for only while rows remain.
        statuses.clear();
        click("Refresh");
        QTRY_VERIFY_WITH_TIMEOUT(statuses.contains(loaded), kJob);
        QTRY_VERIFY_WITH_TIMEOUT(!facade().busy(), kJob);
        if (facade().tvArtworks()->count() > 0) { QTRY_VERIFY_WITH_TIMEOUT(facade().thumbnailsLoaded(), kJob); }
    }
    QStringList listed() const {
        QStringList ids;
        // const_cast because facade() is not const while this helper is.
        for (const auto& row : const_cast<TvArtPageTest*>(this)->facade().tvArtworks()->rows()) ids << row.content_id;
        return ids;
    }
    std::vector<std::string> on_tv() {
        std::vector<std::string> ids;
        for (const auto& a : tv.store().list()) ids.push_back(a.content_id);
        return ids;
    }
    void wait_for_dialog(const QString& title) {
        QTRY_COMPARE_WITH_TIMEOUT(dialog().title(), title, kJob);
        // The title can change before the dialog is shown. Waiting until its confirm button can be
        // found lets answer() click it.
        QTRY_VERIFY_WITH_TIMEOUT(dialog().open() && find(dialog().confirmLabel()) != nullptr, kWait);
    }
    void open_maintenance_entry(const QString& entry) {
        // Waits for the menu button to be enabled, as it is not while a job runs.
        QTRY_VERIFY_WITH_TIMEOUT(find("Occasional maintenance jobs")->isEnabled(), kJob);
        click("Occasional maintenance jobs");
        QTRY_VERIFY_WITH_TIMEOUT(find(entry) != nullptr, kWait);
        click(entry);
    }
    // A picture shows in the tile of `id`.
    bool thumbnail_shown(const QString& id) {
        QQuickItem* tile = find(id);
        if (!tile) return false;
        // Counts the tile as showing a picture only if one of its visible QQuickImage children has
        // status 1 (Image.Ready). A tile still showing its loading text, or an image that failed,
        // does not count.
        const auto images = tile->findChildren<QQuickItem*>();
        for (QQuickItem* item : images)
            if (item->inherits("QQuickImage") && item->isVisible() && item->property("status").toInt() == 1)
                return true;
        return false;
    }
};

TEST_F(TvArtPageTest, ShowingThePageLoadsTheListDisplayedFirstAndThumbnailsReplaceLoading) {
    // SAM-S0100 has a category of its own and is made current, so it should lead the list.
    seed({artwork("MY_F0003"), artwork("MY_F0001"), artwork("SAM-S0100", {}, "SAM-C0001"), artwork("MY_F0002")});
    tv.store().set_current("SAM-S0100");
    open_tv_art(4);
    // The displayed artwork first although its id sorts last, then ascending.
    EXPECT_EQ(listed(), (QStringList{"SAM-S0100", "MY_F0001", "MY_F0002", "MY_F0003"}));
    QTRY_VERIFY_WITH_TIMEOUT(find("4 ITEMS") != nullptr, kWait);
    QTRY_VERIFY_WITH_TIMEOUT(find("SAM-S0100 on screen") != nullptr, kWait);
    for (const QString& id : listed()) {
        QTRY_VERIFY_WITH_TIMEOUT(thumbnail_shown(id), kJob);
        // Once the picture is in, the tile's "<id> Loading..." item is gone.
        EXPECT_EQ(find(id + " Loading..."), nullptr);
    }
}

TEST_F(TvArtPageTest, ATileSelectsShowsOnTheTvAndDeletesAfterTheConfirmation) {
    seed({artwork("MY_F0001"), artwork("MY_F0002"), artwork("MY_F0003")});
    tv.store().set_current("MY_F0001");
    open_tv_art(3);
    click("MY_F0002");
    // The date as the set lists it, its seconds without their zero.
    const QString line = QStringLiteral("MY_F0002  |  3840 x 2160  |  MY-C0002  |  2026:01:01 00:00:0");
    QTRY_VERIFY_WITH_TIMEOUT(find(line) != nullptr, kWait);

    click("Show on TV");
    // The fake's current artwork shows that the job reached the set. The tile's on-screen label
    // follows the refresh.
    QTRY_COMPARE_WITH_TIMEOUT(tv.store().current(), std::string("MY_F0002"), kJob);
    QTRY_VERIFY_WITH_TIMEOUT(find("MY_F0002 on screen") != nullptr, kJob);
    QTRY_VERIFY_WITH_TIMEOUT(!facade().busy() && facade().thumbnailsLoaded(), kJob);
    // The refresh that followed leaves Show on TV's outcome on the page.
    EXPECT_EQ(facade().statusOf(shell::Pages::TvArt)->text(),
              "Completed 1 of 1 item(s). Last displayed content ID: MY_F0002.");

    click("Delete the selected artwork from the TV");
    wait_for_dialog("Delete artwork from the TV?");
    EXPECT_EQ(dialog().eyebrow(), "CAUTION");
    // No ownership record is written in this fixture, so the message calls the artwork unowned.
    EXPECT_TRUE(dialog().message().contains("This artwork is unowned. Automatic cleanup would never delete it."))
        << dialog().message().toStdString();
    statuses.clear();
    answer("Delete artwork", kJob);
    // Only the selected id leaves the store; the other two stay in their order.
    QTRY_COMPARE_WITH_TIMEOUT(on_tv(), (std::vector<std::string>{"MY_F0001", "MY_F0003"}), kJob);
    QTRY_VERIFY_WITH_TIMEOUT(find("2 ITEMS") != nullptr, kJob);
    EXPECT_EQ(find(line), nullptr);
    EXPECT_NE(find("Select an artwork below to show or delete it"), nullptr);
    // The refresh that followed leaves the deletion's outcome on the page.
    QTRY_VERIFY_WITH_TIMEOUT(!facade().busy() && facade().thumbnailsLoaded(), kJob);
    EXPECT_EQ(facade().statusOf(shell::Pages::TvArt)->text(), "Deleted MY_F0002 from the TV");
    EXPECT_NE(find("Deleted MY_F0002 from the TV"), nullptr);
    // The refresh after the deletion leaves its own load status out, so the deletion's text stays.
    EXPECT_FALSE(statuses.contains("Loaded 2 artwork item(s) from the TV"));
}

// Two televisions number their artwork alike: A's MY_F0035 is an upload of the
// program, B's a personal photo. A selection made on A's list never carries to B's.
class TvArtTwoTelevisionsTest : public TvArtPageTest {
protected:
    // B listens on a second loopback address but on A's port, since the program uses a single Art
    // port.
    fake_tv::ArtServer b{[this] {
        auto o = worker::testing::art_server_options(worker::testing::test_loopback_address(1));
        o.port = tv.port();  // the program asks every television on one Art port
        return o;
    }()};
    // Attaches the D2d handlers to B, as d2d does for A in the base fixture.
    fake_tv::D2dArtHandlers b_d2d{b};

    TvArtTwoTelevisionsTest() {
        data::Ownership owned = data::default_ownership();
        // The record is keyed by A's certificate hash, so only A's MY_F0035 is owned. The two sets
        // hold different pictures (shades 40 and 200) under one id.
        owned.televisions[tv.certificate_sha256()]["MY_F0035"] =
            data::OwnedArtwork{.content_id = "MY_F0035", .source_path = "Ocean/sea.jpg"};
        if (!data::save_ownership(paths, owned)) ADD_FAILURE() << "the ownership file was not written";
        seed({artwork("MY_F0035", picture(40))});
        b.store().add(artwork("MY_F0035", picture(200)));
    }
};

TEST_F(TvArtTwoTelevisionsTest, ASelectionOnOneTelevisionNeverDeletesAPersonalPhotoOnTheNext) {
    open_tv_art(1);
    click("MY_F0035");
    // On A the record makes the selection owned.
    QTRY_VERIFY_WITH_TIMEOUT(facade().selectedArtworkOwned(), kWait);

    show_page(shell::Pages::Tv);
    QQuickItem* field = find("TV address");
    ASSERT_NE(field, nullptr);
    field->forceActiveFocus();
    // Select all, then type, so B's address replaces A's in the field; Return connects.
    QTest::keySequence(static_cast<QWindow*>(&window()), QKeySequence::SelectAll);
    for (char c : b.address()) QTest::keyClick(static_cast<QWindow*>(&window()), c);
    statuses.clear();
    QTest::keyClick(static_cast<QWindow*>(&window()), Qt::Key_Return);
    // A handshake at B shows the connection really moved to the second television.
    QTRY_VERIFY_WITH_TIMEOUT(!b.handshakes().empty() && facade().tvConnected() && !facade().busy(), kJob);
    open_tv_art(1);
    // The bookkeeping now names B's certificate, which is what the selection is checked against.
    EXPECT_EQ(shell().env().shared.bookkeeping->tv_art_identity, b.certificate_sha256());

    // B's list: nothing is selected; chosen afresh, it is B's personal photo.
    EXPECT_EQ(facade().selectedArtworkId(), "");
    EXPECT_FALSE(facade().selectedArtworkOwned());
    click("MY_F0035");
    QTRY_COMPARE_WITH_TIMEOUT(facade().selectedArtworkId(), QStringLiteral("MY_F0035"), kWait);
    EXPECT_FALSE(facade().selectedArtworkOwned());
    click("Delete the selected artwork from the TV");
    wait_for_dialog("Delete artwork from the TV?");
    EXPECT_TRUE(dialog().message().contains("This artwork is unowned. Automatic cleanup would never delete it."))
        << dialog().message().toStdString();
    EXPECT_FALSE(dialog().message().contains("Easelry recorded this as its upload"));
    // Confirmed as what it is, it goes; A's upload under the same id stays.
    answer("Delete artwork", kJob);
    QTRY_VERIFY_WITH_TIMEOUT(b.store().list().empty(), kJob);
    QTRY_VERIFY_WITH_TIMEOUT(!facade().busy(), kJob);
    // A's store still holds its one upload under the same id.
    EXPECT_EQ(tv.store().list().size(), 1u);
}

// Easelry uploaded sea.jpg as MY_F0001 earlier, recorded by a version whose records
// named no television: the first connection matches the record to this one by the date
// the set lists it with, within the two minutes before the record was written, and its
// thumbnail of the JPEG the program prepared. Its collection also holds a copy of it and
// one image the television lacks. Written before start-up, whose rescan finds them.
class TvArtSyncTest : public TvArtPageTest {
protected:
    // 320 x 180 at shade 40. The "sea copy.jpg" holds the same bytes, so it is an exact duplicate;
    // reef.jpg, at shade 200, differs.
    const std::string sea = picture(40, 320, 180);

    TvArtSyncTest() {
        collection("Ocean", {{"sea.jpg", sea}, {"reef.jpg", picture(200, 320, 180)}, {"sea copy.jpg", sea}});
        auto hash = library::hash_file(paths.collections_dir / "Ocean" / "sea.jpg");
        data::Ownership owned = data::default_ownership();
        // A legacy item names no television; the hash is that of the collection file, not of the
        // prepared upload.
        owned.legacy_items["MY_F0001"] = data::OwnedArtwork{.content_id = "MY_F0001",
                                                            .source_path = "Ocean/sea.jpg",
                                                            .content_hash = hash ? *hash : "",
                                                            .uploaded_at = "2026-01-01T00:00:20+01:00"};
        if (!hash || !data::save_ownership(paths, owned)) ADD_FAILURE() << "the ownership file was not written";
        // On the television before the program starts: its first connection decides.
        easelry::testing::TempDir prepared;
        // The prepared JPEG goes into a temporary folder. Its bytes are what the set holds, and
        // its set thumbnail is derived from them. Only if preparing fails, which is reported, does
        // the raw file stand in.
        auto upload = library::prepare_image(paths.collections_dir / "Ocean" / "sea.jpg", prepared.path());
        if (!upload) ADD_FAILURE() << upload.error().text;
        auto on_tv = artwork("MY_F0001", upload ? easelry::testing::read_file(*upload) : sea);
        on_tv.image_date = "2026:01:01 00:00:00";
        on_tv.thumbnail = fake_tv::set_thumbnail_of(on_tv.image_bytes).value_or("");
        seed({on_tv});
    }
};

TEST_F(TvArtSyncTest, SyncMissingUploadsOnlyTheImagesTheTvLacks) {
    open_tv_art(1);
    QTRY_VERIFY_WITH_TIMEOUT(find("Sync missing")->isEnabled(), kJob);

    click("Sync missing");
    wait_for_dialog("Sync collections to the TV?");
    // One missing image (reef), one duplicate skipped (the copy), one already on the TV (sea,
    // through the legacy record).
    EXPECT_TRUE(
        dialog().message().startsWith("Upload 1 unique missing image(s) from the collections in the rotation?"
                                      "\n\n1 exact duplicate file(s) will be skipped.\n1 unique image(s) are "
                                      "already on the TV."))
        << dialog().message().toStdString();
    statuses.clear();
    answer("Sync collections", kJob);
    // The refresh after the upload fills the list and leaves the upload's outcome on the page.
    QTRY_COMPARE_WITH_TIMEOUT(facade().tvArtworks()->count(), 2, kJob);
    QTRY_VERIFY_WITH_TIMEOUT(facade().thumbnailsLoaded() && !facade().busy(), kJob);
    // d2d counts uploads to A; exactly one went.
    ASSERT_EQ(d2d.uploads().size(), 1u);
    EXPECT_EQ(on_tv().size(), 2u);
    EXPECT_TRUE(facade().statusOf(shell::Pages::TvArt)->text().startsWith("Completed 1 of 1 item(s)."))
        << facade().statusOf(shell::Pages::TvArt)->text().toStdString();
    EXPECT_FALSE(statuses.contains("Loaded 2 artwork item(s) from the TV"));

    // With reef now on the set, a second sync has nothing to upload, and no further upload
    // happens.
    click("Sync missing");
    wait_for_dialog("Collections are already synchronized");
    EXPECT_EQ(d2d.uploads().size(), 1u);
}

class TvArtMirrorTest : public TvArtPageTest {
protected:
    // One image only, so mirroring uploads it and deletes what the collections lack.
    TvArtMirrorTest() { collection("Ocean", {{"sea.jpg", picture(128, 320, 180)}}); }
};

TEST_F(TvArtMirrorTest, MirrorFolderConfirmsElevenDeletionsAndLeavesTheCatalogue) {
    std::vector<fake_tv::FakeArtwork> seeds;
    for (int i = 1; i <= 11; ++i) {
        char id[16];
        // Formats MY_F0001 to MY_F0011, each with its own shade from 7 to 77.
        std::snprintf(id, sizeof id, "MY_F%04d", i);
        seeds.push_back(artwork(id, picture(static_cast<std::uint8_t>(i * 7))));
    }
    // Two items in category SAM-C0001, which the mirror leaves in place.
    seeds.push_back(artwork("SAM-S0100", {}, "SAM-C0001"));
    seeds.push_back(artwork("SAM-S0200", {}, "SAM-C0001"));
    seed(std::move(seeds));
    open_tv_art(13);

    click("Mirror folder");
    wait_for_dialog("Mirror collections to the TV?");
    EXPECT_EQ(dialog().eyebrow(), "CAUTION");
    EXPECT_EQ(dialog().confirmLabel(), "Mirror to TV");
    // None of the eleven has an ownership record. The message names eight ids and counts the other
    // three.
    EXPECT_TRUE(dialog().message().contains("Delete from TV: 11\n")) << dialog().message().toStdString();
    EXPECT_TRUE(dialog().message().contains(
        "TV items to delete: MY_F0001, MY_F0002, MY_F0003, MY_F0004, MY_F0005, "
        "MY_F0006, MY_F0007, MY_F0008, and 3 more\n11 of them are photos Easelry did not upload.\n\n"))
        << dialog().message().toStdString();
    answer("Mirror to TV", kJob);
    // Either the status still shows the outcome, or a later status replaced it after it was
    // collected.
    QTRY_VERIFY_WITH_TIMEOUT(facade().statusText().startsWith("Mirror complete: uploaded 1, kept 0, deleted 11") ||
                                 statuses.contains("Mirror complete: uploaded 1, kept 0, deleted 11"),
                             kJob);
    const auto left = on_tv();
    ASSERT_EQ(left.size(), 3u);
    EXPECT_EQ(left[0], "SAM-S0100");
    EXPECT_EQ(left[1], "SAM-S0200");
    // The two kept items come first, then the new upload, whose id starts with MY_F.
    EXPECT_EQ(left[2].rfind("MY_F", 0), 0u) << "the uploaded sea.jpg";
}

// Holds the television's answer to "get_thumbnail_list" until released, then refuses
// it as newer sets do, so the single-id requests fetch the thumbnails.
struct HeldThumbnails {
    std::mutex lock;
    std::condition_variable released_cv;
    bool released = false;

    // Blocks the fake's request handler for up to 30 seconds until released, then answers with an
    // error event carrying the request. After that refusal, the thumbnails come one id at a time.
    void hold(fake_tv::ArtServer& tv) {
        tv.set_request_handler("get_thumbnail_list", [this](const json& request) {
            std::unique_lock guard(lock);
            released_cv.wait_for(guard, std::chrono::seconds(30), [this] { return released; });
            return std::vector<json>{json{{"event", "error"}, {"request_data", request.dump()}, {"error_code", "-1"}}};
        });
    }
    void release() {
        std::lock_guard guard(lock);
        released = true;
        released_cv.notify_all();
    }
    // Releasing on destruction keeps a failing test from leaving the handler blocked for the full
    // 30 seconds.
    ~HeldThumbnails() { release(); }
};

// The two copies of one picture that the maintenance test finds are the program's
// uploads to this television, recorded before it starts: only such are deleted.
class TvArtMaintenanceTest : public TvArtPageTest {
protected:
    TvArtMaintenanceTest() {
        data::Ownership owned = data::default_ownership();
        // Records MY_F0001 and MY_F0002 for this television; MY_F0003 and SAM-S0100 have no
        // record.
        for (const char* id : {"MY_F0001", "MY_F0002"}) owned.televisions[tv.certificate_sha256()][id].content_id = id;
        if (!data::save_ownership(paths, owned)) ADD_FAILURE() << "the ownership file was not written";
    }
};

TEST_F(TvArtMaintenanceTest, DeletesDuplicatesOnceThumbnailsAreInAndRemovesMattes) {
    HeldThumbnails held;
    held.hold(tv);
    const std::string same = picture(90);
    // One picture is shared by MY_F0001, MY_F0002 and SAM-S0100. Only the recorded MY_F pair forms
    // the duplicate group, and one of its two is deleted.
    seed({artwork("MY_F0001", same), artwork("MY_F0002", same), artwork("MY_F0003", picture(10)),
          artwork("SAM-S0100", same, "SAM-C0001")});
    // Steps through by hand instead of open_tv_art, since the held thumbnails never finish loading
    // until released.
    QTRY_VERIFY_WITH_TIMEOUT(facade().tvConnected() && !facade().busy(), kJob);
    click("TV Art");
    QTRY_COMPARE_WITH_TIMEOUT(facade().shownPage(), shell::Pages::TvArt, kWait);
    QTRY_VERIFY_WITH_TIMEOUT(statuses.contains("Loaded 4 artwork item(s) from the TV"), kJob);
    open_maintenance_entry("Delete duplicates");
    // Asked before the thumbnails are in, the duplicate check only says it is waiting. Releasing
    // afterwards lets the thumbnails complete.
    wait_for_dialog("TV thumbnails are still loading");
    EXPECT_EQ(facade().statusText(), "Duplicate check is waiting for TV thumbnails");
    answer("Close", kJob);
    held.release();
    QTRY_VERIFY_WITH_TIMEOUT(facade().thumbnailsLoaded() && !facade().busy(), kJob);

    open_maintenance_entry("Delete duplicates");
    wait_for_dialog("Delete duplicate TV artwork?");
    EXPECT_TRUE(dialog().message().startsWith("Delete 1 duplicate My Photos item(s) from 1 duplicate group(s)?"));
    statuses.clear();
    answer("Delete duplicates", kJob);
    QTRY_VERIFY_WITH_TIMEOUT(statuses.contains("Deleted 1 of 1 duplicate My Photos item(s)"), kJob);
    QTRY_COMPARE_WITH_TIMEOUT(on_tv(), (std::vector<std::string>{"MY_F0002", "MY_F0003", "SAM-S0100"}), kJob);
    QTRY_VERIFY_WITH_TIMEOUT(facade().thumbnailsLoaded() && !facade().busy(), kJob);

    open_maintenance_entry("Set every artwork to no matte");
    // The seeded artwork carries no matte, so nothing is found to remove.
    wait_for_dialog("No mattes to remove");
    EXPECT_EQ(dialog().message(), "Every artwork reported by the TV is already set to no matte.");
    answer("Close", kJob);

    tv.store().set_matte("MY_F0003", "shadowbox_polar");
    QTRY_VERIFY_WITH_TIMEOUT(!dialog().open(), kWait);
    // The page knows of the new matte only after a refresh; then the dialog offers to remove it.
    refresh("Loaded 3 artwork item(s) from the TV");
    open_maintenance_entry("Set every artwork to no matte");
    wait_for_dialog("Set all artwork to no matte?");
    answer("Remove mattes", kJob);
    QTRY_COMPARE_WITH_TIMEOUT(tv.store().find("MY_F0003")->matte_id, std::string("none"), kJob);
}

TEST_F(TvArtPageTest, TheGridFollowsTheWidthAndTheCountTheList) {
    std::vector<fake_tv::FakeArtwork> seeds;
    for (int i = 1; i <= 7; ++i) seeds.push_back(artwork("MY_F000" + std::to_string(i)));
    seed(std::move(seeds));
    show_page(shell::Pages::TvArt);
    QTRY_VERIFY_WITH_TIMEOUT(find("0 ITEMS") != nullptr, kWait);
    open_tv_art(7);
    QTRY_VERIFY_WITH_TIMEOUT(find("7 ITEMS") != nullptr, kWait);

    // The page's content width is the window's less the 238 px rail and 2 x 32 px.
    const std::vector<std::pair<int, int>> windows = {{1061, 2}, {1062, 3}, {1451, 3}, {1452, 4}, {1180, 3}};
    for (const auto& [width, columns] : windows) {
        window().resize(width, 760);
        // A copy: clang before 16 cannot capture a structured binding in a lambda.
        const int expected = columns;
        QTRY_COMPARE_WITH_TIMEOUT(facade().artGridColumns(), expected, kWait);
    }
    for (const auto& [width, columns] : std::vector<std::pair<double, int>>{{759.9, 2}, {1149.9, 3}}) {
        // Reported straight to the facade, just under each threshold, to show that the comparison
        // is not rounded up.
        facade().artGridWidthChanged(width);
        EXPECT_EQ(facade().artGridColumns(), columns) << width;
    }
    // 878 falls between 760 and 1150, so there are three columns, and seven tiles fill rows of 3,
    // 3 and 1.
    facade().artGridWidthChanged(878);
    std::vector<int> shape;
    for (int i = 0; i < facade().artGridRows()->count(); ++i)
        shape.push_back(facade().artGridRows()->row_at(i)->count());
    EXPECT_EQ(shape, (std::vector<int>{3, 3, 1}));
    // In the window: three tiles side by side, the fourth below the first.
    QTRY_VERIFY_WITH_TIMEOUT(find("MY_F0004") != nullptr, kWait);
    QTRY_VERIFY_WITH_TIMEOUT(centre("MY_F0003").x() > centre("MY_F0002").x() &&
                                 centre("MY_F0002").x() > centre("MY_F0001").x(),
                             kWait);
    const QPoint first = centre("MY_F0001");
    EXPECT_EQ(centre("MY_F0003").y(), first.y());
    EXPECT_GT(centre("MY_F0004").y(), first.y());
    EXPECT_EQ(centre("MY_F0004").x(), first.x());

    for (int i = 2; i <= 7; ++i) tv.store().remove("MY_F000" + std::to_string(i));
    refresh("Loaded 1 artwork item(s) from the TV");
    // The header reads ITEM for a single item, and ITEMS for none or several.
    QTRY_VERIFY_WITH_TIMEOUT(find("1 ITEM") != nullptr, kWait);
    tv.store().remove("MY_F0001");
    refresh("Loaded 0 artwork item(s) from the TV");
    QTRY_VERIFY_WITH_TIMEOUT(find("0 ITEMS") != nullptr, kWait);
}

}  // namespace
}  // namespace easelry::testing
