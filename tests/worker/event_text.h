/*
 * Turns each worker event into text so that recorded sequences can be compared as strings.
 * describe visits the event's variant and formats the contents of the events tests inspect; the
 * rest return only their name. event_name cuts that text at the first space. The static_assert in
 * the final branch makes an event type with no branch a compile error, so every new WorkerEvent
 * alternative needs its text here.
 */
#pragma once

#include <filesystem>
#include <string>
#include <type_traits>
#include <variant>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "worker/worker_event.h"

// The test recorders' text of a worker event: its name first ("UploadProgress"), then
// for the events tests compare by their text what they carry ("UploadProgress a.jpg 0/4",
// "JobFailed Batch upload: ... [tv]").
namespace easelry::worker::testing {

inline std::string describe(const WorkerEvent& event) {
    using E = WorkerEvent;
    // The generic lambda is instantiated per alternative, and if constexpr keeps only the matching
    // branch, so each branch may use fields that only its own type has.
    return std::visit(
        [](const auto& e) -> std::string {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, E::WorkBegun>) {
                // source is printed as its underlying number.
                return fmt::format("WorkBegun {} {}", static_cast<int>(e.source), e.origin);
            } else if constexpr (std::is_same_v<T, E::JobStarted>) {
                return fmt::format("JobStarted {} | {}", e.status, e.activity);
            } else if constexpr (std::is_same_v<T, E::JobFailed>) {
                // " [tv]" is appended only when tv_lost is set, so a test can tell a lost
                // connection from its text alone.
                return fmt::format("JobFailed {}: {}{}", e.job, e.message, e.tv_lost ? " [tv]" : "");
            } else if constexpr (std::is_same_v<T, E::JobFinished>) {
                std::string line = "JobFinished " + e.message;
                for (const auto& note : e.notes) line += " + " + note;
                return line;
            } else if constexpr (std::is_same_v<T, E::ImportProgress>) {
                return fmt::format("ImportProgress {} {}/{}", e.name, e.index, e.total);
            } else if constexpr (std::is_same_v<T, E::UploadProgress>) {
                // Only the file name is kept, so a name of dir/a.jpg at index 0 of 4 reads
                // "UploadProgress a.jpg 0/4".
                return fmt::format("UploadProgress {} {}/{}", std::filesystem::path(e.name).filename().string(),
                                   e.index, e.total);
            } else if constexpr (std::is_same_v<T, E::UploadFinished>) {
                // A missing last_displayed shows as "-". Skipped and trimmed appear only when
                // non-empty and are comma-joined. For example: "UploadFinished - 3/4 skipped
                // b.jpg".
                return fmt::format("UploadFinished {} {}/{}{}{}", e.last_displayed.value_or("-"), e.done, e.total,
                                   e.skipped.empty() ? "" : fmt::format(" skipped {}", fmt::join(e.skipped, ",")),
                                   e.trimmed.empty() ? "" : fmt::format(" trimmed {}", fmt::join(e.trimmed, ",")));
            } else if constexpr (std::is_same_v<T, E::UploadSkipped>) {
                return fmt::format("UploadSkipped {}: {}", e.name, e.error);
            } else if constexpr (std::is_same_v<T, E::TvArtworkLoaded>) {
                return fmt::format("TvArtworkLoaded {}", e.artworks.size());
            } else if constexpr (std::is_same_v<T, E::ThumbnailsLoaded>) {
                // The + number counts the thumbnails carried by this one event, and loaded/total
                // gives the overall progress.
                return fmt::format("ThumbnailsLoaded +{} {}/{}", e.thumbnails.size(), e.loaded, e.total);
            } else if constexpr (std::is_same_v<T, E::ArtworkDeleted>) {
                return "ArtworkDeleted " + e.line;
            } else if constexpr (std::is_same_v<T, E::DiscoveryFinished>) {
                return "DiscoveryFinished";
            } else if constexpr (std::is_same_v<T, E::Connected>) {
                return "Connected";
            } else if constexpr (std::is_same_v<T, E::ArtModeState>) {
                return "ArtModeState";
            } else if constexpr (std::is_same_v<T, E::ArtModeSettings>) {
                return "ArtModeSettings";
            } else if constexpr (std::is_same_v<T, E::LibraryLoaded>) {
                return "LibraryLoaded";
            } else if constexpr (std::is_same_v<T, E::MirrorProgress>) {
                return "MirrorProgress";
            } else if constexpr (std::is_same_v<T, E::MirrorFinished>) {
                return "MirrorFinished";
            } else if constexpr (std::is_same_v<T, E::DuplicateProgress>) {
                return "DuplicateProgress";
            } else if constexpr (std::is_same_v<T, E::DuplicatesFinished>) {
                return "DuplicatesFinished";
            } else if constexpr (std::is_same_v<T, E::MatteProgress>) {
                return "MatteProgress";
            } else if constexpr (std::is_same_v<T, E::MatteFinished>) {
                return "MatteFinished";
            } else if constexpr (std::is_same_v<T, E::SettingsSaved>) {
                return "SettingsSaved";
            } else if constexpr (std::is_same_v<T, E::ScanProgress>) {
                return "ScanProgress";
            } else if constexpr (std::is_same_v<T, E::OtherTelevision>) {
                return "OtherTelevision";
            } else if constexpr (std::is_same_v<T, E::UploadConfirming>) {
                return "UploadConfirming " + e.name;
            } else if constexpr (std::is_same_v<T, E::UploadsMatched>) {
                std::string line = fmt::format("UploadsMatched unmatched {}", e.unmatched);
                for (const auto& named : e.named) line += " + " + named;
                return line;
            } else {
                // The condition depends on T, so the assertion fires only when this branch is
                // instantiated, which happens for an event type with no branch above.
                static_assert(!sizeof(T), "every event has a text");
            }
        },
        event.value);
}

// The name alone ("JobStarted"), for comparing whole sequences.
inline std::string event_name(const WorkerEvent& event) {
    std::string text = describe(event);
    // If the text has no space, find returns npos and substr keeps the whole text. "ArtworkDeleted
    // Mirror folder ..." becomes "ArtworkDeleted".
    return text.substr(0, text.find(' '));
}

}  // namespace easelry::worker::testing
