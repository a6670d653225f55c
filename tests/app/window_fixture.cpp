/*
 * Implements the WindowTest fixture. Each test starts the program in-process on its own temporary
 * data and app-data folders, and shuts it down afterwards. Controls are found by name through the
 * program window, and clicks and hovers act at their centres.
 */
#include "app/window_fixture.h"

#include <QQuickItem>
#include <QTest>

#include "data/data_paths.h"

namespace easelry::testing {

shell::ShellOptions WindowTest::options() { return program_.options(data_.path(), app_data_.path()); }

// Call this before WindowTest::SetUp starts the program, as DarkStartTest does.
void WindowTest::save_settings_before_start(const data::Settings& settings) {
    const data::DataPaths paths = data::DataPaths::under(data_.path());
    std::filesystem::create_directories(paths.data_dir);
    ASSERT_TRUE(data::save_settings(paths.settings_file, settings));
}

void WindowTest::SetUp() {
    const std::string failed = program_.start(options(), kWait);
    // A non-empty result from start is the failure reason, and it is printed with the assertion.
    ASSERT_TRUE(failed.empty()) << failed;
}

void WindowTest::TearDown() { program_.shut_down(); }

QPoint WindowTest::centre(const QString& name) const {
    const auto at = program_.centre(name);
    EXPECT_TRUE(at) << "no control named " << name.toStdString();
    // A missing control fails non-fatally and yields QPoint(0, 0), so the test runs on.
    return at.value_or(QPoint());
}

void WindowTest::click(const QString& name) {
    EXPECT_TRUE(program_.click(name, kWait)) << "no control named " << name.toStdString();
}

void WindowTest::hover(const QString& name) { QTest::mouseMove(&window(), centre(name)); }

void WindowTest::move_pointer(QPoint to) { QTest::mouseMove(&window(), to); }

void WindowTest::answer(const QString& label, int wait_ms) {
    QTRY_VERIFY_WITH_TIMEOUT(dialog().open() && find(label) != nullptr, wait_ms) << "no button " << label.toStdString();
    // The lambda is called in place so the macro retries a single expression. An opacity of
    // exactly 1.0 means the card has finished sliding in.
    QTRY_VERIFY_WITH_TIMEOUT(([&] {
                                 const auto* card = window().findChild<QQuickItem*>(QStringLiteral("dialogCard"));
                                 return card && card->opacity() == 1.0;
                             })(),
                             wait_ms);
    click(label);
}

}  // namespace easelry::testing
