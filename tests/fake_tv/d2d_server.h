#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// The fake television's D2D sockets: one-shot listeners on a loopback address and a
// port picked by the system, plain TCP or TLS ("secured"); the listening socket closes
// once its one connection came. The upload listener checks the stream byte for byte;
// the thumbnail listener sends scripted frames.
namespace easelry::fake_tv {

struct ExpectedUpload {
    std::uint64_t file_length = 0;
    std::string file_name = "image";  // "dummy" on the legacy road
    std::string key;
};

// The header text a television expects, written out member by member.
std::string expected_upload_header(const ExpectedUpload& expected);

struct ReceivedUpload {
    std::string prefix;  // the 4 length bytes as they came
    std::string header;
    std::string image;
    std::string problem;      // empty when every byte was as expected
    std::string server_name;  // what a TLS client named in its hello (SNI); empty when nothing
    bool ok() const { return problem.empty(); }
};

class D2dUploadListener {
public:
    // May take the image bytes; wait() then shows the upload without them.
    using Done = std::function<void(ReceivedUpload&)>;
    // Accepts one connection and reads it; `on_done` runs on the listener's thread.
    D2dUploadListener(const std::string& address, bool secured, ExpectedUpload expected, Done on_done = {});
    ~D2dUploadListener();
    D2dUploadListener(const D2dUploadListener&) = delete;
    D2dUploadListener& operator=(const D2dUploadListener&) = delete;

    std::uint16_t port() const;
    // The connection came and was read, and `on_done` returned.
    bool finished() const;
    // What came, once the connection is read (valid while the listener lives);
    // nullptr when `timeout` passes first.
    const ReceivedUpload* wait(std::chrono::milliseconds timeout = std::chrono::seconds(20));

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// One thumbnail frame: the 4-byte big-endian header length, the header, the image.
std::string thumbnail_frame_bytes(std::string_view header_json, std::string_view image);
// A frame with the header {"fileID":..,"fileLength":..,"num":..,"total":..}.
std::string thumbnail_frame(std::string_view file_id, std::string_view image, std::uint64_t num, std::uint64_t total);

class D2dThumbnailListener {
public:
    // Accepts one connection and sends `bytes`; then closes it, or with `hold_open`
    // keeps it open without sending until the listener goes.
    D2dThumbnailListener(const std::string& address, bool secured, std::string bytes, bool hold_open = false);
    ~D2dThumbnailListener();
    D2dThumbnailListener(const D2dThumbnailListener&) = delete;
    D2dThumbnailListener& operator=(const D2dThumbnailListener&) = delete;

    std::uint16_t port() const;
    // The frames were sent and the connection closed.
    bool finished() const;
    // Whether a client connected (waits up to `timeout` for the send to finish).
    bool served(std::chrono::milliseconds timeout = std::chrono::seconds(20));

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace easelry::fake_tv
