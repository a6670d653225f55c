#include "app/screenshot_states.h"

#include <QQuickItem>
#include <QQuickWindow>

#include "main/window/dialog_state.h"
#include "main/window/hint_state.h"
#include "main/window/window_facade.h"

namespace easelry::screenshots {

namespace {

// The TV page after a search while connected: two televisions found, the first the
// one in the address field.
void tv_connected(shell::WindowFacade& f) {
    f.setTvAddress("192.168.1.80");
    f.setTvConnected(true);
    f.setTvReachable("Yes, Art WebSocket connected");
    f.setTvAuthentication("Paired, token saved");
    f.setTvDeviceName("[TV] Samsung Frame (55)");
    f.setTvModel("QE55LS03BAUXXU");
    f.setArtApiStatus("Available");
    f.setArtApiVersion("4.3.4.0");
    f.setArtModeState("on");
    f.setArtModeOn(true);
    f.setStatusText("Found 2 Samsung TVs. Choose one to connect.");
    f.setStatusKind(shell::StatusKind::Done);
    f.setArtSettingsResponse("{\"brightness\":\"5\",\"motion_sensitivity\":\"2\",\"motion_timer\":\"off\"}");
    f.discoveredTvs()->set_rows({{"QE55LS03BAUXXU  |  The Frame  |  on  |  192.168.1.80", "192.168.1.80",
                                  "[TV] Samsung Frame (55)", true, true},
                                 {"QE65Q80B  |  Not a Frame  |  standby  |  192.168.1.84", "192.168.1.84",
                                  "[TV] Samsung Q80B (65)", false, true}});
}

// Scrolls the shown page to its end.
void scroll_page_to_end(QQuickWindow& window) {
    auto* page = window.property("page").value<QQuickItem*>();
    if (!page) return;
    const qreal end = page->property("contentHeight").toReal() - page->height();
    page->setProperty("contentY", end > 0 ? end : 0);
}

}  // namespace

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
        {"tv-busy", 0,
         [](shell::WindowFacade& f) {
             f.setTvAddress("192.168.1.80");
             f.setBusy(true);
             f.setStatusText("Searching the local network");
             f.setStatusKind(shell::StatusKind::Working);
         }},
        {"tv-connected", 0, tv_connected},
        {"tv-controls", 0, tv_connected, false, scroll_page_to_end},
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
