/*
 * Plugs the D2D transfers into the fake television's Art server. D2dArtHandlers registers handlers
 * for send_image, get_thumbnail_list, get_thumbnail and binary uploads, answering each request
 * with connection info for a fresh one-shot listener, or for binary uploads with an image_added
 * event. An upload read over a listener reaches the artwork store through on_upload on the
 * listener's thread, is recorded in uploads, and is announced unless a fault switches that off;
 * thumbnail requests build every frame before their listener starts. The registered lambdas share
 * Impl through a shared_ptr, and one mutex guards behaviour, upload records and listener lists.
 */
#include "fake_tv/d2d_service.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <random>

#include <fmt/format.h>

#include "fake_tv/artwork_store.h"
#include "fake_tv/set_thumbnail.h"

namespace easelry::fake_tv {

using nlohmann::json;

namespace {

// An 8 x 8 black baseline JPEG, a thumbnail that decodes.
constexpr unsigned char kTinyJpeg[] = {
    0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x43, 0x00, 0x06, 0x04, 0x05, 0x06, 0x05, 0x04, 0x06, 0x06, 0x05, 0x06, 0x07, 0x07,
    0x06, 0x08, 0x0A, 0x10, 0x0A, 0x0A, 0x09, 0x09, 0x0A, 0x14, 0x0E, 0x0F, 0x0C, 0x10, 0x17, 0x14, 0x18, 0x18, 0x17,
    0x14, 0x16, 0x16, 0x1A, 0x1D, 0x25, 0x1F, 0x1A, 0x1B, 0x23, 0x1C, 0x16, 0x16, 0x20, 0x2C, 0x20, 0x23, 0x26, 0x27,
    0x29, 0x2A, 0x29, 0x19, 0x1F, 0x2D, 0x30, 0x2D, 0x28, 0x30, 0x25, 0x28, 0x29, 0x28, 0xFF, 0xC0, 0x00, 0x0B, 0x08,
    0x00, 0x08, 0x00, 0x08, 0x01, 0x01, 0x11, 0x00, 0xFF, 0xC4, 0x00, 0x1F, 0x00, 0x00, 0x01, 0x05, 0x01, 0x01, 0x01,
    0x01, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,
    0x09, 0x0A, 0x0B, 0xFF, 0xC4, 0x00, 0xB5, 0x10, 0x00, 0x02, 0x01, 0x03, 0x03, 0x02, 0x04, 0x03, 0x05, 0x05, 0x04,
    0x04, 0x00, 0x00, 0x01, 0x7D, 0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51,
    0x61, 0x07, 0x22, 0x71, 0x14, 0x32, 0x81, 0x91, 0xA1, 0x08, 0x23, 0x42, 0xB1, 0xC1, 0x15, 0x52, 0xD1, 0xF0, 0x24,
    0x33, 0x62, 0x72, 0x82, 0x09, 0x0A, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x34, 0x35,
    0x36, 0x37, 0x38, 0x39, 0x3A, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58,
    0x59, 0x5A, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0x83,
    0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8A, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9A, 0xA2, 0xA3, 0xA4,
    0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xC2, 0xC3, 0xC4, 0xC5,
    0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xDA, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5,
    0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA, 0xFF, 0xDA, 0x00, 0x08,
    0x01, 0x01, 0x00, 0x00, 0x3F, 0x00, 0xF9, 0x52, 0xBF, 0xFF, 0xD9,
};

// Sixteen characters drawn from the 62 letters and digits; the minus one keeps the string's
// terminating NUL out of the draw.
std::string random_key() {
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device source;
    std::string key;
    for (int i = 0; i < 16; ++i) key += kChars[source() % (sizeof kChars - 1)];
    return key;
}

bool legacy_version(const std::string& version) {
    // The major part is the text before the first dot, or the whole string when there is none:
    // "2.0.1" gives "2" and counts as legacy, "4.0" and "" do not.
    const std::string major = version.substr(0, version.find('.'));
    return major == "1" || major == "2" || major == "3" || major == "+1" || major == "+2" || major == "+3";
}

}  // namespace

struct D2dArtHandlers::Impl {
    ArtServer& server;
    mutable std::mutex mutex;
    D2dBehaviour behaviour;
    std::vector<FakeUpload> uploads;
    // Declared last: destroyed (and joined) first, while the members above still live.
    std::vector<std::unique_ptr<D2dUploadListener>> upload_listeners;
    // Declared last, so the thumbnail listeners are joined first when Impl goes, before the
    // members they might still use.
    std::vector<std::unique_ptr<D2dThumbnailListener>> thumbnail_listeners;

    explicit Impl(ArtServer& s, D2dBehaviour b) : server(s), behaviour(std::move(b)) {}

    // Listeners whose transfer ended go (with their thread and descriptors) before a
    // new one is made, so a long session keeps only the transfers still under way.
    void drop_finished_listeners() {
        // Finished listeners are moved into these locals so their destructors, which join threads,
        // run after the lock is released.
        std::vector<std::unique_ptr<D2dUploadListener>> uploads_done;
        std::vector<std::unique_ptr<D2dThumbnailListener>> thumbnails_done;
        {
            std::lock_guard lock(mutex);
            auto take = [](auto& from, auto& to) {
                // Partitioning keeps the unfinished listeners at the front in their original
                // order; the finished tail is moved out and erased.
                auto done =
                    std::stable_partition(from.begin(), from.end(), [](const auto& l) { return !l->finished(); });
                std::move(done, from.end(), std::back_inserter(to));
                from.erase(done, from.end());
            };
            take(upload_listeners, uploads_done);
            take(thumbnail_listeners, thumbnails_done);
        }
        // Destroyed outside the lock: a listener joins its thread.
    }

    std::size_t open_listeners() const {
        std::lock_guard lock(mutex);
        return upload_listeners.size() + thumbnail_listeners.size();
    }

    D2dBehaviour current() const {
        std::lock_guard lock(mutex);
        return behaviour;
    }

    json conn_info(const D2dBehaviour& b, std::uint16_t port, const std::string* key) const {
        const FaultModel& f = server.faults();
        const bool as_text = !f.on("d2d-conn-info-object");
        // The d2d-conn-info-ip fault can name a different address than the one the listener is
        // bound to.
        json info{{"ip", f.text("d2d-conn-info-ip").value_or(server.address())}, {"secured", b.secured}};
        if (as_text) info["port"] = std::to_string(port);
        else info["port"] = port;
        // Only uploads pass a key; thumbnail answers carry none.
        if (key) info["key"] = *key;
        if (as_text) return json(info.dump());
        return info;
    }

    std::vector<json> send_image(const json& request) {
        const D2dBehaviour b = current();
        ExpectedUpload expected;
        // A request without file_size expects an empty image, so any image byte sent shows up as
        // extra bytes.
        expected.file_length = request.value("file_size", std::uint64_t{0});
        expected.file_name = legacy_version(b.api_version) ? "dummy" : "image";
        // An empty configured key gives each upload a fresh random key, which the answer below
        // hands to the client.
        expected.key = b.key.empty() ? random_key() : b.key;
        // The set lists the artwork with the date the request carries.
        const json sent_date = request.value("image_date", json());
        // A missing or non-string image_date falls back to FakeArtwork's default date.
        std::string image_date = sent_date.is_string() ? sent_date.get<std::string>() : FakeArtwork{}.image_date;
        drop_finished_listeners();
        auto listener = std::make_unique<D2dUploadListener>(server.address(), b.secured, expected,
                                                            [this, image_date](ReceivedUpload& got) {
                                                                on_upload(got, image_date);
                                                            });
        const std::uint16_t port = listener->port();
        {
            std::lock_guard lock(mutex);
            upload_listeners.push_back(std::move(listener));
        }
        // This answer still goes out and the stream is still read; nothing after it is
        // answered, so no request can slip in before the stream's end.
        if (server.faults().on("d2d-stall-after-image")) server.stop_answering();
        // The answer names the port just bound; the listener is already waiting when the client
        // reads it.
        return {json{{"event", "ready_to_use"}, {"conn_info", conn_info(b, port, &expected.key)}}};
    }

    // A new artwork of the bytes sent, with the set's own thumbnail of them.
    FakeArtwork uploaded_artwork(std::string image) {
        FakeArtwork artwork;
        artwork.content_id = server.store().next_content_id();
        // When set_thumbnail_of yields nothing the thumbnail stays empty and thumbnails() falls
        // back to the image bytes.
        artwork.thumbnail = set_thumbnail_of(image).value_or(std::string());
        artwork.image_bytes = std::move(image);
        return artwork;
    }

    // On a listener's thread, once its stream was read.
    void on_upload(ReceivedUpload& got, const std::string& image_date) {
        FakeUpload upload;
        // The size is taken before the bytes are moved into the artwork.
        upload.image_size = got.image.size();
        upload.image_date = image_date;
        // Only a stream that matched byte for byte becomes an artwork; a failed one is still
        // recorded, with an empty content_id.
        if (got.ok()) {
            FakeArtwork artwork = uploaded_artwork(std::move(got.image));
            artwork.image_date = image_date;
            upload.content_id = artwork.content_id;
            server.store().add(std::move(artwork));
        }
        // Clearing here means neither the upload record nor the copy wait() later returns holds
        // the image bytes.
        got.image.clear();
        upload.stream = got;
        bool announce = false;
        {
            std::lock_guard lock(mutex);
            // Both faults suppress the event, and a stream with a problem is never announced.
            announce =
                !server.faults().on("d2d-no-image-added") && !server.faults().on("d2d-stall-after-image") && got.ok();
            uploads.push_back(upload);
        }
        // The foreign id goes out before the real one, so a client must match the event to its own
        // upload.
        if (announce && server.faults().on("d2d-foreign-image-added"))
            server.send_art_event(json{{"event", "image_added"},
                                       {"content_id", "MY_F0999"},
                                       {"request_id", "0a1b2c3d-0000-4000-8000-00000000000f"}});
        if (announce) server.send_art_event(json{{"event", "image_added"}, {"content_id", upload.content_id}});
    }

    // The Art API 0.97 upload: 2-byte header length, the request envelope, the JPEG.
    std::vector<json> binary_upload(std::string_view payload) {
        // A truncated payload, an unparsable envelope or a request other than send_image gets no
        // answer at all.
        if (payload.size() < 2) return {};
        // The first two bytes are a big-endian header length: 0x01 0x2C gives 300, so the envelope
        // is bytes 2 to 301 and the JPEG follows.
        const std::size_t h = (static_cast<unsigned char>(payload[0]) << 8) | static_cast<unsigned char>(payload[1]);
        if (payload.size() < 2 + h) return {};
        // Parsing with exceptions off yields a discarded value on bad input, which the is_object
        // check then rejects.
        json envelope = json::parse(payload.substr(2, h), nullptr, false);
        if (!envelope.is_object() || !envelope.contains("params")) return {};
        const json& data = envelope["params"]["data"];
        json request = data.is_string() ? json::parse(data.get<std::string>(), nullptr, false) : json();
        if (!request.is_object() || request.value("request", "") != "send_image") return {};
        FakeUpload upload;
        upload.stream.header = std::string(payload.substr(2, h));
        // The image is whatever follows the envelope; no declared length is checked here, unlike
        // the socket path.
        upload.image_size = payload.size() - 2 - h;
        FakeArtwork artwork = uploaded_artwork(std::string(payload.substr(2 + h)));
        upload.content_id = artwork.content_id;
        server.store().add(std::move(artwork));
        bool announce = false;
        {
            std::lock_guard lock(mutex);
            announce = !server.faults().on("d2d-no-image-added");
            uploads.push_back(upload);
        }
        if (!announce) return {};
        // Answered on the same connection, carrying the request's id both as request_id and id.
        return {json{{"event", "image_added"},
                     {"content_id", upload.content_id},
                     {"request_id", request.value("id", "")},
                     {"id", request.value("id", "")}}};
    }

    std::vector<json> thumbnails(const json& request, const std::vector<std::string>& ids) {
        const D2dBehaviour b = current();
        const FaultModel& f = server.faults();
        const bool single = request.value("request", "") == "get_thumbnail";
        std::vector<FakeArtwork> found;
        // Ids missing from the store are skipped, so total counts only the artworks found.
        for (const auto& id : ids) {
            if (auto artwork = server.store().find(id)) found.push_back(std::move(*artwork));
        }
        std::string bytes;
        const std::size_t total = found.size();
        // The d2d-thumbnail-frames fault caps how many frames are sent while each header's total
        // still counts every artwork found.
        const auto frames = f.number("d2d-thumbnail-frames");
        for (std::size_t i = 0; i < total && (!frames || static_cast<std::int64_t>(i) < *frames); ++i) {
            const FakeArtwork& a = found[i];
            // Preference order: the set's own thumbnail, then the uploaded bytes, then the
            // built-in tiny JPEG.
            const std::string image = !a.thumbnail.empty()     ? a.thumbnail
                                      : !a.image_bytes.empty() ? a.image_bytes
                                                               : D2dArtHandlers::thumbnail_bytes(a.content_id);
            // Only a single get_thumbnail request can get the altered file id.
            const bool other_id = single && f.on("d2d-thumbnail-other-id");
            json header{{"fileID", other_id ? a.content_id + "-thumbnail" : a.content_id},
                        {f.on("d2d-file-lengh") ? "fileLengh" : "fileLength", image.size()},
                        {"fileType", a.file_type},
                        {"num", i},
                        {"total", total}};
            // Every frame is concatenated into one buffer the listener writes in a single send.
            bytes += thumbnail_frame_bytes(header.dump(), image);
        }
        drop_finished_listeners();
        auto listener = std::make_unique<D2dThumbnailListener>(server.address(), b.secured, std::move(bytes));
        const std::uint16_t port = listener->port();
        {
            std::lock_guard lock(mutex);
            thumbnail_listeners.push_back(std::move(listener));
        }
        // The answer's event echoes the request name, get_thumbnail or get_thumbnail_list.
        return {json{{"event", request.value("request", "")}, {"conn_info", conn_info(b, port, nullptr)}}};
    }
};

D2dArtHandlers::D2dArtHandlers(ArtServer& server, D2dBehaviour behaviour)
    : impl_(std::make_shared<Impl>(server, std::move(behaviour))) {
    // Each registered lambda holds its own shared_ptr, so Impl lives as long as the server keeps
    // any of these handlers.
    std::shared_ptr<Impl> impl = impl_;
    server.set_request_handler("send_image", [impl](const json& request) { return impl->send_image(request); });
    server.set_binary_handler([impl](std::string_view payload) { return impl->binary_upload(payload); });
    server.set_request_handler("get_thumbnail_list", [impl](const json& request) {
        std::vector<std::string> ids;
        // A missing or malformed list, or entries without a string content_id, just contribute no
        // ids, giving zero frames.
        if (request.contains("content_id_list") && request["content_id_list"].is_array()) {
            for (const auto& item : request["content_id_list"]) {
                if (item.is_object() && item.contains("content_id") && item["content_id"].is_string()) {
                    ids.push_back(item["content_id"].get<std::string>());
                }
            }
        }
        return impl->thumbnails(request, ids);
    });
    server.set_request_handler("get_thumbnail", [impl](const json& request) {
        // A missing content_id becomes "", which matches nothing, so zero frames are served.
        return impl->thumbnails(request, {request.value("content_id", "")});
    });
}

// Clearing the handlers drops the server's shared_ptr copies, letting Impl and its listeners go.
D2dArtHandlers::~D2dArtHandlers() {
    impl_->server.set_request_handler("send_image", {});
    impl_->server.set_request_handler("get_thumbnail_list", {});
    impl_->server.set_request_handler("get_thumbnail", {});
    impl_->server.set_binary_handler({});
}

void D2dArtHandlers::set_behaviour(D2dBehaviour behaviour) {
    std::lock_guard lock(impl_->mutex);
    // The new behaviour applies to later requests only; transfers already set up keep the copy
    // they took.
    impl_->behaviour = std::move(behaviour);
}

D2dBehaviour D2dArtHandlers::behaviour() const { return impl_->current(); }

std::size_t D2dArtHandlers::open_listeners() const { return impl_->open_listeners(); }

std::vector<FakeUpload> D2dArtHandlers::uploads() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->uploads;
}

// The content id is ignored: every artwork without bytes gets the same tiny JPEG.
std::string D2dArtHandlers::thumbnail_bytes(const std::string&) {
    return std::string(reinterpret_cast<const char*>(kTinyJpeg), sizeof kTinyJpeg);
}

Status D2dService::start(FakeTv& tv) {
    ArtServer* art = art_server_of(tv);
    // The handlers attach to the Art server's request routing, so that service has to exist first.
    if (!art) return Error("the D2D service needs the Art service, added before it");
    D2dBehaviour behaviour = behaviour_;
    // The API version always comes from the television's identity, overriding whatever behaviour_
    // held.
    behaviour.api_version = tv.identity().art_api_version;
    handlers_ = std::make_unique<D2dArtHandlers>(*art, behaviour);
    return success();
}

// Resetting runs the handlers' destructor, which unregisters them from the Art server.
void D2dService::stop() { handlers_.reset(); }

}  // namespace easelry::fake_tv
