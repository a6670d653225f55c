#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QtQuickTest/quicktest.h>
#include <QDropEvent>
#include <QGuiApplication>
#include <QImage>
#include <QMetaEnum>
#include <QMimeData>
#include <QQuickStyle>
#include <QSGRendererInterface>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include "app/shown_page.h"
#include "app/window_fixture.h"
#include "data/settings.h"
#include "main/window/dialog_state.h"
#include "main/window/hint_state.h"
#include "main/window/theme.h"
#include "main/window_hooks.h"

namespace easelry::testing {
namespace {

class WindowAppTest : public WindowTest {};

// Every page, the rail entry that opens it (the interface page has none) and the QML
// type it shows.
struct PageCase {
    shell::Pages::Page page;
    const char* entry;
    const char* type;
};
constexpr PageCase kPages[] = {
    {shell::Pages::Tv, "TV", "TvPage"},
    {shell::Pages::Collections, "Collections", "CollectionsPage"},
    {shell::Pages::TvArt, "TV Art", "TvArtPage"},
    {shell::Pages::Automation, "Automation", "AutomationPage"},
    {shell::Pages::Activity, "Activity", "ActivityPage"},
    {shell::Pages::Settings, "Settings", "SettingsPage"},
    {shell::Pages::About, "About", "AboutPage"},
    {shell::Pages::Interface, nullptr, "InterfaceSpecPage"},
};

TEST_F(WindowAppTest, RailSwitchesPagesAfterTheFade) {
    int refreshes = 0;
    QObject::connect(&facade(), &shell::WindowFacade::refreshTvArtOnShow, [&] { ++refreshes; });
    click("TV Art");
    EXPECT_EQ(facade().currentPage(), shell::Pages::TvArt);
    EXPECT_EQ(refreshes, 1);
    QTRY_COMPARE_WITH_TIMEOUT(facade().shownPage(), shell::Pages::TvArt, kWait);
    QTRY_VERIFY_WITH_TIMEOUT(!facade().pageTransition(), kWait);
    click("TV Art");
    EXPECT_EQ(refreshes, 2);
    EXPECT_FALSE(facade().pageTransition());
}

// With no television saved, showing TV Art from the rail refreshes nothing and says
// nothing: the user asked for nothing. Only the Refresh button asks for the address.
TEST_F(WindowAppTest, TvArtFromTheRailWithoutAnAddressSaysNothing) {
    QTRY_COMPARE_WITH_TIMEOUT(facade().statusText(), QStringLiteral("Collections are up to date"), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(!facade().busy(), kWait);
    for (int visit = 0; visit < 2; ++visit) {
        click("Collections");
        QTRY_COMPARE_WITH_TIMEOUT(facade().shownPage(), shell::Pages::Collections, kWait);
        click("TV Art");
        QTRY_COMPARE_WITH_TIMEOUT(facade().shownPage(), shell::Pages::TvArt, kWait);
        QTRY_VERIFY_WITH_TIMEOUT(find("Connect to the TV, then select Refresh.") != nullptr, kWait);
        EXPECT_EQ(find("Input required"), nullptr) << visit;
        EXPECT_EQ(find("Enter the TV IPv4 address first"), nullptr) << visit;
        EXPECT_NE(facade().statusOf(shell::Pages::TvArt)->tone(), shell::StatusKind::Failed) << visit;
        EXPECT_EQ(facade().lastError(), "None") << visit;
        EXPECT_FALSE(facade().activityLog().contains("ERROR Input")) << visit;
        EXPECT_FALSE(facade().busy()) << visit;
    }
    click("Refresh");
    QTRY_VERIFY_WITH_TIMEOUT(find("Enter the TV IPv4 address first") != nullptr, kWait);
    EXPECT_NE(find("Input required"), nullptr);
}

TEST_F(WindowAppTest, StartsWithTheTvPageAndNoBox) {
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(facade().appVersion(), "0.15.1");
    // Without a saved television start-up asks for one, then the library rescan it queued
    // takes the status line; which of the two is showing now depends on the worker.
    QTRY_COMPARE_WITH_TIMEOUT(facade().statusText(), QStringLiteral("Collections are up to date"), kWait);
    EXPECT_FALSE(facade().tvConnected());
    EXPECT_EQ(facade().shownPage(), shell::Pages::Tv);
    EXPECT_NE(find("TV"), nullptr);
}

TEST_F(WindowAppTest, DialogAnswersOnceWithTheDialogClosed) {
    shell::DialogState& dialog = *facade().dialog();
    QStringList answers;
    // The shell's own answer closes the dialog (it has nothing to run here); each
    // answer is noted beside it.
    QObject::connect(&dialog, &shell::DialogState::confirm, [&] { answers << "confirm"; });
    QObject::connect(&dialog, &shell::DialogState::cancel, [&] { answers << "cancel"; });
    dialog.setTitle("Mirror the collections?");
    dialog.setConfirmLabel("Mirror");
    dialog.setOpen(true);
    QTRY_VERIFY_WITH_TIMEOUT(find("Mirror") != nullptr, kWait);
    click("Mirror");
    EXPECT_EQ(answers, QStringList{"confirm"});
    QTRY_VERIFY_WITH_TIMEOUT(find("Mirror") == nullptr, kWait);

    dialog.setOpen(true);
    QTRY_VERIFY_WITH_TIMEOUT(find("Cancel") != nullptr, kWait);
    click("Cancel");
    EXPECT_EQ(answers, (QStringList{"confirm", "cancel"}));
}

TEST_F(WindowAppTest, TheScrimTakesTheHoverFromTheRail) {
    facade().dialog()->setOpen(true);
    QTRY_VERIFY_WITH_TIMEOUT(find("Confirm") != nullptr, kWait);
    QQuickItem* entry = find("Settings");
    ASSERT_NE(entry, nullptr);
    hover("Settings");
    QTest::qWait(50);
    EXPECT_FALSE(entry->property("hovered").toBool());
    facade().dialog()->setOpen(false);
    move_pointer({600, 700});
    hover("Settings");
    QTRY_VERIFY_WITH_TIMEOUT(entry->property("hovered").toBool(), kWait);
}

// The dialogs the shell opens give the focus back when they close: to the field that
// had it, or, once that has gone with its page, to the window, where Tab starts again,
// never to the dialog layer's own Loader, which shows nothing.
TEST_F(WindowAppTest, ADialogOfTheShellGivesTheFocusBackWhenItCloses) {
    QTRY_COMPARE_WITH_TIMEOUT(facade().statusText(), QStringLiteral("Collections are up to date"), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(!facade().busy(), kWait);
    QTest::keyClick(&window(), Qt::Key_Tab);
    ASSERT_EQ(window().activeFocusItem(), find("TV address"));

    // A file dropped with no collection to take it shows Collections and a notice.
    TempDir outside;
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::darkRed);
    ASSERT_TRUE(picture.save(QString::fromStdString((outside / "dropped.png").string())));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString((outside / "dropped.png").string()))});
    const QPoint at(600, 400);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window(), &enter);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window(), &drop);
    QTRY_COMPARE_WITH_TIMEOUT(dialog().title(), QStringLiteral("Choose a collection first"), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(facade().shownPage(), shell::Pages::Collections, kWait);
    QTRY_VERIFY_WITH_TIMEOUT(find("TV address") == nullptr, kWait);
    QTest::keyClick(&window(), Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog().open(), kWait);
    EXPECT_EQ(window().activeFocusItem(), window().contentItem());

    QTest::keyClick(&window(), Qt::Key_Tab);
    QQuickItem* search = find("Search filenames");
    ASSERT_NE(search, nullptr);
    ASSERT_EQ(window().activeFocusItem(), search);
    for (const int key : {Qt::Key_Escape, Qt::Key_Return}) {
        click("Create a collection");
        QTRY_COMPARE_WITH_TIMEOUT(dialog().title(), QStringLiteral("New collection"), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(find("Landscapes") != nullptr, kWait);
        if (key == Qt::Key_Return)
            for (const char c : std::string("Beach")) QTest::keyClick(&window(), c);
        QTest::keyClick(&window(), static_cast<Qt::Key>(key));
        QTRY_VERIFY_WITH_TIMEOUT(!dialog().open(), kWait);
        EXPECT_EQ(window().activeFocusItem(), search) << key;
    }
    QTRY_VERIFY_WITH_TIMEOUT(find("Beach") != nullptr, kWait);
    EXPECT_EQ(window().activeFocusItem(), search);
}

QQuickItem* find_object(QQuickItem* item, const char* object_name) {
    if (!item->isVisible()) return nullptr;
    if (item->objectName() == QLatin1String(object_name)) return item;
    for (QQuickItem* child : item->childItems())
        if (QQuickItem* found = find_object(child, object_name)) return found;
    return nullptr;
}

// Where the header's parts lie, in the header's coordinates.
struct HeaderPlace {
    qreal number_bottom;
    qreal title_bottom;
    qreal description_top;
};

// Each page value shows its own page, through its rail entry where it has one; the
// cases name every value there is.
TEST_F(WindowAppTest, EachPageValueShowsItsOwnPage) {
    const QMetaEnum pages = QMetaEnum::fromType<shell::Pages::Page>();
    for (int i = 0; i < pages.keyCount(); ++i)
        EXPECT_TRUE(std::any_of(std::begin(kPages), std::end(kPages), [&](const PageCase& c) {
            return c.page == pages.value(i);
        })) << pages.key(i);
    for (const PageCase& c : kPages) {
        if (c.entry) click(c.entry);
        else facade().setCurrentPage(c.page);
        QTRY_COMPARE_WITH_TIMEOUT(facade().shownPage(), c.page, kWait);
        QTRY_VERIFY_WITH_TIMEOUT(!facade().pageTransition(), kWait);
        auto* page = window().property("page").value<QQuickItem*>();
        ASSERT_NE(page, nullptr) << c.type;
        const QString type = QString::fromLatin1(page->metaObject()->className());
        EXPECT_TRUE(type.startsWith(QLatin1String(c.type) + QLatin1Char('_')))
            << c.type << " shows " << type.toStdString();
    }
}

// Every page twice: the number sits on the title's line and the description does not
// move between visits, whenever the loader gave the page its width.
TEST_F(WindowAppTest, PageHeadersKeepTheirPlaceOnEveryVisit) {
    std::vector<std::optional<HeaderPlace>> first(std::size(kPages));
    for (int round = 0; round < 2; ++round) {
        for (std::size_t page = 0; page < std::size(kPages); ++page) {
            const PageCase& c = kPages[page];
            if (c.entry) click(c.entry);
            else facade().setCurrentPage(c.page);
            QTRY_COMPARE_WITH_TIMEOUT(facade().shownPage(), c.page, kWait);
            QTRY_VERIFY_WITH_TIMEOUT(!facade().pageTransition(), kWait);
            ASSERT_TRUE(QQuickTest::qWaitForPolish(&window(), kWait));
            QQuickItem* number = nullptr;
            QQuickItem* title = nullptr;
            QQuickItem* description = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((number = find_object(window().contentItem(), "pageHeaderNumber")) &&
                                         (title = find_object(window().contentItem(), "pageHeaderTitle")) &&
                                         (description = find_object(window().contentItem(), "pageHeaderDescription")),
                                     kWait);
            // Measured in the header, which the page's fade moves as a whole.
            QQuickItem* header = description->parentItem();
            const HeaderPlace place{number->mapToItem(header, {0, number->height()}).y(),
                                    title->mapToItem(header, {0, title->height()}).y(),
                                    description->mapToItem(header, {0, 0}).y()};
            const std::string where = "page " + std::to_string(page) + " visit " + std::to_string(round + 1);
            EXPECT_NEAR(place.number_bottom, place.title_bottom, 0.5) << where;
            EXPECT_NEAR(place.description_top, place.title_bottom + 8, 0.5) << where;
            if (!first[page]) first[page] = place;
            else EXPECT_NEAR(place.description_top, first[page]->description_top, 0.5) << where;
        }
    }
}

TEST_F(WindowAppTest, CloseHidesOnlyIntoAVisibleTray) {
    FakeTray tray;
    int saves = 0;
    int quits = 0;
    bool stay = true;
    shell::CloseHooks hooks;
    hooks.save_placement = [&] { ++saves; };
    hooks.stay_in_tray = [&] { return stay; };
    hooks.quit = [&] { ++quits; };
    hooks.tray = &tray;
    shell::install_close_handler(window(), hooks);

    window().close();
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(quits, 1) << "no visible tray icon: quit";
    EXPECT_TRUE(window().isVisible());

    tray.set_visible(true);
    window().close();
    EXPECT_EQ(saves, 2);
    EXPECT_EQ(quits, 1);
    EXPECT_FALSE(window().isVisible()) << "hidden into the tray";
}

// At the smallest window every page that scrolls as a whole shows its bar before any
// scroll for as long as its content does not fit (Settings, About and the interface
// page never fit there, the interface page not in width either), and none where it
// fits; a bar takes room of its own beside the content.
TEST_F(WindowAppTest, ThePagesShowTheirScrollBarsWhileTheContentDoesNotFit) {
    window().resize(1000, 620);
    QTRY_COMPARE_WITH_TIMEOUT(window().size(), QSize(1000, 620), kWait);
    const struct {
        shell::Pages::Page page;
        bool tall;  // known not to fit in height
        bool wide;  // known not to fit in width
    } cases[] = {{shell::Pages::Tv, false, false},
                 {shell::Pages::Automation, false, false},
                 {shell::Pages::Settings, true, false},
                 {shell::Pages::About, true, false},
                 {shell::Pages::Interface, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(QMetaEnum::fromType<shell::Pages::Page>().valueToKey(c.page));
        show_page(c.page);
        QQuickItem* page = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((page = window().property("page").value<QQuickItem*>()) != nullptr, kWait);
        ASSERT_TRUE(QQuickTest::qWaitForPolish(&window(), kWait));
        QQuickItem* view = shown_page_view(window());
        ASSERT_NE(view, nullptr);
        std::vector<QQuickItem*> bars;
        for (QQuickItem* item : page->findChildren<QQuickItem*>())
            if (item->inherits("QQuickScrollBar") && item->parentItem() == page) bars.push_back(item);
        for (const Qt::Orientation orientation : {Qt::Vertical, Qt::Horizontal}) {
            const bool vertical = orientation == Qt::Vertical;
            const auto bar = std::find_if(bars.begin(), bars.end(), [&](QQuickItem* b) {
                return b->property("orientation").toInt() == orientation;
            });
            const bool fits = vertical ? view->property("contentHeight").toReal() <= view->height()
                                       : view->property("contentWidth").toReal() <= view->width();
            if (vertical ? c.tall : c.wide) { EXPECT_FALSE(fits) << orientation << ": the content fits"; }
            if (fits) {
                if (bar != bars.end()) { EXPECT_FALSE((*bar)->isVisible()) << orientation << ": a bar where all fits"; }
                continue;
            }
            ASSERT_NE(bar, bars.end()) << orientation;
            EXPECT_TRUE((*bar)->isVisible()) << orientation;
            auto* handle = (*bar)->property("contentItem").value<QQuickItem*>();
            ASSERT_NE(handle, nullptr);
            QTRY_COMPARE_WITH_TIMEOUT(handle->opacity(), 1.0, kWait);
            // The bar has room of its own: the scroll view's view ends where it begins,
            // and content that does not scroll sideways stays out from under it.
            if (view != page) {
                const QRectF shown = view->mapRectToItem(page, QRectF(0, 0, view->width(), view->height()));
                if (vertical) EXPECT_LE(shown.right(), (*bar)->x() + 0.5);
                else EXPECT_LE(shown.bottom(), (*bar)->y() + 0.5);
            }
            if (vertical && !c.wide) {
                QQuickItem* content = view->property("contentItem").value<QQuickItem*>();
                ASSERT_NE(content, nullptr);
                for (QQuickItem* child : content->childItems())
                    EXPECT_LE(child->mapRectToItem(page, QRectF(0, 0, child->width(), child->height())).right(),
                              (*bar)->x() + 0.5);
            }
        }
    }
}

// Qt warns when the style is set after QML has loaded it; every window after the first
// in a process sets it up again.
TEST_F(WindowAppTest, TheControlsStyleIsSetOncePerProcess) {
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler earlier = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { warnings.append(text); });
    const auto look = shell::prepare_application_look();
    qInstallMessageHandler(earlier);
    EXPECT_TRUE(look) << look.error().text;
    EXPECT_TRUE(warnings.filter(QStringLiteral("QQuickStyle")).isEmpty()) << warnings.join('\n').toStdString();
    EXPECT_EQ(QQuickStyle::name(), QStringLiteral("Universal"));
}

// On a display that offers OpenGL (Xvfb's is a software rasterizer), the scene graph's own
// software renderer draws the window, as in every offscreen test: no OpenGL driver, and
// no shader compiler with it, is loaded into the program. The window_on_a_display test
// runs this on an X server; offscreen, where there is no OpenGL, it is skipped.
TEST_F(WindowAppTest, OnADisplayTheWindowLoadsNoOpenGlDriver) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X server";
    auto frames = std::make_shared<std::atomic<int>>(0);
    // Swapped on the render thread when there is one.
    const auto swapped = QObject::connect(
        &window(), &QQuickWindow::frameSwapped, &window(), [frames] { ++*frames; }, Qt::DirectConnection);
    window().update();
    QTRY_VERIFY_WITH_TIMEOUT(frames->load() > 0, kWait);
    QObject::disconnect(swapped);
    EXPECT_EQ(window().rendererInterface()->graphicsApi(), QSGRendererInterface::Software);
    std::ifstream maps("/proc/self/maps");
    std::vector<std::string> drivers;
    for (std::string line; std::getline(maps, line);)
        for (const char* name : {"_dri.so", "libgallium", "libLLVM", "libGLX_mesa", "libEGL_mesa"})
            if (line.find(name) != std::string::npos) drivers.push_back(line.substr(line.rfind(' ') + 1));
    EXPECT_TRUE(drivers.empty()) << drivers.front();
}

// With the dark look stored, the look is dark before the window exists: its first
// frame draws no light colour that then animates to the dark one.
class DarkStartTest : public WindowTest {
protected:
    void SetUp() override {
        shell::Theme::instance()->set_dark(false);
        data::Settings settings = data::default_settings();
        settings.theme = "dark";
        save_settings_before_start(settings);
        QObject::connect(shell::Theme::instance(), &shell::Theme::darkChanged, &watch_, [this] {
            bool window_exists = false;
            for (QWindow* w : QGuiApplication::allWindows()) window_exists |= qobject_cast<QQuickWindow*>(w) != nullptr;
            changes_.push_back({shell::Theme::instance()->dark(), window_exists});
        });
        WindowTest::SetUp();
    }
    struct Change {
        bool dark;
        bool window_exists;
    };
    QObject watch_;
    std::vector<Change> changes_;
};

TEST_F(DarkStartTest, TheLookIsDarkBeforeTheWindowIsLoaded) {
    EXPECT_TRUE(shell::Theme::instance()->dark());
    ASSERT_FALSE(changes_.empty());
    for (const Change& change : changes_) EXPECT_FALSE(change.window_exists) << "changed to dark " << change.dark;
    EXPECT_TRUE(changes_.back().dark);
}

}  // namespace
}  // namespace easelry::testing
