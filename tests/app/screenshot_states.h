#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "main/window/pages.h"

class QQuickWindow;

namespace easelry::shell {
class WindowFacade;
struct HandlerEnv;
}  // namespace easelry::shell

// The window states scripts/screenshots renders, each in the light and the dark look.
// A page adds its states to screenshot_states.cpp.
namespace easelry::screenshots {

struct State {
    // File name part: "<name>-light.png", "<name>-dark.png".
    std::string name;
    // The page shown (WindowFacade.shownPage).
    shell::Pages::Page page = shell::Pages::Tv;
    // Fills the facade (texts, flags, models, a dialog) before the grab; may be empty.
    std::function<void(shell::WindowFacade&)> setup;
    // Rendered in the light look only (a state that shows nothing new in the dark one).
    bool light_only = false;
    // Runs on the shown window before the grab (scroll a page, move the pointer); may
    // be empty.
    std::function<void(QQuickWindow&)> arrange;
    // Runs after `setup` with the shell's handlers behind the window's callbacks (on a
    // command queue nothing reads): a dialog is opened by the handler that opens it.
    std::function<void(shell::WindowFacade&, const shell::HandlerEnv&)> through_handlers;
    // The window's width; its height is 760 unless `arrange` gives it another.
    int width = 1180;
    // The page is shown, left for another one through the rail and shown again.
    bool second_visit = false;
};

const std::vector<State>& states();

// A state that cannot be arranged as it says (no such item, a property its item does
// not have) fails: its picture would not show what it names. The first reason since
// the last take is kept.
void fail_state(const std::string& why);
std::string take_state_failure();

// The folder the television-thumbnail provider serves for the screenshots; states
// write their pictures into it.
const std::filesystem::path& tv_thumbnail_folder();

}  // namespace easelry::screenshots
