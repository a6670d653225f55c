#include "app/screenshot_states.h"

#include "main/window/dialog_state.h"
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
    };
    return all;
}

}  // namespace easelry::screenshots
