#pragma once

#include <functional>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "fake_tv/art_server.h"
#include "fake_tv/d2d_service.h"
#include "tv/art_fixture.h"
#include "worker/worker_fixture.h"

// The real worker against a fake television on a loopback address of the test's own.
namespace easelry::worker::testing {

// 127.0.x.y chosen from the test's name, so tests running at once never share one.
inline std::string test_loopback_address(int salt = 0) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = fmt::format("{}.{}.{}", info->test_suite_name(), info->name(), salt);
    std::size_t h = std::hash<std::string>{}(name);
    return fmt::format("127.{}.{}.{}", 1 + h % 250, 1 + (h / 250) % 250, 2 + (h / 62500) % 250);
}

inline fake_tv::ArtServer::Options art_server_options(const std::string& address) {
    fake_tv::ArtServer::Options o;
    o.address = address;
    return o;
}

struct TvFixture : WorkerFixture {
    // Sees each request's name ("Art get_thumbnail") on the fake's thread, before it is answered.
    std::function<void(const std::string&)> on_request;
    fake_tv::ArtServer tv{[this] {
        auto o = art_server_options(test_loopback_address());
        o.request_log = [this](const std::string& line) {
            if (on_request) on_request(line);
        };
        return o;
    }()};
    std::string address = tv.address();
    // Thumbnails and uploads, as the refresh and the upload jobs fetch and send them.
    fake_tv::D2dArtHandlers d2d{tv};

    TvFixture() {
        options.art.port = tv.port();
        options.art.timeouts = easelry::testing::short_art_timeouts();
        // The device summary's REST probe goes to a closed port on the same address.
        options.art.rest_port = 1;
    }

    void seed(std::initializer_list<fake_tv::FakeArtwork> artworks) {
        for (const auto& a : artworks) tv.store().add(a);
    }

    std::vector<WorkerEvent> connect() { return run(WorkerCommand::Connect{address}); }
    // The identity the worker knows the fake television by.
    std::string tv_id() const { return tv.certificate_sha256(); }
};

inline fake_tv::FakeArtwork art(std::string content_id, std::string category = "MY-C0002") {
    fake_tv::FakeArtwork a;
    a.content_id = std::move(content_id);
    a.category_id = std::move(category);
    a.matte_id = "shadowbox_polar";
    return a;
}

}  // namespace easelry::worker::testing
