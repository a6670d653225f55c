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

// What the window asks of the worker. Television commands carry the address they
// work on; "folder" is always a collection's folder name under "collections".
namespace easelry::worker {

struct WorkerCommand {
    using Path = std::filesystem::path;

    struct Discover {
        std::string saved_address;
    };
    struct Connect {
        std::string address;
    };
    struct SetArtMode {
        std::string address;
        bool on = false;
    };
    struct ReadArtModeSettings {
        std::string address;
    };
    struct ApplyArtModeSetting {
        std::string address;
        std::string setting;
        std::string value;
    };
    struct RescanLibrary {
        // The user asked for it: its outcome stays in view on the page that asked, as a
        // job's result (the scan at start is no one's job).
        bool in_view = false;
    };
    struct CreateCollection {
        std::string name;
    };
    struct RenameCollection {
        std::string folder;
        std::string new_name;
    };
    struct DeleteCollection {
        std::string folder;
    };
    struct SetCollectionRotation {
        std::string folder;
        bool include = false;
    };
    struct ImportFiles {
        std::string folder;
        std::vector<Path> files;
    };
    struct ImportFolder {
        std::string folder;
        Path source;
    };
    struct ImportDropped {
        std::string folder;
        std::vector<Path> paths;
    };
    struct RemoveImages {
        std::vector<Path> images;
    };
    struct MoveImages {
        std::vector<Path> images;
        std::string folder;
    };
    struct ImportPreviousFolder {
        std::optional<Path> source;
    };
    struct UploadImages {
        std::string address;
        std::vector<Path> images;
        // Shows the batch's last image on the TV once it is uploaded.
        bool show_last = false;
        bool refresh_after = false;
    };
    struct MirrorCollections {
        std::string address;
        std::vector<Path> uploads;
        std::vector<std::string> deletions;
        std::uint64_t kept = 0;
        // The television the deletions were planned for; they go to no other.
        std::string tv_id;
    };
    struct RefreshTvArtwork {
        std::string address;
    };
    struct DisplayArtwork {
        std::string address;
        std::string content_id;
    };
    struct DeleteTvArtwork {
        std::string address;
        std::string content_id;
        std::string tv_id;  // the television whose artwork list the user chose from
        // What the confirmation told the user: an upload of the program on that television,
        // or not. The worker deletes only when its records say the same.
        bool owned = false;
    };
    struct DeleteDuplicates {
        std::string address;
        std::vector<std::string> content_ids;
        std::string tv_id;  // the television whose thumbnails were compared
    };
    struct RemoveMattes {
        std::string address;
        std::vector<std::string> content_ids;
    };
    struct SaveSettings {
        data::Settings settings;
    };
    struct RunRotationNow {};

    using Variant =
        std::variant<Discover, Connect, SetArtMode, ReadArtModeSettings, ApplyArtModeSetting, RescanLibrary,
                     CreateCollection, RenameCollection, DeleteCollection, SetCollectionRotation, ImportFiles,
                     ImportFolder, ImportDropped, RemoveImages, MoveImages, ImportPreviousFolder, UploadImages,
                     MirrorCollections, RefreshTvArtwork, DisplayArtwork, DeleteTvArtwork, DeleteDuplicates,
                     RemoveMattes, SaveSettings, RunRotationNow>;

    Variant value;
    // Whom the shell queued it for; the worker hands it back in WorkBegun, untouched.
    int origin = -1;

    template <class T>
    requires std::is_constructible_v<Variant, T&&> &&
        (!std::is_same_v<std::remove_cvref_t<T>, WorkerCommand>)WorkerCommand(T&& command)
        : value(std::forward<T>(command)) {}
};

}  // namespace easelry::worker
