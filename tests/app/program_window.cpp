#include "app/program_window.h"

#include <QtQuickTest/quicktest.h>
#include <QTest>
#include <QTimer>

#include <cstdlib>

#include "data/log.h"
#include "main/panic.h"
#include "main/window/hint_state.h"
#include "main/window_hooks.h"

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

shell::ShellOptions ProgramWindow::options(const std::filesystem::path& program_folder,
                                           const std::filesystem::path& local_app_data) {
    shell::ShellOptions o;
    o.program_folder = program_folder;
    o.local_app_data = local_app_data;
    o.error_box = [boxes = boxes_](const QString& caption, const QString& text) { boxes->emplace_back(caption, text); };
    o.desktop = desktop_;
    return o;
}

std::string ProgramWindow::start(shell::ShellOptions options, int wait_ms,
                                 const std::function<void(QQuickWindow&)>& on_window) {
    log::reset_for_tests();
    shell::HintState::instance()->reset();
    shell_ = std::make_unique<shell::Shell>(std::move(options));
    auto started = shell_->start();
    if (!started) return started.error().text;
    if (*started != shell::Shell::Started::Running) return "the program ended at start-up";
    window_ = shell_->quick_window();
    if (!window_) return "the window did not load";
    if (on_window) on_window(*window_);
    window_->resize(1180, 760);
    window_->show();
    if (!QTest::qWaitForWindowExposed(window_, wait_ms)) return "the window was not shown";
    // Start-up puts the placement on again a moment after the first show: a caller's own
    // resize must come after that. A timer as long, started now, fires after that one.
    auto settled = std::make_shared<bool>(false);
    QTimer::singleShot(shell::kPlacementAgainMs, window_, [settled] { *settled = true; });
    if (!QTest::qWaitFor([&] { return *settled; }, wait_ms)) return "the start-up placement did not settle";
    return {};
}

void ProgramWindow::shut_down() {
    if (!shell_) return;
    shell_->shut_down();
    shell_.reset();
    window_ = nullptr;
    shell::install_panic_box(nullptr);
    log::reset_for_tests();
    shell::HintState::instance()->reset();
}

QQuickItem* ProgramWindow::find(const QString& name) const { return find_in(window_->contentItem(), name); }

std::optional<QPoint> ProgramWindow::centre(const QString& name) const {
    QQuickItem* item = find(name);
    if (!item) return std::nullopt;
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

bool ProgramWindow::click(const QString& name, int wait_ms) {
    // A control still being laid out, or on a card that slides in, moves under the pointer:
    // click it where it has come to rest.
    (void)QQuickTest::qWaitForPolish(window_, wait_ms);
    auto at = centre(name);
    if (!at) return false;
    for (int round = 0; round < 50; ++round) {
        QTest::qWait(20);
        const auto again = centre(name);
        if (!again) return false;
        if (*again == *at) break;
        at = again;
    }
    QTest::mouseMove(window_, *at);
    QTest::mouseClick(window_, Qt::LeftButton, {}, *at);
    return true;
}

void ProgramWindow::show_page(shell::Pages::Page page) {
    facade().setCurrentPage(page);
    facade().setShownPage(page);
    facade().setPageTransition(false);
}

void use_offscreen_platform(const std::filesystem::path& home) {
    setenv("XDG_CONFIG_HOME", home.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
}

void point_at(shell::ShellOptions& options, std::uint16_t art_port) {
    options.worker.art.port = art_port;
    options.worker.art.rest_port = 1;
}

}  // namespace easelry::testing
