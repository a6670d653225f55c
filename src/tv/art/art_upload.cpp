#include "tv/art/art_upload.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "common/ascii.h"
#include "common/utf8.h"
#include "data/log.h"
#include "data/platform/file_io.h"
#include "data/time_text.h"
#include "tv/art/art_messages.h"
#include "tv/art/art_thumbnails.h"
#include "tv/art/d2d_conn_info.h"
#include "tv/art/d2d_ids.h"
#include "tv/art/d2d_json.h"
#include "tv/art/d2d_session_link.h"
#include "tv/art/d2d_upload_stream.h"

namespace easelry::tv {

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// The prepared image, sent from its file a piece at a time through one buffer that
// is reused, so that an upload needs no fresh memory of the image's size. The first
// piece is read on opening, for the JPEG check.
class ImageFile {
public:
    static Result<ImageFile> open(const fs::path& path) {
        auto file = data::ReadOnlyFile::open(path);
        if (!file) return file.error();
        auto size = file->size();
        if (!size) return size.error();
        ImageFile image(std::move(*file), *size);
        auto first = image.fill();
        if (!first) return first.error();
        image.ready_ = *first;
        return image;
    }

    std::uint64_t size() const { return size_; }
    std::string_view first_piece() const { return {buffer_.data(), ready_}; }

    // The pieces in order (the first one included), empty after the last.
    Result<std::string_view> next_piece() {
        if (ready_ == 0) {
            auto got = fill();
            if (!got) return got.error();
            ready_ = *got;
        }
        const std::string_view piece(buffer_.data(), ready_);
        ready_ = 0;
        return piece;
    }

    // All of it in one string, for the road that sends the image inside one message.
    Result<std::string> whole() {
        std::string out;
        out.reserve(static_cast<std::size_t>(size_));
        for (;;) {
            auto piece = next_piece();
            if (!piece) return piece.error();
            if (piece->empty()) return out;
            out.append(*piece);
        }
    }

private:
    static constexpr std::size_t kPiece = std::size_t{1} << 20;

    ImageFile(data::ReadOnlyFile file, std::uint64_t size) : file_(std::move(file)), size_(size) {
        buffer_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(size, kPiece)));
    }

    // Up to one buffer of what is left of the size found on opening.
    Result<std::size_t> fill() {
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(size_ - read_, buffer_.size()));
        auto got = file_.read(buffer_.data(), want);
        if (!got) return got.error();
        read_ += *got;
        return *got;
    }

    data::ReadOnlyFile file_;
    std::uint64_t size_ = 0;
    std::uint64_t read_ = 0;
    std::string buffer_;
    std::size_t ready_ = 0;
};

bool has_jpeg_extension(const fs::path& path) {
    const std::string name = path_text(path.filename());
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return false;
    const std::string ext = ascii_lower(name.substr(dot + 1));
    return ext == "jpg" || ext == "jpeg";
}

Result<std::string> content_id_of(const json& message) {
    if (message.is_object()) {
        auto it = message.find("content_id");
        if (it != message.end() && it->is_string()) return it->get<std::string>();
    }
    return Error(fmt::format("content_id missing after upload: {}", quoted_json(message)));
}

// Connects, writes the header and the image, closes.
Status d2d_transfer(ArtLink& session, const json& conn_info, ImageFile& image, bool legacy, const D2dTimeouts& timeouts,
                    const std::function<void()>& transfer_begins) {
    auto target = read_d2d_target(conn_info, "D2D upload", true);
    if (!target) return target.error();
    auto socket = D2dSocket::connect(*target, session.address(), "D2D", timeouts);
    if (!socket) return socket.error();
    if (transfer_begins) transfer_begins();
    auto header = send_d2d_header(image.size(), target->key, legacy);
    if (!header) return header.error();
    if (target->secured) {
        if (auto st = (*socket)->start_tls(); !st) return st;
    }
    auto written = write_d2d_upload(**socket, *header, image.size(), [&]() -> Result<std::string_view> {
        auto piece = image.next_piece();
        if (!piece) return Error(fmt::format("could not read image: {}", piece.error().text));
        return piece;
    });
    (*socket)->finish();
    return written;
}

// The picture `fresh` sends for `content_id` by `until`, asked the way the thumbnail
// refresh asks (a list of one, then the single request); none when none came.
std::optional<std::string> recovery_picture(ArtLink& fresh, const std::string& content_id,
                                            std::chrono::steady_clock::time_point until, const D2dTimeouts& socket) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left <= std::chrono::milliseconds(0)) return std::nullopt;
    ThumbnailTimeouts timeouts;
    timeouts.socket = socket;
    timeouts.answer = left;
    timeouts.whole = left;
    timeouts.socket.connect = std::min(socket.connect, left);
    timeouts.socket.io = std::min(socket.io, left);
    if (auto listed = get_thumbnail_list(fresh, {content_id}, timeouts)) {
        for (auto& [file_id, image] : *listed)
            if (same_content_id(file_id, content_id)) return std::move(image);
    }
    if (std::chrono::steady_clock::now() >= until) return std::nullopt;
    if (auto single = get_thumbnail(fresh, content_id, timeouts)) return std::move(single->second);
    return std::nullopt;
}

// When "image_added" did not come: the artwork new on a fresh session since the snapshot
// (read by `until`) that `is_this_upload` takes for the upload, when exactly one is.
Result<std::string> recover_content_id(ArtLink& session, const Error& wait_error,
                                       const std::optional<std::vector<std::string>>& snapshot,
                                       std::chrono::steady_clock::time_point until, const D2dTimeouts& socket,
                                       const std::string& image_date, const IsThisUpload& is_this_upload) {
    const std::string& e = wait_error.text;
    if (!snapshot) {
        return Error(
            fmt::format("waiting for upload completion failed: {}; could not verify the result from the TV inventory",
                        e));
    }
    auto fresh = session.connect_fresh(until);
    if (!fresh) {
        return Error(fmt::format("waiting for upload completion failed: {}; recovery reconnect failed: {}", e,
                                 fresh.error().text));
    }
    auto listed = (*fresh)->load_tv_inventory();
    if (!listed) {
        return Error(fmt::format("waiting for upload completion failed: {}; fresh inventory query failed: {}", e,
                                 listed.error().text));
    }
    // Another app may have added artwork meanwhile: a new id is no proof by itself.
    const std::set<std::string> before(snapshot->begin(), snapshot->end());
    std::vector<std::string> uploads;
    std::size_t unchecked = 0;
    for (const TvArtwork& artwork : *listed) {
        if (before.contains(artwork.content_id) || !is_this_upload) continue;
        const ListedPicture picture = [&] { return recovery_picture(**fresh, artwork.content_id, until, socket); };
        const UploadVerdict verdict = is_this_upload(artwork, image_date, picture);
        if (verdict == UploadVerdict::upload) uploads.push_back(artwork.content_id);
        else if (verdict == UploadVerdict::unchecked) ++unchecked;
    }
    session.replace_with(std::move(*fresh));
    if (uploads.size() == 1 && unchecked == 0) return uploads.front();
    if (uploads.size() > 1)
        return Error(
            fmt::format("the TV did not confirm the upload, and {} new artworks on it could each be this upload",
                        uploads.size()));
    if (unchecked > 0)
        return Error(
            "the TV did not confirm the upload, and its new artwork could not be checked; it is checked again at the "
            "next connection");
    return Error("the TV did not confirm the upload, and no new artwork on it is this upload");
}

// "image_added" after the transfer, within `wait` in all. A cheap request goes out beside
// the wait: its answer shows the set is still there, so a missing "image_added" is worth
// a recovery; with neither by the end, the set stopped answering. `answered` tells which.
// An announcement that carries another request's id is another upload's.
Result<json> await_image_added(ArtLink& session, const std::string& send_id, std::chrono::milliseconds wait,
                               bool& answered) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + wait;
    auto left = [&] {
        return std::max(std::chrono::milliseconds(0),
                        std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()));
    };
    const std::string probe = new_request_id();
    answered = true;  // a channel that cannot take the request is recovered as before
    if (session.send_art_message("api_version", json::object(), probe)) {
        for (;;) {
            auto first = session.await_event_or_answer(probe, "image_added", left());
            if (!first) {
                answered = first.error().kind != ErrorKind::TimedOut;
                return first.error();
            }
            if (first->answered) break;
            const auto carried = carried_request_id(first->inner);
            if (!carried || same_request_id(*carried, send_id)) return std::move(first->inner);
            log::info("The TV announced another request's upload while this one's was awaited");
        }
    }
    return session.await_art_response(send_id, std::string("image_added"), left());
}

}  // namespace

UploadRoad upload_road(std::string_view version) {
    if (version == "0.97") return UploadRoad::WebSocket;
    const auto major = d2d::parse_decimal_u64(version.substr(0, version.find('.')));
    if (major && *major >= 1 && *major <= 3) return UploadRoad::LegacyD2d;
    return UploadRoad::D2d;
}

Result<std::string> upload_image_websocket(ArtLink& session, std::string_view image, std::chrono::milliseconds wait,
                                           const std::function<void()>& sent) {
    const std::string request_id = new_request_id();
    json data = json::object();
    data["file_type"] = "JPEG";
    data["id"] = request_id;
    data["matte_id"] = "none";
    data["request"] = "send_image";
    std::string header;
    try {
        header = build_request_envelope(data).dump();
    } catch (const json::exception& e) { return Error(fmt::format("could not encode upload header: {}", e.what())); }
    if (header.size() > 0xFFFF) return Error("Art upload header is unexpectedly large");
    std::string message;
    message.reserve(2 + header.size() + image.size());
    message.push_back(static_cast<char>((header.size() >> 8) & 0xFF));
    message.push_back(static_cast<char>(header.size() & 0xFF));
    message.append(header);
    message.append(image);
    if (auto st = session.send_binary(message); !st) return st.error().with_context("WebSocket image transfer");
    if (sent) sent();
    auto answer = session.await_art_response(request_id, std::string("image_added"), wait);
    if (!answer) return answer.error();
    return content_id_of(*answer);
}

Result<UploadedImage> upload_image(ArtSession& session, const fs::path& jpeg, const UploadOptions& options) {
    SessionLink link(session);
    return upload_image(link, jpeg, options);
}

Result<UploadedImage> upload_image(ArtLink& session, const fs::path& jpeg, const UploadOptions& options) {
    if (!has_jpeg_extension(jpeg)) return Error("the prepared upload must be a JPG or JPEG file");
    std::error_code ec;
    const auto status = fs::status(jpeg, ec);
    if (ec || !fs::exists(status) || fs::is_directory(status)) return Error("the selected image no longer exists");
    auto image = ImageFile::open(jpeg);
    if (!image) return Error(fmt::format("could not read image: {}", image.error().text));
    const std::string_view leading = image->first_piece();
    if (leading.size() < 4 || static_cast<unsigned char>(leading[0]) != 0xFF ||
        static_cast<unsigned char>(leading[1]) != 0xD8 || static_cast<unsigned char>(leading[2]) != 0xFF) {
        return Error("selected file is not a valid JPEG");
    }

    if (session.api_version().empty()) {
        auto version = session.get_api_version();
        if (!version) return version.error();
        session.set_api_version(*version);
    }
    const std::string version = session.api_version();
    const UploadRoad road = upload_road(version);
    const UploadTimeouts& t = options.timeouts;

    if (road == UploadRoad::WebSocket) {
        auto bytes = image->whole();
        if (!bytes) return Error(fmt::format("could not read image: {}", bytes.error().text));
        // This road sends no date with the image.
        if (options.hooks.before_send)
            if (auto ready = options.hooks.before_send(nullptr, std::string()); !ready) return ready.error();
        if (options.hooks.transfer_begins) options.hooks.transfer_begins();
        auto id = upload_image_websocket(session, *bytes, t.websocket_image_added, options.hooks.awaiting_confirmation);
        if (!id) return id.error().with_context("Art API 0.97 WebSocket upload");
        return UploadedImage{std::move(*id), "Art API 0.97 WebSocket binary"};
    }

    const bool legacy = road == UploadRoad::LegacyD2d;
    const char* label = legacy ? "legacy D2D" : "D2D";
    auto fail = [&](const Error& error) {
        return Error(fmt::format("Art API {} {} upload: {}", version, label, error.text));
    };

    // The inventory before the send lets a missing "image_added" be recovered. A channel
    // that did not answer it will not answer the upload either: fail now, not after
    // waiting for "ready_to_use" as well.
    std::optional<std::vector<std::string>> snapshot;
    if (auto listed = session.load_tv_inventory()) {
        snapshot.emplace();
        for (const TvArtwork& artwork : *listed) snapshot->push_back(artwork.content_id);
    } else if (listed.error().kind == ErrorKind::TimedOut) {
        return fail(listed.error().with_context("reading the TV inventory before the upload failed"));
    } else {
        log::info(
            fmt::format("{} upload: could not read the TV inventory before the upload, so a missing "
                        "\"image_added\" cannot be recovered: {}",
                        label, listed.error().text));
    }

    // The date goes on record before the send: it is what names the upload when
    // "image_added" does not come.
    const std::string image_date =
        data::local_time_text(options.clock ? options.clock() : std::chrono::system_clock::now(), "%Y:%m:%d %H:%M:%S");
    if (options.hooks.before_send)
        if (auto ready = options.hooks.before_send(snapshot ? &*snapshot : nullptr, image_date); !ready)
            return ready.error();
    const std::string request_id = new_request_id();
    json conn_info = json::object();
    conn_info["connection_id"] = d2d::fresh_connection_id();
    conn_info["d2d_mode"] = "socket";
    conn_info["id"] = request_id;
    json data = json::object();
    data["conn_info"] = std::move(conn_info);
    data["file_size"] = image->size();
    data["file_type"] = "jpg";
    data["image_date"] = image_date;
    data["matte_id"] = "none";
    data["portrait_matte_id"] = "none";
    if (auto st = session.send_art_message("send_image", data, request_id); !st) {
        return fail(st.error().with_context("send_image handshake failed"));
    }
    auto ready = session.await_art_response(request_id, std::string("ready_to_use"), t.ready_to_use);
    if (!ready) return fail(ready.error().with_context("send_image handshake failed"));
    auto info = parse_conn_info(*ready);
    if (!info) return fail(info.error().with_context("ready_to_use response was invalid"));
    if (auto st = d2d_transfer(session, *info, *image, legacy, t.socket, options.hooks.transfer_begins); !st) {
        return fail(st.error().with_context("D2D image transfer failed"));
    }

    const auto wait = legacy ? t.legacy_image_added : t.image_added;
    if (options.hooks.awaiting_confirmation) options.hooks.awaiting_confirmation();
    bool answered = false;
    auto added = await_image_added(session, request_id, wait, answered);
    if (!added && !answered) {
        // No fresh connection to a set that sends nothing: the pending record of the
        // upload names the artwork at the next connection if the set kept it.
        return fail(Error(fmt::format("the TV stopped answering during the upload (nothing came in {:g} s)",
                                      std::chrono::duration<double>(wait).count())));
    }
    Result<std::string> content_id =
        added ? content_id_of(*added)
              : recover_content_id(session, added.error(), snapshot, std::chrono::steady_clock::now() + t.recovery,
                                   t.socket, image_date, options.hooks.is_this_upload);
    if (!content_id) return fail(content_id.error());
    std::string transport =
        legacy ? fmt::format("Art API {} legacy D2D socket", version) : fmt::format("Art API {} D2D socket", version);
    return UploadedImage{std::move(*content_id), std::move(transport)};
}

}  // namespace easelry::tv
