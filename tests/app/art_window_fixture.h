#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "app/window_fixture.h"
#include "data/data_paths.h"
#include "data/settings.h"
#include "fake_tv/art_server.h"
#include "fake_tv/d2d_service.h"
#include "library/image_fixtures.h"
#include "worker/tv_fixture.h"

// The whole program against a fake television on a loopback address of the test's
// own, saved as the television to connect at start-up, with one collection of
// `images` small pictures. `hold_uploads()` keeps the television from answering its
// next "send_image" until `release_uploads()`, so a test can act during a batch.
namespace easelry::testing {

class ArtWindowTest : public WindowTest {
protected:
    explicit ArtWindowTest(int images = 3) : images_(images) {}

    void SetUp() override {
        const data::DataPaths paths = data::DataPaths::under(data_folder().path());
        const auto folder = paths.collections_dir / "Landscapes";
        std::filesystem::create_directories(folder);
        for (int i = 0; i < images_; ++i) {
            const std::string name = std::string(1, static_cast<char>('a' + i)) + ".jpg";
            library::fixtures::write_image(folder / name, library::fixtures::gradient(64, 40, 3, i),
                                           library::ImageFormat::Jpeg);
        }
        data::Settings saved = data::default_settings();
        saved.tv_ip = tv.address();
        before_start(saved);
        save_settings_before_start(saved);
        WindowTest::SetUp();
    }
    void TearDown() override {
        release_uploads();
        WindowTest::TearDown();
    }

    shell::ShellOptions options() override {
        shell::ShellOptions o = WindowTest::options();
        point_at(o, tv);
        // The real waits: a held upload must not run into a short time-out.
        o.worker.art.timeouts.display_check_interval = std::chrono::milliseconds(1);
        o.worker.art.timeouts.rest_connect = std::chrono::milliseconds(500);
        o.worker.art.timeouts.rest_io = std::chrono::milliseconds(500);
        return o;
    }
    // The settings saved before start-up; a test may change them.
    virtual void before_start(data::Settings&) {}

    void hold_uploads() {
        std::lock_guard lock(gate_->mutex);
        gate_->hold = true;
    }
    void release_uploads() {
        {
            std::lock_guard lock(gate_->mutex);
            gate_->hold = false;
        }
        gate_->changed.notify_all();
    }
    // Whether the television is waiting in a held "send_image".
    bool upload_held() {
        std::lock_guard lock(gate_->mutex);
        return gate_->waiting;
    }

    // Waits for the saved television and the scanned collection.
    void wait_until_connected() {
        QTRY_VERIFY_WITH_TIMEOUT(facade().tvConnected(), 30'000);
        QTRY_VERIFY_WITH_TIMEOUT(facade().collections()->count() == 1 && !facade().busy(), 30'000);
    }

    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        bool hold = false;
        bool waiting = false;
    };
    std::shared_ptr<Gate> gate_ = std::make_shared<Gate>();

    static fake_tv::ArtServer::Options server_options(const std::shared_ptr<Gate>& gate) {
        fake_tv::ArtServer::Options o = worker::testing::art_server_options(worker::testing::test_loopback_address());
        // Runs on the television's own thread before it answers: holding here holds the answer.
        o.request_log = [gate](const std::string& line) {
            if (line != "Art send_image") return;
            std::unique_lock lock(gate->mutex);
            gate->waiting = true;
            gate->changed.wait_for(lock, std::chrono::seconds(60), [&] { return !gate->hold; });
            gate->waiting = false;
        };
        return o;
    }

    int images_;
    fake_tv::ArtServer tv{server_options(gate_)};
    fake_tv::D2dArtHandlers d2d{tv};
};

}  // namespace easelry::testing
