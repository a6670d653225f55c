#include <QTest>

#include "app/art_window_fixture.h"
#include "data/state.h"
#include "main/window/theme.h"

namespace easelry::testing {
namespace {

class AutomationPageTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        show_page(shell::Pages::Automation);
        QTRY_VERIFY_WITH_TIMEOUT(find("Save automation") != nullptr, kWait);
        // The start-up rescan's answer first, so the save's answer is the last one.
        QTRY_COMPARE_WITH_TIMEOUT(facade().statusText(), QStringLiteral("Collections are up to date"), kWait);
    }
    data::Settings stored() {
        auto loaded = data::load_settings(data::DataPaths::under(data_folder().path()));
        EXPECT_TRUE(loaded) << loaded.error().text;
        return loaded ? *loaded : data::Settings{};
    }
    // The worker may answer before the click returns: only its answer is waited for.
    void save_and_wait() {
        facade().setStatusText(QString());
        click("Save automation");
        QTRY_COMPARE_WITH_TIMEOUT(facade().statusText(), QStringLiteral("Settings saved"), kWait);
    }
    void type_into(const QString& field, const QString& text) {
        click(field);
        QTest::keyClick(&window(), Qt::Key_A, Qt::ControlModifier);
        for (const QChar c : text) QTest::keyClick(&window(), c.toLatin1());
    }
};

TEST_F(AutomationPageTest, TheScheduleIsStoredBySaveAutomation) {
    click("Automatic artwork rotation");
    type_into("Time", "7:00");
    EXPECT_EQ(facade().rotationTime(), "7:00");
    type_into("Keep on TV", "10");
    EXPECT_EQ(facade().selectionOrder(), "Random, no repeats");
    save_and_wait();
    data::Settings s = stored();
    EXPECT_TRUE(s.rotation_enabled);
    EXPECT_EQ(s.rotation_time, "07:00");
    EXPECT_EQ(s.selection, "random_no_repeat");
    EXPECT_EQ(s.tv_retention, 10u);
    EXPECT_EQ(facade().rotationTime(), "07:00");

    // The order box: the second entry, by the keyboard as a user would.
    click("Selection");
    QTest::keyClick(&window(), Qt::Key_Down);
    QTest::keyClick(&window(), Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(facade().selectionOrder(), QStringLiteral("Sequential"), kWait);
    save_and_wait();
    EXPECT_EQ(stored().selection, "sequential");

    // What the fields cannot hold, set on the window: the save's rules decide.
    facade().setRetentionCount(0);
    facade().setSelectionOrder("sequential");
    save_and_wait();
    EXPECT_EQ(stored().tv_retention, 1u);
    EXPECT_EQ(stored().selection, "random_no_repeat");
    EXPECT_EQ(facade().retentionCount(), 1);
}

TEST_F(AutomationPageTest, ATimeThatIsNoTimeIsRefusedOnThePageAndNothingIsStored) {
    const char* refusal = "Enter the rotation time as HH:MM, from 00:00 to 23:59";
    type_into("Time", "25:99");
    click("Save automation");
    EXPECT_FALSE(facade().busy());
    EXPECT_EQ(facade().statusText(), "Input required");
    EXPECT_EQ(facade().lastError(), refusal);
    EXPECT_FALSE(std::filesystem::exists(data::DataPaths::under(data_folder().path()).settings_file));
    // Seen where the user saved: the message beside the field, which is marked.
    QTRY_VERIFY_WITH_TIMEOUT(find(refusal) != nullptr, kWait);
    QQuickItem* mark = find("Time")->findChild<QQuickItem*>("timeFieldMark");
    ASSERT_NE(mark, nullptr);
    EXPECT_TRUE(mark->isVisible());

    // The Settings page's save is not refused by it: the stored time stays, the new
    // theme is stored and shown.
    show_page(shell::Pages::Settings);
    QTRY_VERIFY_WITH_TIMEOUT(find("Save settings") != nullptr, kWait);
    click("Theme");
    QTest::keyClick(&window(), Qt::Key_Down);
    QTest::keyClick(&window(), Qt::Key_Down);
    QTest::keyClick(&window(), Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(facade().theme(), QStringLiteral("Dark"), kWait);
    facade().setStatusText(QString());
    click("Save settings");
    QTRY_COMPARE_WITH_TIMEOUT(facade().statusText(), QStringLiteral("Settings saved"), kWait);
    EXPECT_TRUE(shell::Theme::instance()->dark());
    EXPECT_EQ(stored().theme, "dark");
    EXPECT_EQ(stored().rotation_time, "07:00");

    // Back on the Automation page the unsaved time and its mark are still there, until
    // the field is mended and saved.
    show_page(shell::Pages::Automation);
    QTRY_VERIFY_WITH_TIMEOUT(find(refusal) != nullptr, kWait);
    EXPECT_EQ(find("Time")->property("text").toString(), "25:99");
    type_into("Time", "21:15");
    // The field's mark goes at once; the page's status tells of the refused save until the next one.
    EXPECT_FALSE(find("Time")->findChild<QQuickItem*>("timeFieldMark")->isVisible());
    save_and_wait();
    EXPECT_EQ(find(refusal), nullptr);
    EXPECT_EQ(stored().rotation_time, "21:15");
    EXPECT_EQ(stored().theme, "dark");
}

// What settings.json holds after a save is what "Keep on TV" shows once its text is
// committed by Enter, Tab or the save itself; a number outside 1-100 is refused on the
// page (the field marked, the reason beside it) and nothing is stored.
TEST_F(AutomationPageTest, KeepOnTvStoresWhatItShowsOrRefusesTheSave) {
    type_into("Keep on TV", "10");
    save_and_wait();
    ASSERT_EQ(stored().tv_retention, 10u);
    const struct {
        const char* typed;
        bool refused;
    } texts[] = {{"150", true}, {"0", true}, {"", false}, {"15", false}, {"100", false}};
    for (const auto& text : texts) {
        for (const char* commit : {"Enter", "Tab", "Save"}) {
            SCOPED_TRACE(std::string("'") + text.typed + "' and " + commit);
            const std::uint32_t before = stored().tv_retention;
            QQuickItem* field = find("Keep on TV");
            ASSERT_NE(field, nullptr);
            click("Keep on TV");
            QTest::keyClick(&window(), Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(&window(), Qt::Key_Delete);
            for (const char* c = text.typed; *c; ++c) QTest::keyClick(&window(), *c);
            if (std::string_view(commit) == "Enter") QTest::keyClick(&window(), Qt::Key_Return);
            else if (std::string_view(commit) == "Tab") QTest::keyClick(&window(), Qt::Key_Tab);
            QQuickItem* input = field->property("contentItem").value<QQuickItem*>();
            ASSERT_NE(input, nullptr);
            QQuickItem* mark = field->findChild<QQuickItem*>("retentionFieldMark");
            ASSERT_NE(mark, nullptr);
            if (text.refused) {
                facade().setStatusText(QString());
                click("Save automation");
                EXPECT_EQ(input->property("text").toString(), QString::fromLatin1(text.typed));
                EXPECT_TRUE(mark->isVisible());
                EXPECT_NE(find("Enter how many uploads to keep on the TV, from 1 to 100"), nullptr);
                EXPECT_TRUE(facade().statusText().isEmpty()) << "no save was sent";
                EXPECT_EQ(stored().tv_retention, before);
            } else {
                save_and_wait();
                const QString shown = input->property("text").toString();
                EXPECT_EQ(std::to_string(stored().tv_retention), shown.toStdString());
                EXPECT_FALSE(mark->isVisible());
                if (*text.typed) EXPECT_EQ(shown, QString::fromLatin1(text.typed));
                else EXPECT_EQ(stored().tv_retention, before) << "an empty field shows the count again";
            }
        }
    }
}

class AutomationRunNowTest : public ArtWindowTest {
protected:
    AutomationRunNowTest() : ArtWindowTest(2) {}
    void before_start(data::Settings& s) override { s.tv_retention = 1000; }
};

TEST_F(AutomationRunNowTest, RunNowRotatesOnTheTelevisionOnlyWhenItCan) {
    show_page(shell::Pages::Automation);
    QTRY_VERIFY_WITH_TIMEOUT(find("Run now") != nullptr, kWait);
    // A stored retention beyond the range is shown and kept as it is.
    EXPECT_EQ(facade().retentionCount(), 1000);
    QQuickItem* keep = find("Keep on TV");
    ASSERT_NE(keep, nullptr);
    EXPECT_EQ(keep->property("contentItem").value<QQuickItem*>()->property("text").toString(), "1000");
    wait_until_connected();
    QQuickItem* run_now = find("Run now");
    ASSERT_NE(run_now, nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(run_now->isEnabled(), kWait);

    click("Run now");
    // Busy at once, so the button is off before the job has even started.
    EXPECT_TRUE(facade().busy());
    EXPECT_FALSE(run_now->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!facade().busy(), 30'000);
    EXPECT_TRUE(run_now->isEnabled());
    EXPECT_EQ(facade().statusKind(), shell::StatusKind::Done) << facade().statusText().toStdString();
    ASSERT_EQ(d2d.uploads().size(), 1u);
    const std::string shown = d2d.uploads()[0].content_id;
    auto names = tv.request_names();
    EXPECT_NE(std::find(names.begin(), names.end(), "select_image"), names.end());
    EXPECT_TRUE(facade().activityLog().contains("Running automatic rotation") ||
                facade().activityLog().contains("Selected "))
        << facade().activityLog().toStdString();
    auto state = data::load_state(data::DataPaths::under(data_folder().path()));
    ASSERT_TRUE(state) << state.error().text;
    EXPECT_EQ(state->current_tv_content_id.value_or(""), shown);
    // Collections shows the rotation's outcome at once: the shown image's count, its
    // last display and its "On TV" mark.
    const std::string key = state->current_local_file.value_or("");
    auto shown_row = [&] {
        shell::ImageItem found;
        for (const auto& r : facade().images()->rows())
            if (key.ends_with("/" + r.file_name.toStdString())) found = r;
        return found;
    };
    QTRY_VERIFY_WITH_TIMEOUT(shown_row().on_tv, kWait);
    EXPECT_TRUE(shown_row().history.startsWith("Displayed 1 time(s), last ")) << shown_row().history.toStdString();
    const auto rows = facade().images()->rows();
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const shell::ImageItem& r) { return r.on_tv; }), 1);

    // Without the television the button is off again.
    facade().setTvConnected(false);
    EXPECT_FALSE(run_now->isEnabled());

    // Saving the untouched page keeps the stored retention.
    facade().setStatusText(QString());
    click("Save automation");
    QTRY_COMPARE_WITH_TIMEOUT(facade().statusText(), QStringLiteral("Settings saved"), kWait);
    auto settings = data::load_settings(data::DataPaths::under(data_folder().path()));
    ASSERT_TRUE(settings) << settings.error().text;
    EXPECT_EQ(settings->tv_retention, 1000u);
    EXPECT_EQ(facade().retentionCount(), 1000);
}

// Run now with the only collection switched out of the rotation fails on the Automation
// page; once the user switches it back in on Collections, that failure no longer holds
// and the page shows none.
TEST_F(AutomationRunNowTest, TheFailureThatNoCollectionIsInTheRotationGoesOnceOneIs) {
    wait_until_connected();
    const QString rotation_switch = QStringLiteral("Include Landscapes in the rotation");
    const QString cause = QStringLiteral("No collection is included in the rotation");
    const auto switch_to = [&](bool included) {
        show_page(shell::Pages::Collections);
        QTRY_VERIFY_WITH_TIMEOUT(find(rotation_switch) != nullptr, kWait);
        click(rotation_switch);
        QTRY_VERIFY_WITH_TIMEOUT(facade().collections()->rows().at(0).in_rotation == included && !facade().busy(),
                                 30'000);
    };
    switch_to(false);
    show_page(shell::Pages::Automation);
    QTRY_VERIFY_WITH_TIMEOUT(find("Run now") != nullptr && find("Run now")->isEnabled(), kWait);
    click("Run now");
    QTRY_VERIFY_WITH_TIMEOUT(find(cause) != nullptr && !facade().busy(), 30'000);
    EXPECT_NE(find("Automatic rotation failed"), nullptr);

    switch_to(true);
    show_page(shell::Pages::Automation);
    QTRY_VERIFY_WITH_TIMEOUT(find("Run now") != nullptr, kWait);
    EXPECT_EQ(find(cause), nullptr);
    EXPECT_EQ(find("Automatic rotation failed"), nullptr);
    EXPECT_EQ(facade().statusOf(shell::Pages::Automation)->tone(), shell::StatusKind::Idle);
}

}  // namespace
}  // namespace easelry::testing
