#include <QQuickItem>
#include <QTest>

#include "app/art_window_fixture.h"
#include "main/window/page_status.h"

// What a page shows of work that another page started, and what each page keeps after
// it: TV Art shown from the rail during an upload from Collections waits for it, and
// the upload's outcome stays on Collections through the reload that follows it.
namespace easelry::testing {
namespace {

constexpr int kJob = 60'000;  // ms: a job against the fake television on a loaded machine

class WorkBetweenPagesTest : public ArtWindowTest {
protected:
    WorkBetweenPagesTest() : ArtWindowTest(1) {}

    void click_when_enabled(const QString& name) {
        QTRY_VERIFY_WITH_TIMEOUT(find(name) != nullptr && find(name)->isEnabled(), kJob);
        click(name);
    }
};

TEST_F(WorkBetweenPagesTest, TvArtShownDuringAnUploadWaitsForItAndEachOutcomeStays) {
    wait_until_connected();
    click("Collections");
    QTRY_COMPARE_WITH_TIMEOUT(facade().shownPage(), shell::Pages::Collections, kWait);
    facade().setImageSelected(0);
    QTRY_COMPARE_WITH_TIMEOUT(facade().selectedImageCount(), 1, kWait);
    hold_uploads();
    click_when_enabled("Upload");
    QTRY_VERIFY_WITH_TIMEOUT(upload_held(), kJob);
    QTRY_COMPARE_WITH_TIMEOUT(facade().statusText(), QStringLiteral("Uploading 1 of 1"), kJob);

    // Through the rail, as the user goes there.
    click("TV Art");
    QTRY_COMPARE_WITH_TIMEOUT(facade().shownPage(), shell::Pages::TvArt, kWait);
    const shell::PageStatus& tv_art = *facade().statusOf(shell::Pages::TvArt);
    QTRY_VERIFY_WITH_TIMEOUT(find("TV Art refresh queued until the current operation ends") != nullptr, kWait);
    EXPECT_FALSE(tv_art.busy());
    EXPECT_EQ(find("Refreshing TV artwork"), nullptr);
    // The upload's line and bar, its status line unchanged.
    EXPECT_NE(find("Uploading 1 of 1"), nullptr);
    EXPECT_NE(find("Working"), nullptr);
    EXPECT_EQ(facade().statusText(), "Uploading 1 of 1");
    // Connected: the notice does not ask to connect.
    EXPECT_NE(find("The artwork list shows here once it is loaded from the TV."), nullptr);
    EXPECT_EQ(find("Connect to the TV, then select Refresh."), nullptr);

    release_uploads();
    QTRY_VERIFY_WITH_TIMEOUT(find("1 ITEM") != nullptr, kJob);
    QTRY_VERIFY_WITH_TIMEOUT(facade().tvArtLoaded() && facade().thumbnailsLoaded() && !facade().busy(), kJob);
    QTRY_COMPARE_WITH_TIMEOUT(tv_art.tone(), shell::StatusKind::Done, kWait);
    EXPECT_TRUE(tv_art.text().startsWith("Loaded ")) << tv_art.text().toStdString();
    EXPECT_EQ(find("TV Art refresh queued until the current operation ends"), nullptr);

    // The upload's outcome stays on its page after the library reload that followed it.
    click("Collections");
    QTRY_COMPARE_WITH_TIMEOUT(facade().shownPage(), shell::Pages::Collections, kWait);
    QTRY_VERIFY_WITH_TIMEOUT(find("Completed 1 of 1 item(s).") != nullptr, kWait);
    EXPECT_EQ(facade().statusOf(shell::Pages::Collections)->tone(), shell::StatusKind::Done);
}

}  // namespace
}  // namespace easelry::testing
