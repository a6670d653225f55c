#include <QImage>

#include <filesystem>
#include <string>

#include "app/art_window_fixture.h"
#include "app/window_fixture.h"
#include "data/data_paths.h"

namespace easelry::testing {
namespace {

namespace fs = std::filesystem;

// The whole program started on a data folder whose record files were damaged while it
// was away (a crash, a full disk, a hand edit): what they held is lost, the window
// says so, and the library on disk still shows.
class DamagedRecordsTest : public WindowTest {
protected:
    data::DataPaths paths = data::DataPaths::under(data_folder().path());

    void SetUp() override {
        for (const char* folder : {"Lakes", "Hills"}) {
            fs::create_directories(paths.collections_dir / folder);
            QImage image(320, 180, QImage::Format_RGB32);
            image.fill(Qt::darkCyan);
            ASSERT_TRUE(image.save(QString::fromStdString((paths.collections_dir / folder / "a.jpg").string())));
        }
        write_file(paths.collections_file, R"({"schema_version": 1, "items": [{"folder": "Lakes", "na)");
        write_file(paths.state_file, "\x01 not a record");
        write_file(paths.ownership_file, R"({"items": {"MY_F1": )");
        WindowTest::SetUp();
    }

    bool logged(const QString& text) { return facade().activityLog().contains(text); }
};

TEST_F(DamagedRecordsTest, TheLibraryStillShowsAndTheWindowSaysWhatWasLost) {
    QTRY_COMPARE_WITH_TIMEOUT(facade().collections()->count(), 2, kWait * 4);
    EXPECT_EQ(facade().collections()->rows().at(0).name, "Hills");
    EXPECT_EQ(facade().collections()->rows().at(1).name, "Lakes");
    QTRY_COMPARE_WITH_TIMEOUT(facade().collections()->rows().at(1).image_count, 1, kWait * 4);

    QTRY_VERIFY_WITH_TIMEOUT(logged("ERROR Reading collections.json: "), kWait);
    EXPECT_TRUE(logged("The collections are listed again from their folders"));
    EXPECT_TRUE(logged("ERROR Reading state.json: "));
    EXPECT_TRUE(logged("The display history and the \"On TV\" marks of the images start empty"));
    EXPECT_TRUE(logged("ERROR Reading ownership.json: "));
    EXPECT_TRUE(logged("The record of the artworks this program uploaded starts empty"));
    // The reload after them does not say all is well.
    EXPECT_NE(facade().statusText(), QStringLiteral("Collections are up to date"));
    EXPECT_TRUE(facade().statusText().endsWith(QStringLiteral(" failed"))) << facade().statusText().toStdString();

    // Told once, and the damaged manifest kept aside.
    const qsizetype told = facade().activityLog().count(QStringLiteral("ERROR Reading collections.json"));
    EXPECT_EQ(told, 1);
    int kept = 0;
    for (const auto& e : fs::directory_iterator(paths.data_dir))
        if (e.path().filename().string().starts_with("collections.json.corrupt-")) ++kept;
    EXPECT_EQ(kept, 1);
}

// With a saved television, the start-up connection and the first scan report after
// the damaged records: the Collections page keeps telling what was lost until the
// user's next job there, and the TV page tells the connection.
class DamagedRecordsWithSavedTvTest : public ArtWindowTest {
protected:
    void SetUp() override {
        const data::DataPaths paths = data::DataPaths::under(data_folder().path());
        write_file(paths.state_file, "\x01 not a record");
        write_file(paths.ownership_file, R"({"items": {"MY_F1": )");
        ArtWindowTest::SetUp();
    }
};

TEST_F(DamagedRecordsWithSavedTvTest, TheNoticeStaysOnTheCollectionsPageUntilTheUsersNextJobThere) {
    wait_until_connected();
    EXPECT_EQ(facade().statusOf(shell::Pages::Tv)->text(), "Connected to the Art Mode API");
    const shell::PageStatus& collections = *facade().statusOf(shell::Pages::Collections);
    EXPECT_EQ(collections.tone(), shell::StatusKind::Failed);
    EXPECT_EQ(collections.text(), "Reading state.json failed. Reading ownership.json failed");
    EXPECT_TRUE(collections.cause().contains("The record of the artworks this program uploaded starts empty"));
    show_page(shell::Pages::Collections);
    QTRY_VERIFY_WITH_TIMEOUT(find(collections.text()) != nullptr, kWait);

    click("Rescan");
    QTRY_COMPARE_WITH_TIMEOUT(collections.text(), QStringLiteral("Collections are up to date"), kWait * 4);
    EXPECT_EQ(find(QStringLiteral("Reading state.json failed. Reading ownership.json failed")), nullptr);
}

// A newer version's records with more of its own keys than this one keeps: what was
// left out is told in the window as a damaged record is, and the whole file is kept.
class NewerRecordsTest : public WindowTest {
protected:
    data::DataPaths paths = data::DataPaths::under(data_folder().path());
    std::string newer;

    void SetUp() override {
        std::string values = "0";
        for (int i = 1; i < 5000; ++i) values += ",0";
        newer = R"({"schema_version": 1, "cycle": 7, "newer_many": [)" + values + "]}";
        write_file(paths.state_file, newer);
        WindowTest::SetUp();
    }
};

TEST_F(NewerRecordsTest, KeysLeftOutAreToldAndTheWholeFileIsKept) {
    const QString told = QStringLiteral(
        "ERROR Reading state.json: Records this version does not know were left out of state.json (`newer_many`): "
        "together they hold more than 4096 values. The whole file is kept aside as a \"state.json.corrupt-\" copy "
        "before it is saved again");
    QTRY_VERIFY_WITH_TIMEOUT(facade().activityLog().contains(told), kWait * 4);
    // The reload saves the state, which keeps the newer file aside whole first.
    auto kept = [&] {
        for (const auto& e : fs::directory_iterator(paths.data_dir))
            if (e.path().filename().string().starts_with("state.json.corrupt-")) return read_file(e.path());
        return std::string();
    };
    QTRY_VERIFY_WITH_TIMEOUT(!kept().empty(), kWait * 4);
    EXPECT_TRUE(kept() == newer);
    EXPECT_EQ(facade().activityLog().count(QStringLiteral("Records this version does not know")), 1);
}

}  // namespace
}  // namespace easelry::testing
