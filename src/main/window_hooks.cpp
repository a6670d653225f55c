#include "main/window_hooks.h"

#include <QEvent>
#include <QPointer>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTimer>
#include <QWindow>

#include <mutex>

#include "data/log.h"
#include "main/fonts.h"
#include "main/platform/desktop.h"
#include "main/window/theme.h"
#include "main/window_placement.h"

namespace easelry::shell {

namespace {

class CloseFilter final : public QObject {
public:
    CloseFilter(QWindow& window, CloseHooks hooks) : QObject(&window), window_(window), hooks_(std::move(hooks)) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != &window_ || event->type() != QEvent::Close) return false;
        event->ignore();
        if (hooks_.save_placement) hooks_.save_placement();
        if (answer_close(hooks_) == CloseAnswer::Hide) window_.hide();
        else if (hooks_.quit) hooks_.quit();
        return true;
    }

private:
    QWindow& window_;
    CloseHooks hooks_;
};

}  // namespace

bool theme_is_dark(std::string_view theme, desktop::Desktop& desktop) {
    if (theme == "light") return false;
    if (theme == "dark") return true;
    return desktop.system_prefers_dark();
}

void apply_theme(std::string_view theme, Theme& target, QWindow* window, desktop::Desktop& desktop) {
    const bool dark = theme_is_dark(theme, desktop);
    target.set_dark(dark);
    if (window) desktop.apply_title_bar_colours(*window, dark);
}

CloseAnswer answer_close(const CloseHooks& hooks) {
    const bool stay = hooks.stay_in_tray && hooks.stay_in_tray();
    const bool tray = hooks.tray && hooks.tray->shown();
    return stay && tray ? CloseAnswer::Hide : CloseAnswer::Quit;
}

QObject* install_close_handler(QWindow& window, CloseHooks hooks) {
    auto* filter = new CloseFilter(window, std::move(hooks));
    window.installEventFilter(filter);
    return filter;
}

Status prepare_application_look() {
    // Once per process: the style cannot change once any QML has loaded it, and Qt
    // warns for every later call (every window after the first in the tests).
    static std::once_flag style_set;
    std::call_once(style_set, [] {
        QQuickStyle::setStyle(QStringLiteral("Universal"));
        // The scene graph's own software renderer draws the window, as every test sees
        // it: flat panels, text and small pictures need no GPU, and it redraws only what
        // changed. Where the system's OpenGL is a software rasterizer (a virtual machine,
        // a remote or virtual display), that rasterizer and its shader compiler would
        // cost the program more memory than everything else in it.
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    });
    return register_fonts();
}

void open_main_window(QWindow& window, const data::Settings& settings, desktop::Desktop& desktop, CloseHooks hooks) {
    apply_theme(settings.theme, *Theme::instance(), &window, desktop);
    install_close_handler(window, std::move(hooks));
    window.show();
    apply_window_placement(window, settings.window);
    QTimer::singleShot(kPlacementAgainMs, &window, [w = QPointer<QWindow>(&window), placement = settings.window] {
        if (w) apply_window_placement(*w, placement);
    });
}

void show_main_window(QWindow& window, desktop::Desktop& desktop, bool dark) {
    const bool foreground = desktop.bring_forward(window);
    desktop.apply_title_bar_colours(window, dark);
    if (!foreground) log::info("The window came back on the current desktop without the foreground");
}

}  // namespace easelry::shell
