#include <QtQuickTest/quicktest.h>
#include <QQuickItem>
#include <QTest>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/art_window_fixture.h"
#include "library/image_codec.h"
#include "main/window/page_status.h"

// Each page that starts jobs shows their failure, with its cause, in a place of its
// own, and no other page shows it (the TV page's Last error row and the Activity log
// apart, and the TV page when the failure closed the connection). Each row starts a
// job from its page against the fake television and makes it fail.
namespace easelry::testing {
namespace {

using shell::Pages::Page;

constexpr int kJob = 60'000;  // ms: a job against the fake television on a loaded machine

const std::vector<Page> kJobPages = {shell::Pages::Tv,         shell::Pages::Collections, shell::Pages::TvArt,
                                     shell::Pages::Automation, shell::Pages::Settings,    shell::Pages::About};

class PageTest;

struct FailureCase {
    const char* name;
    Page page;
    // Before the job: what makes it fail.
    std::function<void(PageTest&)> arrange;
    // Starts the job on the page, which is shown.
    std::function<void(PageTest&)> start;
    // The cause the page shows; empty: the last error the job left.
    QString cause;
    // A failure that closed the connection also says how to go on, and the TV page
    // tells the loss with its cause.
    bool tells_how_to_go_on = false;
};

// Whether `item` sits in the TV page's "Last error" row.
bool in_last_error_row(const QQuickItem* item) {
    for (; item; item = item->parentItem())
        if (item->property("label").toString() == QLatin1String("Last error")) return true;
    return false;
}

void visible_texts(const QQuickItem* item, QStringList& texts) {
    if (!item->isVisible() || item->opacity() <= 0.0) return;
    const QVariant text = item->property("text");
    if (text.isValid() && !in_last_error_row(item)) texts << text.toString();
    for (const QQuickItem* child : item->childItems()) visible_texts(child, texts);
}

// The program against the fake television, with what the rows of the tables below use.
class PageTest : public ArtWindowTest {
public:
    // For the rows of the table.
    using ArtWindowTest::tv;
    using ArtWindowTest::wait_until_connected;
    using WindowTest::desktop;
    using WindowTest::facade;
    using WindowTest::show_page;

    // What the window shows now, the Last error row apart.
    QStringList shown_texts() {
        QStringList texts;
        visible_texts(window().contentItem(), texts);
        return texts;
    }
    bool shows(const QString& part) {
        const QStringList texts = shown_texts();
        return std::any_of(texts.begin(), texts.end(), [&](const QString& t) { return t.contains(part); });
    }

    void take_collection_out_of_rotation() {
        wait_until_connected();
        facade().setCollectionRotation(0, false);
        QTRY_VERIFY_WITH_TIMEOUT(!facade().collections()->rows().at(0).in_rotation && !facade().busy(), kJob);
    }
    // The TV Art page from the rail, its list loaded.
    void open_tv_art() {
        wait_until_connected();
        click("TV Art");
        QTRY_COMPARE_WITH_TIMEOUT(facade().shownPage(), shell::Pages::TvArt, kWait);
        QTRY_VERIFY_WITH_TIMEOUT(facade().tvArtLoaded() && facade().thumbnailsLoaded() && !facade().busy(), kJob);
    }
    void click_when_enabled(const QString& name) {
        QTRY_VERIFY_WITH_TIMEOUT(find(name) != nullptr && find(name)->isEnabled(), kJob);
        click(name);
    }
};

class PageFailuresTest : public PageTest, public ::testing::WithParamInterface<FailureCase> {};

const FailureCase kCases[] = {
    {"SyncMissingWithNoCollectionInTheRotation", shell::Pages::TvArt,
     [](PageTest& t) { t.take_collection_out_of_rotation(); },
     [](PageTest& t) {
         t.open_tv_art();
         t.click_when_enabled("Sync missing");
     },
     "Add images to a collection that is included in the rotation first"},
    {"RefreshAfterTheTvWentAway",
     shell::Pages::TvArt,
     [](PageTest&) {},
     [](PageTest& t) {
         t.open_tv_art();
         t.tv.stop();
         t.click_when_enabled("Refresh");
     },
     {},
     true},
    {"ShowOnTvRefusedByTheTv",
     shell::Pages::TvArt,
     [](PageTest& t) {
         fake_tv::FakeArtwork held;
         held.content_id = "MY_F0001";
         held.category_id = "MY-C0002";
         held.image_bytes =
             *library::encode_pixels(library::fixtures::gradient(64, 40, 3, 9), library::ImageFormat::Jpeg, 90);
         t.tv.store().add(std::move(held));
     },
     [](PageTest& t) {
         t.open_tv_art();
         t.click_when_enabled("MY_F0001");
         t.tv.faults().add_request("art-error", "select_image");
         t.click_when_enabled("Show on TV");
     },
     {},
     true},
    {"RunNowWithNoCollectionInTheRotation", shell::Pages::Automation,
     [](PageTest& t) { t.take_collection_out_of_rotation(); },
     [](PageTest& t) {
         t.show_page(shell::Pages::Automation);
         t.click_when_enabled("Run now");
     },
     "No collection is included in the rotation"},
    {"OpenDataFolderWithNoFolderOpener", shell::Pages::Settings,
     [](PageTest& t) { t.desktop().open_result = Error("no program here opens folders"); },
     [](PageTest& t) {
         t.show_page(shell::Pages::Settings);
         t.click_when_enabled("Open data folder");
     },
     "no program here opens folders"},
    {"DownloadWithNoBrowser", shell::Pages::About,
     [](PageTest& t) {
         t.desktop().open_result = Error("no browser is set up");
         t.facade().setUpdateUrl(QStringLiteral("https://downloads.test/easelry"));
         t.facade().setAvailableVersion(QStringLiteral("0.16.0"));
     },
     [](PageTest& t) {
         t.show_page(shell::Pages::About);
         t.click_when_enabled("Download");
     },
     "no browser is set up"},
    {"UploadAfterTheTvWentAway",
     shell::Pages::Collections,
     [](PageTest&) {},
     [](PageTest& t) {
         t.wait_until_connected();
         t.show_page(shell::Pages::Collections);
         t.facade().setImageSelected(0);
         QTRY_COMPARE_WITH_TIMEOUT(t.facade().selectedImageCount(), 1, kWait);
         t.tv.stop();
         t.click_when_enabled("Upload");
     },
     {},
     true},
};

TEST_P(PageFailuresTest, TheFailureAndItsCauseShowOnThePageThatStartedTheJobOnly) {
    const FailureCase& row = GetParam();
    // The start-up connection answers first: its result is not the row's.
    wait_until_connected();
    row.arrange(*this);
    facade().setLastError(QStringLiteral("None"));
    row.start(*this);
    shell::PageStatus* status = facade().statusOf(row.page);
    QTRY_VERIFY_WITH_TIMEOUT(status->tone() == shell::StatusKind::Failed && !facade().busy(), kJob);
    const QString cause = row.cause.isEmpty() ? facade().lastError() : row.cause;
    ASSERT_FALSE(cause.isEmpty() || cause == QLatin1String("None"));
    EXPECT_EQ(status->tone(), shell::StatusKind::Failed);
    EXPECT_TRUE(status->text().contains(cause) || status->cause().contains(cause))
        << status->text().toStdString() << " / " << status->cause().toStdString();

    for (Page page : kJobPages) {
        show_page(page);
        QTest::qWait(50);
        if (page == row.page) {
            QTRY_VERIFY_WITH_TIMEOUT(shows(cause), kWait) << shown_texts().join(" | ").toStdString();
            if (row.tells_how_to_go_on) {
                EXPECT_TRUE(shows(QStringLiteral("select Connect on the TV page to go on")))
                    << shown_texts().join(" | ").toStdString();
            }
        } else if (row.tells_how_to_go_on && page == shell::Pages::Tv) {
            QTRY_VERIFY_WITH_TIMEOUT(shows(QStringLiteral("The connection to the TV was closed")) && shows(cause), kWait)
                << shown_texts().join(" | ").toStdString();
            EXPECT_FALSE(shows(QStringLiteral("select Connect on the TV page to go on")));
        } else {
            EXPECT_FALSE(shows(cause)) << "page " << page << ": " << shown_texts().join(" | ").toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Jobs, PageFailuresTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

// The TV page follows the connection whichever page's job changed it: a connection lost
// by an upload from Collections, one made by TV Art's refresh after a failed Connect.
struct ConnectionCase {
    const char* name;
    // Changes the connection from another page.
    std::function<void(PageTest&)> change;
    QString shown;  // the TV page's status then
    QString gone;   // what it said before and no longer says
    QString reachable;
    // The page whose job changed it keeps its own outcome.
    Page job_page;
    shell::StatusKind::Value job_tone;
};

class TvPageConnectionTest : public PageTest, public ::testing::WithParamInterface<ConnectionCase> {};

const ConnectionCase kConnectionCases[] = {
    {"LostByAnUploadFromCollections",
     [](PageTest& t) {
         t.show_page(shell::Pages::Collections);
         t.facade().setImageSelected(0);
         QTRY_COMPARE_WITH_TIMEOUT(t.facade().selectedImageCount(), 1, kWait);
         t.tv.stop();
         t.click_when_enabled("Upload");
         QTRY_VERIFY_WITH_TIMEOUT(t.facade().statusKind() == shell::StatusKind::Failed && !t.facade().busy(), kJob);
     },
     "The connection to the TV was closed", "Connected to the Art Mode API", "No", shell::Pages::Collections,
     shell::StatusKind::Failed},
    {"MadeByTvArtsRefreshAfterAFailedConnect",
     [](PageTest& t) {
         t.tv.faults().set("art-channel-timeout");
         t.click_when_enabled("Reconnect");
         QTRY_VERIFY_WITH_TIMEOUT(!t.facade().tvConnected() && !t.facade().busy(), kJob);
         QTRY_VERIFY_WITH_TIMEOUT(t.shows("Connection failed"), kWait);
         t.tv.faults().clear_all();
         t.show_page(shell::Pages::TvArt);
         t.click_when_enabled("Refresh");
         QTRY_VERIFY_WITH_TIMEOUT(t.facade().tvConnected() && t.facade().tvArtLoaded() && !t.facade().busy(), kJob);
     },
     "Connected to the Art Mode API", "Connection failed", "Yes, Art WebSocket connected", shell::Pages::TvArt,
     shell::StatusKind::Done},
};

TEST_P(TvPageConnectionTest, TheTvPageSaysWhatTheConnectionIs) {
    const ConnectionCase& row = GetParam();
    wait_until_connected();
    show_page(shell::Pages::Tv);
    QTRY_VERIFY_WITH_TIMEOUT(shows("Connected to the Art Mode API"), kWait);
    row.change(*this);
    show_page(shell::Pages::Tv);
    QTRY_VERIFY_WITH_TIMEOUT(shows(row.shown), kWait) << shown_texts().join(" | ").toStdString();
    EXPECT_FALSE(shows(row.gone)) << shown_texts().join(" | ").toStdString();
    EXPECT_EQ(facade().tvReachable(), row.reachable);
    EXPECT_EQ(facade().statusOf(row.job_page)->tone(), row.job_tone);
}

INSTANTIATE_TEST_SUITE_P(Connection, TvPageConnectionTest, ::testing::ValuesIn(kConnectionCases),
                         [](const ::testing::TestParamInfo<ConnectionCase>& info) { return info.param.name; });

// The Collections page's header row, column heads and "All collections" stay where they
// are while a scan runs and while a failure of the page stands.
class CollectionsStatusPlaceTest : public ArtWindowTest {
protected:
    std::vector<QPointF> boxes() {
        std::vector<QPointF> at;
        for (const char* name : {"Create a collection", "NAME", "All collections", "Search filenames"}) {
            QQuickItem* item = find(QString::fromLatin1(name));
            EXPECT_NE(item, nullptr) << name;
            at.push_back(item ? item->mapToScene(QPointF(0, 0)) : QPointF());
        }
        return at;
    }
};

TEST_F(CollectionsStatusPlaceTest, TheBoxesDoNotMoveWhileAScanOrAFailureStands) {
    wait_until_connected();
    show_page(shell::Pages::Collections);
    QTRY_VERIFY_WITH_TIMEOUT(find("All collections") != nullptr, kWait);
    (void)QQuickTest::qWaitForPolish(&window(), kWait);
    const std::vector<QPointF> before = boxes();

    facade().setScanStatus(QStringLiteral("Indexing collections: 1 of 3 image(s)"));
    QTRY_VERIFY_WITH_TIMEOUT(find("Indexing collections: 1 of 3 image(s)") != nullptr, kWait);
    (void)QQuickTest::qWaitForPolish(&window(), kWait);
    EXPECT_EQ(boxes(), before);
    facade().setScanStatus(QString());

    facade().setImageSelected(0);
    QTRY_COMPARE_WITH_TIMEOUT(facade().selectedImageCount(), 1, kWait);
    tv.stop();
    QTRY_VERIFY_WITH_TIMEOUT(find("Upload") != nullptr && find("Upload")->isEnabled(), kJob);
    click("Upload");
    QTRY_VERIFY_WITH_TIMEOUT(facade().statusKind() == shell::StatusKind::Failed && !facade().busy(), kJob);
    QTRY_VERIFY_WITH_TIMEOUT(find(facade().lastError()) != nullptr, kWait);
    (void)QQuickTest::qWaitForPolish(&window(), kWait);
    EXPECT_EQ(boxes(), before);
}

}  // namespace
}  // namespace easelry::testing
