#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

#include "app/art_window_fixture.h"

namespace easelry::testing {
namespace {

class ActivityPageTest : public ArtWindowTest {
protected:
    ActivityPageTest() : ArtWindowTest(3) {}

    // All three images to the television, the first held in "send_image" until the
    // cancel banner shows.
    void start_held_batch() {
        hold_uploads();
        facade().selectCollection(0);
        QTRY_COMPARE_WITH_TIMEOUT(facade().images()->count(), 3, kWait);
        facade().setAllImagesSelected(true);
        facade().uploadSelected(false);
        QTRY_VERIFY_WITH_TIMEOUT(upload_held(), 30'000);
        QTRY_VERIFY_WITH_TIMEOUT(find("Cancel after current item") != nullptr, kWait);
    }

    // The text the page's log view shows.
    QString shown_log() {
        QQuickItem* view = find("Activity log");
        return view ? view->property("text").toString() : QString();
    }
};

TEST_F(ActivityPageTest, ABatchShowsItsLinesAndStopsAfterTheCurrentItemWhenCancelled) {
    show_page(shell::Pages::Activity);
    QTRY_VERIFY_WITH_TIMEOUT(find("Copy all") != nullptr, kWait);
    wait_until_connected();
    EXPECT_EQ(find("Cancel after current item"), nullptr);

    start_held_batch();
    EXPECT_NE(find("Progress"), nullptr);
    // The status hint is named by what it shows.
    EXPECT_NE(find("Uploading 1 of 3"), nullptr);

    click("Cancel after current item");
    EXPECT_TRUE(shell().env().worker.cancel->load());
    release_uploads();
    // The batch's answer, which says it was canceled, then the library that it reloads.
    QTRY_VERIFY_WITH_TIMEOUT(facade().activityLog().contains("Batch canceled: 1 of 3."), 30'000);
    QTRY_VERIFY_WITH_TIMEOUT(!facade().batchRunning() && !facade().busy(), 30'000);
    EXPECT_EQ(d2d.uploads().size(), 1u);
    EXPECT_EQ(find("Cancel after current item"), nullptr);
    EXPECT_EQ(find("Progress"), nullptr);

    // The batch was started from Collections: its status place says it was canceled,
    // through the reload that followed, and not that the collections are up to date.
    QTRY_COMPARE_WITH_TIMEOUT(facade().statusText(), QStringLiteral("Collections are up to date"), 30'000);
    show_page(shell::Pages::Collections);
    QTRY_VERIFY_WITH_TIMEOUT(find("Canceled after 1 of 3 item(s).") != nullptr, kWait);
    EXPECT_EQ(find("Collections are up to date"), nullptr);
    show_page(shell::Pages::Activity);

    // The job's lines in order, as the log view shows them.
    const QString log = facade().activityLog();
    EXPECT_EQ(shown_log(), log);
    const auto connected = log.indexOf("Art API");
    const auto uploading = log.indexOf("Preparing and uploading ");
    const auto finished = log.indexOf("Batch canceled: 1 of 3.");
    EXPECT_NE(connected, -1) << log.toStdString();
    EXPECT_LT(connected, uploading) << log.toStdString();
    EXPECT_LT(uploading, finished) << log.toStdString();
    EXPECT_EQ(log.count("Preparing and uploading "), 1);

    // Copy all: the whole log, and never the pairing token.
    QGuiApplication::clipboard()->clear();
    click("Copy all");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), log);
    const QString token = QString::fromStdString(tv.granted_token());
    EXPECT_FALSE(token.isEmpty());
    EXPECT_FALSE(log.contains(token));
    EXPECT_FALSE(facade().statusText().contains(token));
}

TEST_F(ActivityPageTest, ALostTelevisionInTheMiddleOfABatchEndsItWithTheError) {
    show_page(shell::Pages::Activity);
    wait_until_connected();
    start_held_batch();
    tv.faults().add_request("art-drop", "send_image");
    release_uploads();
    QTRY_VERIFY_WITH_TIMEOUT(!facade().batchRunning() && !facade().busy(), 30'000);
    EXPECT_EQ(facade().statusText(), "Batch upload failed");
    EXPECT_EQ(find("Cancel after current item"), nullptr);
    EXPECT_TRUE(shown_log().contains("ERROR Batch upload: ")) << shown_log().toStdString();
}

}  // namespace
}  // namespace easelry::testing
