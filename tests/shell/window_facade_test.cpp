/*
 * Tests for the window facade as QML and C++ see it: the singleton objects an engine resolves,
 * request signals called from QML, property defaults and change notifications, the per-page
 * statuses, and how the list models report row changes. make_qml builds a small QML object that
 * imports the app module from the test's resources.
 */
#include <QAbstractItemModelTester>
#include <QMetaEnum>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QVariant>

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "main/window/window_facade.h"
#include "main/worker_commands.h"

namespace easelry::shell {
namespace {

// The imports are prepended to the body, and a failed creation is reported with the component's
// errors before null is returned, so callers assert on the result.
std::unique_ptr<QObject> make_qml(QQmlEngine& engine, const QByteArray& body) {
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Easelry\n" + body, QUrl("qrc:/test.qml"));
    std::unique_ptr<QObject> object(component.create());
    EXPECT_TRUE(object) << component.errorString().toStdString();
    return object;
}

// Both singleton names resolve to the facade constructed here and its dialog, and
// StatusKind.Working reads as 1. Calling useDiscoveredTv and cancel with nothing connected must
// not stop the object from being created.
TEST(WindowFacadeTest, QmlSeesTheShellsOwnFacadeAndDialog) {
    WindowFacade facade(nullptr);
    QQmlEngine engine;
    engine.addImportPath("qrc:/qt/qml");
    auto object = make_qml(engine,
                           "QtObject {\n"
                           "  property QtObject facade: WindowFacade\n"
                           "  property QtObject dialog: DialogState\n"
                           "  property int working: StatusKind.Working\n"
                           "  Component.onCompleted: { WindowFacade.useDiscoveredTv(3); DialogState.cancel() }\n"
                           "}\n");
    ASSERT_TRUE(object);
    EXPECT_EQ(object->property("facade").value<QObject*>(), &facade);
    EXPECT_EQ(object->property("dialog").value<QObject*>(), facade.dialog());
    EXPECT_EQ(object->property("working").toInt(), 1);

    // A second engine gets the same objects, and the engine never owns them.
    {
        // A second engine resolves the same facade, and reading the status after that engine is
        // destroyed shows the facade outlived it.
        QQmlEngine other;
        other.addImportPath("qrc:/qt/qml");
        auto again = make_qml(other, "QtObject { property QtObject facade: WindowFacade }\n");
        ASSERT_TRUE(again);
        EXPECT_EQ(again->property("facade").value<QObject*>(), &facade);
    }
    EXPECT_EQ(facade.statusText(), "Ready");
}

// The QML calls are facade signals, so only the connected ones reach a handler, in the order they
// were called.
TEST(WindowFacadeTest, CallbacksFromQmlReachTheConnectedHandler) {
    WindowFacade facade(nullptr);
    std::vector<std::string> calls;
    QObject::connect(&facade, &WindowFacade::useDiscoveredTv,
                     [&](int row) { calls.push_back("use " + std::to_string(row)); });
    QObject::connect(&facade, &WindowFacade::applyArtSetting, [&](const QString& key, const QString& value) {
        calls.push_back((key + "=" + value).toStdString());
    });
    QObject::connect(facade.dialog(), &DialogState::confirm, [&] { calls.push_back("confirm"); });
    QQmlEngine engine;
    engine.addImportPath("qrc:/qt/qml");
    auto object = make_qml(engine,
                           "QtObject { Component.onCompleted: {\n"
                           "  WindowFacade.findTv()\n"  // no handler: nothing happens
                           "  WindowFacade.useDiscoveredTv(3)\n"
                           "  WindowFacade.applyArtSetting('brightness_sensor', 'on')\n"
                           "  DialogState.confirm()\n"
                           "} }\n");
    ASSERT_TRUE(object);
    EXPECT_EQ(calls, (std::vector<std::string>{"use 3", "brightness_sensor=on", "confirm"}));
}

TEST(WindowFacadeTest, PropertiesStartAtTheWindowsDefaults) {
    WindowFacade facade(nullptr);
    // Each expected value's type chooses the comparison below: text, true/false, or numbers
    // compared as double, which covers both ints and the progress value.
    const std::vector<std::pair<const char*, QVariant>> defaults = {
        {"activityLog", ""},
        {"artApiVersion", "Unknown"},
        {"appVersion", ""},
        {"artApiStatus", "Not checked"},
        {"artModeState", "Unknown"},
        {"artModeOn", false},
        {"artSettingsResponse", "Not queried"},
        {"tvAuthentication", "Not connected"},
        {"brightnessSensor", false},
        {"brightness", "0"},
        {"busy", false},
        {"batchRunning", false},
        {"dataFolder", ""},
        {"tvConnected", false},
        {"collectionsFolder", ""},
        {"tvDeviceName", "Unknown"},
        {"tvAddress", ""},
        {"lastError", "None"},
        {"imageFilter", "All artwork"},
        {"imageSummary", "No library indexed"},
        {"tvModel", "Unknown"},
        {"motionSensitivity", "2"},
        {"sleepTimer", "Off"},
        {"targetCollection", -1},
        {"removeMatte", true},
        {"currentPage", 0},
        {"progress", 0.0},
        {"tvReachable", "Not checked"},
        {"tvArtRefreshPending", false},
        {"retentionCount", 10},
        {"rotationEnabled", false},
        {"rotationTime", "07:00"},
        {"searchText", ""},
        {"selectedCollection", -1},
        {"selectedImageCount", 0},
        {"selectedArtworkId", ""},
        {"selectedArtworkDetails", ""},
        {"selectedArtworkOwned", false},
        {"selectionOrder", "Random, no repeats"},
        {"shownPage", 0},
        {"startMinimized", false},
        {"startWithWindows", false},
        {"statusText", "Ready"},
        {"statusKind", 0},
        {"pageTransition", false},
        {"theme", "System"},
        {"totalImageCount", 0},
        {"artGridColumns", 2},
        {"tvArtLoaded", false},
        {"thumbnailsLoaded", false},
        {"updateUrl", ""},
        {"availableVersion", ""},
    };
    for (const auto& [name, expected] : defaults) {
        QVariant value = facade.property(name);
        ASSERT_TRUE(value.isValid()) << name;
        if (expected.typeId() == QMetaType::QString) EXPECT_EQ(value.toString(), expected.toString()) << name;
        else if (expected.typeId() == QMetaType::Bool) EXPECT_EQ(value.toBool(), expected.toBool()) << name;
        else EXPECT_EQ(value.toDouble(), expected.toDouble()) << name;
        // Every value property can be written and tells about the change.
        const QMetaObject* meta = facade.metaObject();
        QMetaProperty property = meta->property(meta->indexOfProperty(name));
        EXPECT_TRUE(property.isWritable()) << name;
        EXPECT_TRUE(property.hasNotifySignal()) << name;
    }
    // Each model property must be a live, empty model from the start.
    for (const char* model : {"moveTargets", "collections", "discoveredTvs", "images", "artGridRows", "tvArtworks"}) {
        auto* object = facade.property(model).value<QAbstractItemModel*>();
        ASSERT_NE(object, nullptr) << model;
        EXPECT_EQ(object->rowCount(), 0) << model;
    }
}

// Every page has a status of its own and goes with a command as its origin and back;
// a number outside the pages names none.
TEST(WindowFacadeTest, EveryPageHasAStatusAndAnOrigin) {
    // The page enum's key count must equal kPageCount. Each page must have a status no other page
    // shares, and must map to a command origin that maps back to the same page.
    WindowFacade facade(nullptr);
    const QMetaEnum pages = QMetaEnum::fromType<Pages::Page>();
    EXPECT_EQ(pages.keyCount(), Pages::kPageCount);
    std::set<PageStatus*> statuses;
    for (int i = 0; i < pages.keyCount(); ++i) {
        const auto page = static_cast<Pages::Page>(pages.value(i));
        PageStatus* status = facade.statusOf(page);
        ASSERT_NE(status, nullptr) << pages.key(i);
        statuses.insert(status);
        EXPECT_EQ(origin_page(command_origin(page)), page) << pages.key(i);
    }
    EXPECT_EQ(statuses.size(), std::size_t(Pages::kPageCount));
    // Numbers just outside the page range, and kNoPage's origin, give no status and no page.
    for (const int outside : {-1, Pages::kPageCount}) {
        EXPECT_EQ(facade.statusOf(outside), nullptr) << outside;
        EXPECT_EQ(origin_page(outside), std::nullopt) << outside;
    }
    EXPECT_EQ(origin_page(command_origin(Pages::kNoPage)), std::nullopt);
}

// Setting false when already false, and true twice, emits busyChanged only for the real change.
TEST(WindowFacadeTest, ASetterTellsOnlyAboutRealChanges) {
    WindowFacade facade(nullptr);
    QSignalSpy spy(&facade, &WindowFacade::busyChanged);
    facade.setBusy(false);
    facade.setBusy(true);
    facade.setBusy(true);
    EXPECT_EQ(spy.count(), 1);
}

// Rows are replaced with a reset when the row count changes, and with dataChanged signals for the
// differing rows when it stays the same.
TEST(WindowFacadeTest, ListModelsChangeRowsInPlaceOrReset) {
    WindowFacade facade(nullptr);
    TvArtworkListModel* artworks = facade.tvArtworks();
    QAbstractItemModelTester tester(artworks, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy resets(artworks, &QAbstractItemModel::modelReset);
    QSignalSpy changes(artworks, &QAbstractItemModel::dataChanged);

    TvArtworkItem a{.content_id = "MY_F1"};
    TvArtworkItem b{.content_id = "MY_F2", .index = 1};
    artworks->set_rows({a, b});
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(artworks->count(), 2);
    EXPECT_EQ(artworks->data(artworks->index(1), TvArtworkItem::ContentIdRole).toString(), "MY_F2");
    EXPECT_EQ(artworks->roleNames().value(TvArtworkItem::ArtworkIndexRole), "artworkIndex");

    // Same shape: only the changed row is told about.
    b.status = "";
    artworks->set_rows({a, b});
    EXPECT_EQ(resets.count(), 1);
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes.at(0).at(0).value<QModelIndex>().row(), 1);

    // Neighbouring changed rows are told as one run; rows apart, as runs apart.
    std::vector<TvArtworkItem> four;
    // Four rows replace two, which is a second reset.
    for (int i = 0; i < 4; ++i) four.push_back({.content_id = QStringLiteral("MY_F%1").arg(i), .index = i});
    artworks->set_rows(four);
    struct Case {
        std::vector<int> changed;
        std::vector<std::pair<int, int>> told;
    };
    // Each case gives the rows to change and the first/last pairs expected: adjacent rows form one
    // run, rows 0 and 3 form two runs.
    for (const Case& c : std::vector<Case>{{{1, 2}, {{1, 2}}}, {{0, 3}, {{0, 0}, {3, 3}}}, {{0, 1, 2, 3}, {{0, 3}}}}) {
        // Appending to the status makes the chosen rows differ again in every round, even if they
        // changed before.
        for (int i : c.changed) four[static_cast<std::size_t>(i)].status += QLatin1Char('x');
        changes.clear();
        artworks->set_rows(four);
        std::vector<std::pair<int, int>> told;
        for (const auto& change : changes)
            told.emplace_back(change.at(0).value<QModelIndex>().row(), change.at(1).value<QModelIndex>().row());
        EXPECT_EQ(told, c.told) << c.changed.size() << " rows changed";
        EXPECT_EQ(artworks->rows(), four);
    }

    // Clearing resets too, so the count is 3: the first set, the four-row set, and the clear.
    artworks->clear();
    EXPECT_EQ(resets.count(), 3);
    EXPECT_EQ(artworks->count(), 0);
}

// Each grid row's tiles are held in a list model of their own, exposed through TilesRole.
TEST(WindowFacadeTest, GridRowsKeepTheirModelsWhileTheGridKeepsItsShape) {
    WindowFacade facade(nullptr);
    ArtGridRowsModel* grid = facade.artGridRows();
    QAbstractItemModelTester tester(grid, QAbstractItemModelTester::FailureReportingMode::Fatal);
    auto tile = [](const char* id, int index) { return TvArtworkItem{.content_id = id, .index = index}; };

    grid->set_rows({{tile("a", 0), tile("b", 1)}, {tile("c", 2)}});
    ASSERT_EQ(grid->rowCount(), 2);
    TvArtworkListModel* first = grid->row_at(0);
    EXPECT_EQ(grid->data(grid->index(0), ArtGridRowsModel::TilesRole).value<QObject*>(), first);
    EXPECT_EQ(grid->row_at(1)->count(), 1);

    // With a row added, row 0 keeps the same model object, while row 1's model now holds two
    // tiles.
    grid->set_rows({{tile("a", 0), tile("b", 1)}, {tile("c", 2), tile("d", 3)}, {tile("e", 4)}});
    EXPECT_EQ(grid->row_at(0), first);
    EXPECT_EQ(grid->rowCount(), 3);
    EXPECT_EQ(grid->row_at(1)->count(), 2);

    // After clearing, asking for row 0 gives null instead of a model.
    grid->set_rows({});
    EXPECT_EQ(grid->rowCount(), 0);
    EXPECT_EQ(grid->row_at(0), nullptr);
}

}  // namespace
}  // namespace easelry::shell
