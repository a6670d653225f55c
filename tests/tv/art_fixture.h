#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "fake_tv/art_server.h"
#include "tv/art/art_session.h"

// A fake television's Art endpoint on loopback and connect options pointed at it,
// with time-outs short enough that a test never waits for real seconds.
namespace easelry::testing {

inline tv::ArtTimeouts short_art_timeouts() {
    using std::chrono::milliseconds;
    tv::ArtTimeouts t;
    t.connect = milliseconds(2000);
    t.receive = milliseconds(3000);
    t.send = milliseconds(2000);
    t.event_wait = milliseconds(3000);
    t.connect_overall = milliseconds(5000);
    t.request = milliseconds(3000);
    t.display_check_interval = milliseconds(1);
    t.rest_connect = milliseconds(500);
    t.rest_io = milliseconds(500);
    return t;
}

inline fake_tv::FakeArtwork artwork(std::string content_id) {
    fake_tv::FakeArtwork a;
    a.content_id = std::move(content_id);
    return a;
}

struct ArtFixture {
    fake_tv::ArtServer server{fake_tv::ArtServer::Options{}};
    tv::ArtConnectOptions options;

    ArtFixture() {
        options.port = server.port();
        options.timeouts = short_art_timeouts();
    }

    tv::ArtSession connect(const std::string& token = {}) {
        auto session = tv::connect_art_channel(server.address(), token, options);
        if (!session) throw std::runtime_error(session.error().text);
        return std::move(*session);
    }
};

}  // namespace easelry::testing
