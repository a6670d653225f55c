#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fake_tv/art_server.h"
#include "fake_tv/d2d_server.h"
#include "fake_tv/fake_tv.h"

// The fake television's uploads and thumbnails: answers to "send_image",
// "get_thumbnail_list" and "get_thumbnail" on the Art channel, the Art API 0.97
// binary upload, and the D2D listeners those answers name.
namespace easelry::fake_tv {

// How the television's D2D side is set up; its faults are "d2d-..." in fake_tv/faults.h.
struct D2dBehaviour {
    std::string api_version = "4.3.4.0";  // majors 1 to 3 expect the legacy file name "dummy"
    bool secured = false;                 // the D2D sockets speak TLS
    std::string key;                      // the upload key handed out; random when empty
};

// An upload as the fake received it; its image went into the artwork store, listed
// with the date the request carried and handed out as the set's own scaled thumbnail
// (the bytes sent when they are no JPEG that decodes).
struct FakeUpload {
    std::string content_id;  // empty when the stream was bad
    ReceivedUpload stream;   // without the image; no prefix on the 0.97 road
    std::size_t image_size = 0;
    std::string image_date;  // as "send_image" carried it; empty on the 0.97 road
};

class D2dArtHandlers {
public:
    // Installs the handlers on `server`; they stay until this object goes, which
    // must happen before the server stops.
    explicit D2dArtHandlers(ArtServer& server, D2dBehaviour behaviour = {});
    ~D2dArtHandlers();
    D2dArtHandlers(const D2dArtHandlers&) = delete;
    D2dArtHandlers& operator=(const D2dArtHandlers&) = delete;

    void set_behaviour(D2dBehaviour behaviour);
    D2dBehaviour behaviour() const;
    // Uploads whose streams arrived, in order; bad streams included (no content id).
    std::vector<FakeUpload> uploads() const;
    // D2D listeners not yet gone: transfers under way, and at most the last ones that
    // ended (they go when the next transfer starts).
    std::size_t open_listeners() const;
    // A small image the fake hands out as the thumbnail of an artwork without bytes.
    static std::string thumbnail_bytes(const std::string& content_id);

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

// The handlers as a service of a FakeTv; add it after the Art service.
class D2dService : public FakeTvService {
public:
    explicit D2dService(D2dBehaviour behaviour = {}) : behaviour_(behaviour) {}
    std::string_view name() const override { return "D2D"; }
    Status start(FakeTv& tv) override;
    void stop() override;
    D2dArtHandlers* handlers() { return handlers_.get(); }

private:
    D2dBehaviour behaviour_;
    std::unique_ptr<D2dArtHandlers> handlers_;
};

}  // namespace easelry::fake_tv
