#include "app/window_fixture.h"

#include <functional>

#include <QtQuickTest/quicktest.h>
#include <QTest>

#include "data/data_paths.h"
#include "data/log.h"
#include "main/panic.h"
#include "main/window/hint_state.h"
#include "main/window/theme.h"

namespace easelry::testing {

namespace {

// Accessible.name lives on the item's attached object, a child of the item.
QString accessible_name(const QQuickItem* item) {
    for (const QObject* child : item->children())
        if (qstrcmp(child->metaObject()->className(), "QQuickAccessibleAttached") == 0)
            return child->property("name").toString();
    return {};
}

QQuickItem* find_in(QQuickItem* item, const QString& name) {
    if (!item->isVisible()) return nullptr;
    if (accessible_name(item) == name) return item;
    const auto children = item->childItems();
    // Later children lie on top: search them first.
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if (QQuickItem* found = find_in(*it, name)) return found;
    return nullptr;
}

}  // namespace

shell::ShellOptions WindowTest::options() {
    shell::ShellOptions o;
    o.program_folder = data_.path();
    o.local_app_data = app_data_.path();
    o.error_box = [this](const QString& caption, const QString& text) { boxes_.emplace_back(caption, text); };
    o.services = shell::ShellServices{};
    return o;
}

void WindowTest::save_settings_before_start(const data::Settings& settings) {
    const data::DataPaths paths = data::DataPaths::under(data_.path());
    std::filesystem::create_directories(paths.data_dir);
    ASSERT_TRUE(data::save_settings(paths.settings_file, settings));
}

void WindowTest::SetUp() {
    log::reset_for_tests();
    shell::HintState::instance()->reset();
    shell_ = std::make_unique<shell::Shell>(options());
    auto started = shell_->start();
    ASSERT_TRUE(started) << started.error().text;
    ASSERT_EQ(*started, shell::Shell::Started::Running);
    window_ = shell_->quick_window();
    ASSERT_NE(window_, nullptr) << "the window did not load";
    window_->resize(1180, 760);
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_, kWait));
}

void WindowTest::TearDown() {
    if (shell_) shell_->shut_down();
    shell_.reset();
    shell::install_panic_box(nullptr);
    log::reset_for_tests();
    shell::HintState::instance()->reset();
}

QQuickItem* WindowTest::find(const QString& name) const { return find_in(window_->contentItem(), name); }

QPoint WindowTest::centre(const QString& name) const {
    QQuickItem* item = find(name);
    EXPECT_NE(item, nullptr) << "no control named " << name.toStdString();
    if (!item) return {};
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

void WindowTest::click(const QString& name) {
    // A control still being laid out, or on a card that slides in, moves under the pointer:
    // click it where it has come to rest.
    (void)QQuickTest::qWaitForPolish(window_, kWait);
    QPoint at = centre(name);
    for (int round = 0; round < 50; ++round) {
        QTest::qWait(20);
        const QPoint again = centre(name);
        if (again == at) break;
        at = again;
    }
    QTest::mouseMove(window_, at);
    QTest::mouseClick(window_, Qt::LeftButton, {}, at);
}

void WindowTest::hover(const QString& name) { QTest::mouseMove(window_, centre(name)); }

void WindowTest::move_pointer(QPoint to) { QTest::mouseMove(window_, to); }

void WindowTest::show_page(int index) {
    facade().setCurrentPage(index);
    facade().setShownPage(index);
    facade().setPageTransition(false);
}

}  // namespace easelry::testing
