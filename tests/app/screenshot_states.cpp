#include "app/screenshot_states.h"

#include "main/window/dialog_state.h"
#include "main/window/hint_state.h"
#include "main/window/window_facade.h"

namespace easelry::screenshots {

const std::vector<State>& states() {
    static const std::vector<State> all = {
        {"01-tv", 0, {}},
        {"02-collections", 1, {}},
        {"03-tv-art", 2, {}},
        {"04-automation", 3, {}},
        {"05-activity", 4, {}},
        {"06-settings", 5, {}},
        {"07-about", 6, {}},
        {"08-interface", 7, {}},
        {"dialog-confirm", 2,
         [](shell::WindowFacade& facade) {
             shell::DialogState& d = *facade.dialog();
             d.setEyebrow("CAUTION");
             d.setTitle("Delete this artwork from the TV?");
             d.setMessage("MY_F0012 is removed from the TV. The image stays in its collection.");
             d.setConfirmLabel("Delete");
             d.setCancelLabel("Cancel");
             d.setCaution(true);
             d.setOpen(true);
         }},
        {"dialog-input", 1,
         [](shell::WindowFacade& facade) {
             shell::DialogState& d = *facade.dialog();
             d.setEyebrow("CONFIRM");
             d.setTitle("New collection");
             d.setMessage("Name the folder that the collection keeps its images in.");
             d.setConfirmLabel("Save");
             d.setInputHint("Landscapes");
             d.setHasInput(true);
             d.setOpen(true);
         },
         true},
        {"hint-and-status", 0,
         [](shell::WindowFacade& facade) {
             facade.setTvConnected(true);
             facade.setAvailableVersion("0.16.0");
             shell::HintState::instance()->set_delay_ms(1);
             shell::HintState::instance()->show("Reload the artwork list from the TV", 1100, 120);
         },
         true},
    };
    return all;
}

}  // namespace easelry::screenshots
