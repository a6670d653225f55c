#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "data/settings.h"
#include "library/collections/manifest.h"
#include "library/library_image.h"
#include "tv/art/art_artwork_requests.h"
#include "tv/art/art_device_summary.h"
#include "tv/device/discovered_tv.h"

// What the worker tells the window. Each event owns its payload; progress events
// carry the zero-based index of the item about to be processed and the job's total.
namespace easelry::worker {

struct WorkerEvent {
    // The worker takes up a piece of work: a queued command (with the command's
    // origin), thumbnails left over by a refresh, the daily rotation that fell due, or
    // at start the telling of record files it could not read. The events up to the
    // next WorkBegun are that work's.
    struct WorkBegun {
        enum class Source { Command, ThumbnailResume, Rotation, Records };
        Source source = Source::Command;
        int origin = -1;
    };
    struct JobStarted {
        std::string status;
        std::string activity;
    };
    struct DiscoveryFinished {
        std::vector<tv::DiscoveredTv> televisions;
    };
    struct Connected {
        tv::DeviceSummary device;
        std::string auth_status;
        std::string data_folder;
        data::Settings settings;
        // The records name another television than this one (tv_identity.h).
        bool different_tv = false;
    };
    // A job other than Connect opened a session that reached another television than
    // the one the records last followed (a reset set at the saved address, a newly
    // typed address). Its marks came before, in a LibraryLoaded, where they changed.
    struct OtherTelevision {};
    struct ArtModeState {
        std::string state;
        std::string response;
    };
    struct ArtModeSettings {
        std::string text;
    };
    struct LibraryLoaded {
        std::vector<library::LibraryImage> images;
        std::vector<library::Collection> collections;
        // Activity lines: the folders and links this scan passed over, with the reason,
        // that the scan before it had not passed over too (each is told once).
        std::vector<std::string> notes = {};
        // The scan is the job's result (a rescan the user asked for): the outcome stays in
        // view on the page that started it, as JobFinished::in_view.
        bool in_view = false;
    };
    struct ImportProgress {
        std::string name;
        std::uint64_t index = 0;
        std::uint64_t total = 0;
    };
    struct JobFinished {
        std::string message;
        std::optional<std::string> select_folder;
        // Activity lines after the message: what the job passed over, by name.
        std::vector<std::string> notes = {};
        // The outcome stays in view on the page that started the job, also where that
        // page shows no outcomes (an import's counts).
        bool in_view = false;
        // Not empty: the job left files out, and the outcome is no plain success; this
        // is its cause ("a.jpg: Permission denied; ...").
        std::string failure = {};
    };
    struct UploadProgress {
        std::string name;
        std::uint64_t index = 0;
        std::uint64_t total = 0;
    };
    // The image of the upload under way is sent; the television is yet to confirm it
    // ("image_added", up to 35 s). `name` as the collections show it ("Lakes/a.jpg").
    struct UploadConfirming {
        std::string name;
    };
    struct UploadFinished {
        std::optional<std::string> last_displayed;
        std::uint64_t done = 0;
        std::uint64_t total = 0;
        // File names of the images skipped because their files could not be read.
        std::vector<std::string> skipped = {};
        // The batch stopped at the user's cancel before its last item.
        bool cancelled = false;
        // Content IDs the rotation's retention trim deleted after the upload.
        std::vector<std::string> trimmed = {};
    };
    // A library scan at work: `done` of `total` images looked at (both 0 while the
    // folders are still being walked).
    struct ScanProgress {
        std::uint64_t done = 0;
        std::uint64_t total = 0;
    };
    // An image of a batch whose file cannot be read or decoded; the batch goes on.
    struct UploadSkipped {
        std::string name;
        std::string error;
    };
    struct MirrorProgress {
        std::string verb;
        std::string item;
        std::uint64_t index = 0;
        std::uint64_t total = 0;
    };
    struct MirrorFinished {
        std::uint64_t uploaded = 0;
        std::uint64_t deleted = 0;
        std::uint64_t kept = 0;
        std::uint64_t skipped = 0;
        bool cancelled = false;
    };
    struct DuplicateProgress {
        std::string content_id;
        std::uint64_t index = 0;
        std::uint64_t total = 0;
    };
    struct DuplicatesFinished {
        std::uint64_t deleted = 0;
        std::uint64_t total = 0;
    };
    struct MatteProgress {
        std::string content_id;
        std::uint64_t index = 0;
        std::uint64_t total = 0;
    };
    struct MatteFinished {
        std::uint64_t done = 0;
        std::uint64_t total = 0;
    };
    struct TvArtworkLoaded {
        std::vector<tv::TvArtwork> artworks;
        std::string current;
        std::vector<std::string> owned;
        // The television the list came from; the window's previews use its records.
        std::string tv_id;
    };
    struct ThumbnailsLoaded {
        std::vector<std::pair<std::string, std::filesystem::path>> thumbnails;
        std::vector<std::string> unavailable;
        std::optional<std::string> error;
        std::uint64_t loaded = 0;
        std::uint64_t total = 0;
    };
    struct SettingsSaved {
        data::Settings settings;
        // A save the worker made on its own (a reconnect, an import): the window only
        // takes the copy; the answer to the window's own SaveSettings is not quiet.
        bool quiet = false;
    };
    struct JobFailed {
        std::string job;
        std::string message;
        bool tv_lost = false;
    };
    // A connection settled the uploads the program had no confirmation of: uploads
    // whose "image_added" never came, and records of an earlier version.
    struct UploadsMatched {
        // An activity line for each upload named ("The upload of Lakes/a.jpg that the TV
        // had not confirmed is MY_F0006 on the TV").
        std::vector<std::string> named;
        // Uploads that could not be matched with this television: nothing deletes them.
        std::uint64_t unmatched = 0;
    };
    // An artwork that a job deleted from the television: the activity line that says
    // so, and the library images whose "On TV" mark goes with it.
    struct ArtworkDeleted {
        std::string line;
        std::vector<std::string> library_keys;
        // The deletion was the whole job (Delete on TV Art): the job's outcome, which
        // the refresh after it leaves in view.
        std::optional<std::string> outcome = std::nullopt;
    };

    using Variant =
        std::variant<WorkBegun, JobStarted, DiscoveryFinished, Connected, ArtModeState, ArtModeSettings, LibraryLoaded,
                     ImportProgress, JobFinished, UploadProgress, UploadFinished, MirrorProgress, MirrorFinished,
                     DuplicateProgress, DuplicatesFinished, MatteProgress, MatteFinished, TvArtworkLoaded,
                     ThumbnailsLoaded, SettingsSaved, JobFailed, UploadSkipped, ScanProgress, ArtworkDeleted,
                     OtherTelevision, UploadConfirming, UploadsMatched>;

    Variant value;

    template <class T>
    requires std::is_constructible_v<Variant, T&&> &&
        (!std::is_same_v<std::remove_cvref_t<T>, WorkerEvent>)WorkerEvent(T&& event)
        : value(std::forward<T>(event)) {}

    template <class T>
    const T* get_if() const {
        return std::get_if<T>(&value);
    }
};

}  // namespace easelry::worker
