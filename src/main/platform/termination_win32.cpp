#include "main/platform/termination.h"

namespace easelry::shell::desktop {

// Windows sends a GUI program no signal: a request to end closes its window
// (WM_CLOSE, as taskkill sends it), and the window's close request already saves the
// placement before it ends or hides into the tray.
std::unique_ptr<QObject> watch_termination_requests(std::function<void()>, std::function<void()>) {
    return std::make_unique<QObject>();
}

}  // namespace easelry::shell::desktop
