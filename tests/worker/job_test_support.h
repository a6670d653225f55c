/*
 * Helpers for tests that drive the worker's jobs. Image builders make a flat JPEG and photo-like
 * pixels with brightened and cropped variants, and FileSizeLimit limits file size to imitate a
 * full disk. ScriptedTelevision implements JobTelevision from public fields that tests set before
 * a job, and it records each request in calls. RecordingEvents turns each WorkerEvent into a text
 * line and keeps a few payloads. JobFixture wires these, default data and a FakeWorkerClock into a
 * JobEnv over a temporary data folder.
 */
#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/resource.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "data/data_paths.h"
#include "data/ownership.h"
#include "data/settings.h"
#include "data/state.h"
#include "library/image_codec.h"
#include "support/temp_dir.h"
#include "worker/event_text.h"
#include "worker/fake_worker_clock.h"
#include "worker/job_env.h"
#include "worker/job_television.h"

// A scripted television and an event recorder for driving the jobs without a network.
namespace easelry::worker::testing {

// A 16 x 9 JPEG of one grey shade.
inline std::string small_jpeg(std::uint8_t shade) {
    // 16 * 9 * 3 equal bytes make every pixel the same grey. A failed encode throws, since no test
    // can go on without the image.
    library::Pixels pixels{.width = 16,
                           .height = 9,
                           .channels = 3,
                           .data = std::vector<std::uint8_t>(16 * 9 * 3, shade)};
    auto bytes = library::encode_pixels(pixels, library::ImageFormat::Jpeg);
    if (!bytes) throw std::runtime_error(bytes.error().text);
    return *bytes;
}

// A picture like a photo, of its own for each seed: broad shading, a fine texture and
// sensor noise. Like a photo's, its near-copies (re-encoded, brighter, cropped) still
// pass the duplicate search's test against it.
inline library::Pixels photo_pixels(int seed, std::uint32_t width, std::uint32_t height) {
    // Reserves all width * height * 3 bytes up front; the size_t cast makes the product be
    // computed in size_t rather than 32 bits.
    library::Pixels pixels{.width = width, .height = height, .channels = 3, .data = {}};
    pixels.data.reserve(std::size_t{width} * height * 3);
    // Seeded from the picture's seed, so each seed gets its own noise sequence, advanced below by
    // three shift-and-xor steps per channel value.
    std::uint32_t noise = 2654435761u * static_cast<std::uint32_t>(seed + 1);
    // The spatial frequencies and the phase depend on the seed, so different seeds get different
    // broad shading.
    const double across = 0.35 * (1.5 + seed % 3), down = 0.35 * (2.0 + seed % 5), phase = seed * 0.7;
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            const double u = double(x) / width, v = double(y) / height;
            for (int c = 0; c < 3; ++c) {
                // Broad shading of amplitude 60 around 128, with the channel offset c * 0.3
                // shifting the three colours apart.
                double value =
                    128 + 60 * std::sin(6.283 * (across * u + phase + c * 0.3)) * std::cos(6.283 * (down * v - phase));
                // A finer texture of amplitude 20 repeating across the picture.
                value += 20 * std::sin(6.283 * 8 * u + c) * std::sin(6.283 * 6 * v);
                noise ^= noise << 13;
                noise ^= noise >> 17;
                noise ^= noise << 5;
                // noise % 17 - 8 adds between -8 and +8 to each channel value.
                value += static_cast<int>(noise % 17) - 8;
                pixels.data.push_back(static_cast<std::uint8_t>(std::clamp(value, 0.0, 255.0)));
            }
        }
    return pixels;
}

// Encodes at the given JPEG quality and throws on failure, like small_jpeg.
inline std::string jpeg_of(const library::Pixels& pixels, int quality = 92) {
    auto bytes = library::encode_pixels(pixels, library::ImageFormat::Jpeg, quality);
    if (!bytes) throw std::runtime_error(bytes.error().text);
    return *bytes;
}

// Edits another app makes of a photo: every level raised by `levels`...
inline library::Pixels brighter(library::Pixels pixels, int levels) {
    // The sum is taken in int before narrowing, so 250 + 10 becomes 255 instead of wrapping round
    // to 4.
    for (auto& level : pixels.data) level = static_cast<std::uint8_t>(std::min(255, level + levels));
    return pixels;
}

// ...or `fraction` of each side cut away.
inline library::Pixels cropped(const library::Pixels& pixels, double fraction) {
    // The cut is truncated: for a width of 100 and a fraction of 0.1, dx is 10 and 80 columns
    // remain.
    const auto dx = static_cast<std::uint32_t>(pixels.width * fraction);
    const auto dy = static_cast<std::uint32_t>(pixels.height * fraction);
    library::Pixels out{.width = pixels.width - 2 * dx, .height = pixels.height - 2 * dy, .channels = 3, .data = {}};
    for (std::uint32_t y = dy; y < pixels.height - dy; ++y) {
        // The start of row y at column dx, at three bytes per pixel; the insert then copies
        // out.width pixels from there.
        const auto row = pixels.data.begin() + (std::ptrdiff_t{y} * pixels.width + dx) * 3;
        out.data.insert(out.data.end(), row, row + std::ptrdiff_t{out.width} * 3);
    }
    return out;
}

// While it lives, no file of the process grows past `bytes` (writes beyond fail as on a
// full disk, SIGXFSZ ignored).
class FileSizeLimit {
public:
    // SIGXFSZ is ignored first, so a write past the limit fails with EFBIG instead of ending the
    // process. The old handler is kept for the destructor.
    explicit FileSizeLimit(rlim_t bytes) : previous_(std::signal(SIGXFSZ, SIG_IGN)) {
        if (getrlimit(RLIMIT_FSIZE, &before_) != 0) throw std::runtime_error("getrlimit failed");
        struct rlimit limited = before_;
        // Only the soft limit changes while the hard limit stays as it was, so the destructor may
        // raise the soft limit back.
        limited.rlim_cur = bytes;
        if (setrlimit(RLIMIT_FSIZE, &limited) != 0) throw std::runtime_error("setrlimit failed");
    }
    // Restores the file-size limit first, then the previous signal handler.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &before_);
        std::signal(SIGXFSZ, previous_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    struct rlimit before_ {};
    void (*previous_)(int);
};

class ScriptedTelevision : public JobTelevision {
public:
    // What happened, in order: "connect 127.0.0.9", "health", "upload MY_F0001", ...
    std::vector<std::string> calls;

    // The TV's listing: a successful upload appends to it, a deletion removes from it, and the
    // inventory returns it.
    std::vector<tv::TvArtwork> artworks;
    std::string current;
    std::map<std::string, std::string> thumbnails;  // content id -> bytes

    int uploads = 0;
    // The date each upload is sent with, and listed by.
    std::string image_date = "2026:06:10 12:00:00";
    int fail_upload_at = 0;   // 1-based upload whose transfer fails; 0 for none
    int failing_selects = 0;  // the next n selections fail verification
    bool current_fails = false;
    std::set<std::string> refuse_delete;
    bool list_fails = false;
    // get_thumbnail_list stops after this many delivered thumbnails, like a TV that answers only
    // part of a list.
    std::size_t list_delivers_at_most = 1000;
    std::set<std::string> single_fails;  // ids whose single thumbnail request always fails
    // Called with the running upload count before the failure check, so a test can act in the
    // middle of a job.
    std::function<void(int upload)> on_upload;
    // The identity of the television at each address; "tv@{address}" when not named.
    std::map<std::string, std::string> identities;

    // The commands' own requests are not scripted: the commands run against the fake
    // television.
    Result<std::vector<tv::DiscoveredTv>> discover(const std::string&) override { return Error("not scripted"); }
    // Connecting only opens the session; the returned pairing data is left empty.
    Result<PairedTelevision> connect(const std::string& address) override {
        if (Status opened = open_fresh_session(address); !opened) return opened.error();
        return PairedTelevision{};
    }
    std::uint16_t art_port() const override { return 8002; }
    Result<std::string> set_art_mode(bool) override { return Error("not scripted"); }
    Result<std::string> get_art_mode() override { return Error("not scripted"); }
    Result<std::string> get_art_mode_settings() override { return Error("not scripted"); }
    Result<std::string> set_art_mode_setting(const std::string&, const std::string&) override {
        return Error("not scripted");
    }

    // A live session to the same address counts as a health check; any other case opens a fresh
    // session.
    Status ensure_session(const std::string& address) override {
        if (session_) {
            if (*session_ == address) {
                calls.push_back("health");
                return success();
            }
        }
        return open_fresh_session(address);
    }
    Status open_fresh_session(const std::string& address) override {
        // For the same address no new connect is recorded. A different address replaces the
        // session with a connect line but no close line.
        if (session_ && *session_ == address) return success();
        calls.push_back("connect " + address);
        session_ = address;
        return success();
    }
    void close_session() override {
        if (session_) calls.push_back("close");
        session_.reset();
    }
    bool has_session() const { return session_.has_value(); }
    std::string address() const override { return session_.value_or(""); }
    std::string identity() const override {
        if (!session_) return {};
        auto named = identities.find(*session_);
        return named != identities.end() ? named->second : "tv@" + *session_;
    }

    // before_send sees the ids listed before the transfer and the upload date, and it may abort
    // the upload. The failing upload still counts, but only successes take an id: with
    // fail_upload_at = 2 the ids are MY_F0001, a failure, then MY_F0002.
    Result<tv::UploadedImage> upload_image(const std::filesystem::path& jpeg, const tv::UploadHooks& hooks) override {
        if (!session_) return Error("no session");
        if (hooks.before_send) {
            std::vector<std::string> before;
            for (const auto& a : artworks) before.push_back(a.content_id);
            if (auto ready = hooks.before_send(&before, image_date); !ready) return ready.error();
        }
        if (hooks.transfer_begins) hooks.transfer_begins();
        ++uploads;
        if (on_upload) on_upload(uploads);
        if (uploads == fail_upload_at) {
            calls.push_back("upload failed");
            return Error("TV closed the Art connection: end of stream");
        }
        std::string id = fmt::format("MY_F{:04}", next_id_++);
        artworks.push_back(tv::TvArtwork{.content_id = id, .category_id = "MY-C0002", .image_date = image_date});
        uploaded_files.push_back(jpeg);
        calls.push_back("upload " + id);
        return tv::UploadedImage{id, "Art API 2.03 D2D socket"};
    }
    Status select_image_verified(const std::string& content_id) override {
        if (!session_) return Error("no session");
        calls.push_back("select " + content_id);
        // failing_selects counts down one per call, and current keeps its old value while it does.
        if (failing_selects > 0) {
            --failing_selects;
            return Error(
                fmt::format("select_image was retried for {}, but the TV reports MY_F9999 as current", content_id));
        }
        current = content_id;
        return success();
    }
    Status change_matte(const std::string& content_id, const std::string& matte_id) override {
        if (!session_) return Error("no session");
        calls.push_back(fmt::format("matte {} {}", content_id, matte_id));
        return success();
    }
    Status delete_image_list(const std::string& content_id) override {
        if (!session_) return Error("no session");
        // The call is recorded even when it is refused, and a refused id stays listed.
        calls.push_back("delete " + content_id);
        if (refuse_delete.count(content_id)) return Error("the TV refused the deletion");
        std::erase_if(artworks, [&](const tv::TvArtwork& a) { return a.content_id == content_id; });
        return success();
    }
    Result<std::vector<tv::TvArtwork>> load_tv_inventory() override {
        if (!session_) return Error("no session");
        calls.push_back("inventory");
        return artworks;
    }
    Result<std::string> get_current_artwork() override {
        if (!session_) return Error("no session");
        if (current_fails) return Error("get_current_artwork timed out");
        return current;
    }
    Result<std::vector<ThumbnailBytes>> get_thumbnail_list(const std::vector<std::string>& content_ids) override {
        if (!session_) return Error("no session");
        calls.push_back(fmt::format("thumbnails {}", content_ids.size()));
        if (list_fails) return Error("TV rejected `get_thumbnail_list` with error code -1", ErrorKind::Refused);
        std::vector<ThumbnailBytes> sent;
        for (const auto& id : content_ids) {
            // Ids without stored bytes are left out silently and do not count toward
            // list_delivers_at_most.
            if (sent.size() >= list_delivers_at_most) break;
            if (auto t = thumbnails.find(id); t != thumbnails.end()) sent.emplace_back(id, t->second);
        }
        return sent;
    }
    Result<ThumbnailBytes> get_thumbnail(const std::string& content_id) override {
        if (!session_) return Error("no session");
        calls.push_back("thumbnail " + content_id);
        if (single_fails.count(content_id)) return Error("thumbnail socket timed out");
        auto t = thumbnails.find(content_id);
        if (t == thumbnails.end()) return Error("no such artwork");
        return ThumbnailBytes{content_id, t->second};
    }

    // Each id as get_thumbnail answers it; calls "single thumbnails {n}" first. The
    // channel fails (an error for the whole call) at the ids in `channel_fails_at`,
    // once each; `before_each` runs before each id is answered.
    std::set<std::string> channel_fails_at;
    std::function<void(const std::string& id)> before_each;
    std::vector<std::size_t> in_flight_asked;
    // Reaching an id in channel_fails_at ends the whole call before that id is answered and
    // removes it from the set, so a retry gets past it. If the sink returns false, the loop stops
    // early and the call still succeeds.
    Status get_thumbnails(const std::vector<std::string>& content_ids, std::size_t in_flight,
                          const tv::ThumbnailSink& each) override {
        if (!session_) return Error("no session");
        calls.push_back(fmt::format("single thumbnails {}", content_ids.size()));
        in_flight_asked.push_back(in_flight);
        for (const auto& id : content_ids) {
            if (channel_fails_at.erase(id)) return Error("timed out waiting for a response from the TV");
            if (before_each) before_each(id);
            auto got = get_thumbnail(id);
            if (!each(id, got ? Result<std::string>(std::move(got->second)) : Result<std::string>(got.error())))
                return success();
        }
        return success();
    }

    // rfind starting at position 0 can only match at the start, so this acts as a prefix test.
    std::vector<std::string> calls_starting(std::string_view prefix) const {
        std::vector<std::string> found;
        for (const auto& c : calls)
            if (c.rfind(prefix, 0) == 0) found.push_back(c);
        return found;
    }

    std::vector<std::filesystem::path> uploaded_files;

private:
    std::optional<std::string> session_;
    int next_id_ = 1;
};

// The sink of a job's events: one line per event ("UploadProgress a.jpg 0/4",
// "JobFailed Batch upload: ... [tv]", ...) and the payloads tests look into.
class RecordingEvents {
public:
    std::vector<std::string> lines;
    std::vector<WorkerEvent::ThumbnailsLoaded> thumbnail_reports;
    std::vector<std::string> tv_owned;
    std::string tv_current;
    std::string tv_id;
    std::vector<WorkerEvent::ArtworkDeleted> deletions;
    // What a JobEnv's `events` is given.
    const WorkerContext context{nullptr,
                                [this](WorkerEvent event, const std::shared_ptr<void>&) { record(std::move(event)); }};

    // Copying is deleted because context's callback captures this; a copy would still record into
    // the original.
    RecordingEvents() = default;
    RecordingEvents(const RecordingEvents&) = delete;
    RecordingEvents& operator=(const RecordingEvents&) = delete;

    void library_reloaded() { lines.push_back("LibraryLoaded"); }

    bool has_line_starting(std::string_view prefix) const {
        for (const auto& l : lines)
            if (l.rfind(prefix, 0) == 0) return true;
        return false;
    }
    // The last line but the library reloads that follow a job's outcome.
    std::string last_outcome() const {
        // Walks back past the LibraryLoaded lines that reload_library adds after a job's outcome;
        // an empty log gives "".
        for (auto line = lines.rbegin(); line != lines.rend(); ++line)
            if (*line != "LibraryLoaded") return *line;
        return "";
    }

private:
    // Each event becomes a line through describe. Three payload kinds are kept for closer checks:
    // the artwork fields are overwritten by each newer TvArtworkLoaded, while thumbnail reports
    // and deletions accumulate.
    void record(WorkerEvent event) {
        using E = WorkerEvent;
        lines.push_back(describe(event));
        if (auto* e = event.get_if<E::TvArtworkLoaded>()) {
            tv_current = e->current;
            tv_owned = e->owned;
            tv_id = e->tv_id;
        } else if (auto* e = event.get_if<E::ThumbnailsLoaded>()) {
            thumbnail_reports.push_back(*e);
        } else if (auto* e = event.get_if<E::ArtworkDeleted>()) {
            deletions.push_back(*e);
        }
    }
};

// The identity of the scripted television at the fixture's address.
inline const std::string kFixtureTv = "tv@127.0.0.9";

// A data folder in a temporary folder and a JobEnv over it.
struct JobFixture {
    easelry::testing::TempDir dir;
    // Members are initialised in declaration order, so paths, settings, state, ownership, tv,
    // events and clock exist before env refers to them; env has to stay after them.
    data::DataPaths paths = data::DataPaths::under(dir.path());
    data::Settings settings = data::default_settings();
    data::PersistentState state = data::default_state();
    data::Ownership ownership = data::default_ownership();
    ScriptedTelevision tv;
    RecordingEvents events;
    FakeWorkerClock clock;
    std::atomic<bool> cancel{false};
    std::optional<PendingRotationDisplay> pending;
    std::set<std::string> unavailable_thumbnails;
    // reload_library only records "LibraryLoaded", so tests can see when a job asked for a reload.
    JobEnv env{.paths = paths,
               .settings = settings,
               .state = state,
               .ownership = ownership,
               .television = tv,
               .events = events.context,
               .clock = clock,
               .cancel = &cancel,
               .reload_library = [this] { events.library_reloaded(); },
               .prepare = {},
               .pending_rotation = &pending,
               .unavailable_thumbnails = &unavailable_thumbnails};

    JobFixture() {
        // The collections folder exists before any job runs, and the TV address matches the one
        // that kFixtureTv names.
        std::filesystem::create_directories(paths.collections_dir);
        settings.tv_ip = "127.0.0.9";
    }
    // The uploads recorded on the television at the fixture's address.
    data::OwnedArtworks& owned_here() { return ownership.televisions[kFixtureTv]; }
};

}  // namespace easelry::worker::testing
