#pragma once

#include "app/window_fixture.h"
#include "data/data_paths.h"
#include "data/settings.h"
#include "fake_tv/art_server.h"
#include "fake_tv/d2d_service.h"
#include "worker/tv_fixture.h"

// The whole program against a fake television on a loopback address of the test's
// own, saved as the television to connect to at start-up.
namespace easelry::testing {

class SavedTvWindowTest : public WindowTest {
protected:
    SavedTvWindowTest() {
        data::Settings settings = data::default_settings();
        settings.tv_ip = tv.address();
        save_settings_before_start(settings);
    }

    shell::ShellOptions options() override {
        shell::ShellOptions o = WindowTest::options();
        point_at(o, tv);
        return o;
    }

    fake_tv::ArtServer tv{worker::testing::art_server_options(worker::testing::test_loopback_address())};
    fake_tv::D2dArtHandlers d2d{tv};
    data::DataPaths paths = data::DataPaths::under(data_folder().path());
};

}  // namespace easelry::testing
