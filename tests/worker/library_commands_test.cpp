/*
 * Runs the worker's library commands through the worker fixtures and checks four things: the
 * events sent to the window, the files left on disk, the state and ownership records saved, and
 * the log. The commands are create, rename and delete collection, the rotation switch, move,
 * remove, import, rescan and import of the previous folder. LibraryFixture starts a worker and
 * adds helpers that make collections and images and read back the saved library keys. Each test
 * checks that every job, failed or not, ends with a LibraryLoaded event. Several tests stop the
 * worker, rewrite its record files and start it again before running the command under test.
 */
#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/utf8.h"
#include "data/json_store.h"
#include "data/platform/file_io.h"
#include "library/collections/collection_folders.h"
#include "library/image_fixtures.h"
#include "worker/file_moves.h"
#include "worker/job_test_support.h"
#include "worker/worker_fixture.h"

namespace easelry::worker {
namespace {

namespace fs = std::filesystem;
using testing::describe;
using testing::event_names;
using testing::events_of;
using ::testing::HasSubstr;
using testing::only_event;
using testing::WorkerFixture;
using Names = std::vector<std::string>;

struct LibraryFixture : WorkerFixture {
    // The worker starts as the fixture is built, so every test can run commands at once.
    LibraryFixture() { start(); }

    // Returns the folder that the JobFinished event selects. That folder can differ from the name
    // given, because the folder rules change some names.
    std::string make_collection(const std::string& name) {
        auto events = run(WorkerCommand::CreateCollection{name});
        return *only_event<WorkerEvent::JobFinished>(events).select_folder;
    }
    // Writes a 32 by 18 gradient JPEG; different seeds give different pictures, so the images are
    // not twins.
    fs::path add_image(const std::string& folder, const std::string& file, int seed = 0) {
        return library::fixtures::write_image(collection(folder) / file, library::fixtures::gradient(32, 18, 3, seed),
                                              library::ImageFormat::Jpeg);
    }
    // Reads the library keys from the state saved on disk, not from the worker's memory.
    std::vector<std::string> keys() {
        std::vector<std::string> out;
        auto state = data::load_state(paths);
        for (const auto& [key, record] : state->library) out.push_back(key);
        return out;
    }
    // Relative paths of the images in the one LibraryLoaded event of `events`.
    static std::vector<std::string> loaded_keys(const std::vector<WorkerEvent>& events) {
        std::vector<std::string> out;
        for (const auto& image : only_event<WorkerEvent::LibraryLoaded>(events).images)
            out.push_back(image.relative_path);
        return out;
    }
};

TEST(LibraryCommands, CreateRenameAndDeleteACollection) {
    LibraryFixture f;
    // The blanks around the name are trimmed, in the message and in the folder alike.
    auto created = f.run(WorkerCommand::CreateCollection{"  Landscapes "});
    EXPECT_EQ(event_names(created), (Names{"JobFinished", "LibraryLoaded"}));
    auto finished = only_event<WorkerEvent::JobFinished>(created);
    EXPECT_EQ(finished.message, "Created the collection \"Landscapes\"");
    EXPECT_EQ(finished.select_folder, "Landscapes");
    // Each job's result stays in view on its page until the next job there.
    EXPECT_TRUE(finished.in_view);
    auto loaded = only_event<WorkerEvent::LibraryLoaded>(created);
    ASSERT_EQ(loaded.collections.size(), 1u);
    EXPECT_EQ(loaded.collections[0].name, "Landscapes");
    EXPECT_NE(f.log_text().find("[INFO] Created the collection \"Landscapes\""), std::string::npos);
    // The reload after a job is not its result; a rescan's is (the scan at start is no one's job).
    EXPECT_FALSE(loaded.in_view);
    EXPECT_FALSE(only_event<WorkerEvent::LibraryLoaded>(f.run(WorkerCommand::RescanLibrary{})).in_view);

    f.add_image("Landscapes", "lake.jpg");
    // A rescan asked for with `in_view` set carries that flag on its LibraryLoaded event.
    auto rescanned = f.run(WorkerCommand::RescanLibrary{.in_view = true});
    EXPECT_TRUE(only_event<WorkerEvent::LibraryLoaded>(rescanned).in_view);
    // The image was shown once and uploaded: its record and ownership follow the rename.
    auto state = *data::load_state(f.paths);
    // The image gets a display count and becomes the current file. The records are written while
    // the worker is stopped, and the worker is started again to run on them.
    state.library.at("Landscapes/lake.jpg").display_count = 4;
    state.current_local_file = "Landscapes/lake.jpg";
    f.stop();
    f.write_state(state);
    data::Ownership ownership;
    ownership.televisions["tv-a"]["MY_F1"] =
        data::OwnedArtwork{.content_id = "MY_F1", .source_path = "Landscapes/lake.jpg"};
    f.write_ownership(ownership);
    f.start();

    auto renamed = f.run(WorkerCommand::RenameCollection{"Landscapes", "Lakes"});
    EXPECT_EQ(event_names(renamed), (Names{"JobFinished", "LibraryLoaded"}));
    EXPECT_EQ(only_event<WorkerEvent::JobFinished>(renamed).message, "Renamed the collection to \"Lakes\"");
    EXPECT_EQ(only_event<WorkerEvent::JobFinished>(renamed).select_folder, "Lakes");
    EXPECT_TRUE(only_event<WorkerEvent::JobFinished>(renamed).in_view);
    EXPECT_EQ(LibraryFixture::loaded_keys(renamed), Names{"Lakes/lake.jpg"});
    auto after = *data::load_state(f.paths);
    EXPECT_EQ(after.library.at("Lakes/lake.jpg").display_count, 4u);
    EXPECT_EQ(after.current_local_file, "Lakes/lake.jpg");
    EXPECT_EQ(data::load_ownership(f.paths)->televisions.at("tv-a").at("MY_F1").source_path, "Lakes/lake.jpg");

    // The same name with other blanks: success, nothing renamed.
    auto same = f.run(WorkerCommand::RenameCollection{"Lakes", " Lakes "});
    EXPECT_EQ(only_event<WorkerEvent::JobFinished>(same).message, "Renamed the collection to \"Lakes\"");
    EXPECT_TRUE(fs::is_directory(f.collection("Lakes")));

    auto deleted = f.run(WorkerCommand::DeleteCollection{"Lakes"});
    EXPECT_EQ(event_names(deleted), (Names{"JobFinished", "LibraryLoaded"}));
    EXPECT_EQ(only_event<WorkerEvent::JobFinished>(deleted).message, "Deleted the collection \"Lakes\" and its images");
    // After a delete no folder is selected.
    EXPECT_FALSE(only_event<WorkerEvent::JobFinished>(deleted).select_folder);
    EXPECT_TRUE(only_event<WorkerEvent::JobFinished>(deleted).in_view);
    EXPECT_FALSE(fs::exists(f.collection("Lakes")));
    EXPECT_TRUE(f.keys().empty());
    EXPECT_FALSE(data::load_state(f.paths)->current_local_file);
    // The ownership record still names the old path: deleting a collection does not change
    // ownership.
    EXPECT_EQ(data::load_ownership(f.paths)->televisions.at("tv-a").size(), 1u);  // ownership is not changed
}

TEST(LibraryCommands, FailuresAreReportedAndStillFollowedByAReload) {
    LibraryFixture f;
    f.make_collection("Kept");
    struct Case {
        WorkerCommand command;
        std::string job;
        std::string message;
    };
    std::vector<Case> cases = {
        {WorkerCommand::CreateCollection{"   "}, "New collection", "Enter a name for the collection"},
        {WorkerCommand::RenameCollection{"Kept", " "}, "Rename collection", "Enter a name for the collection"},
        {WorkerCommand::RenameCollection{"Gone", "New"}, "Rename collection", "Collection \"Gone\" no longer exists"},
        {WorkerCommand::DeleteCollection{"Gone"}, "Delete collection", "Collection \"Gone\" no longer exists"},
        {WorkerCommand::SetCollectionRotation{"Gone", true}, "Collection rotation",
         "Collection \"Gone\" no longer exists"},
        {WorkerCommand::MoveImages{{}, "Gone"}, "Move images", "Collection \"Gone\" no longer exists"},
        {WorkerCommand::MoveImages{{}, "../Kept"}, "Move images", "Collection \"../Kept\" no longer exists"},
        {WorkerCommand::ImportFolder{"Kept", f.base.path() / "empty"}, "Import folder",
         "That folder contains no supported images"},
        {WorkerCommand::ImportDropped{"Kept", {}}, "Import", "Nothing that was dropped holds a supported image"},
        {WorkerCommand::ImportFolder{"Kept", (f.base.path() / "empty").string() + std::string(1, '\0') + "/x"},
         "Import folder",
         fmt::format("Scanning {}: the path holds a NUL character", (f.base.path() / "empty").string())},
    };
    // The "empty" folder is made only after the cases are listed. No case runs before the loop
    // below, so it exists by the time it is needed.
    fs::create_directories(f.base.path() / "empty");
    easelry::testing::write_file(f.base.path() / "empty" / "notes.txt", "not an image");
    // Each failure gives exactly one JobFailed, with the job's title and message, and it is not
    // marked as a lost television. The reload still comes last.
    for (auto& c : cases) {
        auto events = f.run(c.command);
        auto names = event_names(events);
        ASSERT_GE(names.size(), 2u) << c.message;
        EXPECT_EQ(names.back(), "LibraryLoaded") << c.message;
        auto failed = only_event<WorkerEvent::JobFailed>(events);
        EXPECT_EQ(failed.job, c.job);
        EXPECT_EQ(failed.message, c.message);
        EXPECT_FALSE(failed.tv_lost);
    }
    EXPECT_NE(f.log_text().find("[ERROR] Delete collection: Collection \"Gone\" no longer exists"), std::string::npos);
}

TEST(LibraryCommands, RotationFlagIsStoredInTheManifest) {
    LibraryFixture f;
    f.make_collection("Portraits");
    // The switch is kept in the manifest and shows on the next LibraryLoaded as
    // `include_in_rotation`.
    auto events = f.run(WorkerCommand::SetCollectionRotation{"Portraits", false});
    EXPECT_EQ(only_event<WorkerEvent::JobFinished>(events).message, "\"Portraits\" is out of the rotation");
    EXPECT_TRUE(only_event<WorkerEvent::JobFinished>(events).in_view);
    EXPECT_FALSE(only_event<WorkerEvent::LibraryLoaded>(events).collections.at(0).include_in_rotation);
    events = f.run(WorkerCommand::SetCollectionRotation{"Portraits", true});
    EXPECT_EQ(only_event<WorkerEvent::JobFinished>(events).message, "\"Portraits\" is in the rotation");
    EXPECT_TRUE(only_event<WorkerEvent::JobFinished>(events).in_view);
}

// Every text that names a collection uses the name the user gave it, also when the
// folder rules changed that name and when the folder has gone since.
TEST(LibraryCommands, TextsNameTheCollectionAsTheUserNamedIt) {
    // The colon, slash and question mark make the folder name differ from the collection name, and
    // the assertion holds the test to that case.
    const std::string name = "Art: 2024/25?";
    const std::string folder = library::collection_folder_name(name);
    ASSERT_NE(folder, name);
    const std::string gone_text = fmt::format("Collection \"{}\" no longer exists", name);
    using Run = std::function<std::vector<WorkerEvent>(LibraryFixture&)>;
    // Makes the collection and checks that it got the expected folder.
    auto named = [&](LibraryFixture& f) {
        EXPECT_EQ(f.make_collection(name), folder);
        return folder;
    };
    // The collection as the user saw it, its folder since removed by hand.
    auto removed = [&](LibraryFixture& f) {
        named(f);
        fs::remove_all(f.collection(folder));
        return folder;
    };
    // An image outside the collections folder, used as a source for imports.
    auto source = [](LibraryFixture& f) {
        return library::fixtures::write_image(f.base.path() / "in" / "lake.jpg", library::fixtures::gradient(32, 18),
                                              library::ImageFormat::Jpeg);
    };
    // Each case has a run that should succeed and, where a failure can name a collection, a run
    // that should fail. Both must use the user's name and never the folder's.
    struct Case {
        std::string job;
        Run done;
        std::string done_text;
        Run failed;  // none where no failure names a collection
        std::string failed_text;
    };
    const std::vector<Case> cases = {
        {"create", [&](LibraryFixture& f) { return f.run(WorkerCommand::CreateCollection{name}); },
         fmt::format("Created the collection \"{}\"", name), nullptr, ""},
        {"rename",
         [&](LibraryFixture& f) {
             const std::string before = f.make_collection("Sale");
             return f.run(WorkerCommand::RenameCollection{before, name});
         },
         fmt::format("Renamed the collection to \"{}\"", name),
         [&](LibraryFixture& f) {
             return f.run(WorkerCommand::RenameCollection{removed(f), "Sale"});
         },
         gone_text},
        {"delete", [&](LibraryFixture& f) { return f.run(WorkerCommand::DeleteCollection{named(f)}); },
         fmt::format("Deleted the collection \"{}\" and its images", name),
         [&](LibraryFixture& f) {
             // Something else now lies where the folder was.
             easelry::testing::write_file(f.collection(removed(f)), "not a folder");
             return f.run(WorkerCommand::DeleteCollection{folder});
         },
         gone_text},
        {"rotation switch",
         [&](LibraryFixture& f) {
             return f.run(WorkerCommand::SetCollectionRotation{named(f), false});
         },
         fmt::format("\"{}\" is out of the rotation", name),
         [&](LibraryFixture& f) {
             return f.run(WorkerCommand::SetCollectionRotation{removed(f), true});
         },
         gone_text},
        {"move",
         [&](LibraryFixture& f) {
             named(f);
             f.make_collection("Sale");
             return f.run(WorkerCommand::MoveImages{{f.add_image("Sale", "lake.jpg")}, folder});
         },
         fmt::format("Moved 1 image(s) to \"{}\"", name),
         [&](LibraryFixture& f) {
             f.make_collection("Sale");
             const fs::path image = f.add_image("Sale", "lake.jpg");
             return f.run(WorkerCommand::MoveImages{{image}, removed(f)});
         },
         gone_text},
        {"import",
         [&](LibraryFixture& f) {
             return f.run(WorkerCommand::ImportFiles{named(f), {source(f)}});
         },
         fmt::format("Imported 1 image(s) into \"{}\"", name),
         [&](LibraryFixture& f) {
             return f.run(WorkerCommand::ImportFiles{removed(f), {source(f)}});
         },
         gone_text},
    };
    // Each run uses a fresh fixture. In every event it sends, the description must not contain the
    // folder name.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.job);
        {
            LibraryFixture f;
            auto events = c.done(f);
            EXPECT_EQ(only_event<WorkerEvent::JobFinished>(events).message, c.done_text);
            for (const auto& event : events)
                EXPECT_EQ(describe(event).find(folder), std::string::npos) << describe(event);
        }
        if (!c.failed) continue;
        LibraryFixture f;
        auto events = c.failed(f);
        EXPECT_EQ(only_event<WorkerEvent::JobFailed>(events).message, c.failed_text);
        for (const auto& event : events) EXPECT_EQ(describe(event).find(folder), std::string::npos) << describe(event);
    }
}

TEST(LibraryCommands, RemoveCountsDeletedFilesAndDropsRecordsOfMissingOnes) {
    LibraryFixture f;
    f.make_collection("A");
    auto one = f.add_image("A", "one.jpg", 1);
    auto two = f.add_image("A", "two.jpg", 2);
    auto three = f.add_image("A", "three.jpg", 3);
    f.run(WorkerCommand::RescanLibrary{});
    // two.jpg is removed by hand after the scan recorded it. It is not counted as removed, but its
    // record is still dropped, so no keys are left.
    fs::remove(two);  // gone by hand since the scan
    auto events = f.run(WorkerCommand::RemoveImages{{one, two, three}});
    EXPECT_EQ(event_names(events), (Names{"JobStarted", "JobFinished", "LibraryLoaded"}));
    EXPECT_EQ(only_event<WorkerEvent::JobStarted>(events).activity, "Deleting 3 image(s) from the collection");
    EXPECT_EQ(only_event<WorkerEvent::JobFinished>(events).message, "Removed 2 image(s)");
    EXPECT_TRUE(only_event<WorkerEvent::JobFinished>(events).in_view);
    EXPECT_TRUE(f.keys().empty());
    // A finished removal is not written to the log.
    EXPECT_EQ(f.log_text().find("[INFO] Removed 2 image(s)"), std::string::npos);  // not logged
}

// The causes of one failure follow each other as the log writes the lines of a text,
// so the window shows them as the log does.
TEST(LibraryCommands, SeveralCausesOfOneFailureAreJoinedAsTheLogJoinsLines) {
    LibraryFixture f;
    f.make_collection("A");
    f.make_collection("B");
    const fs::path outside = f.base.path() / "precious.jpg";
    easelry::testing::write_file(outside, "keep me");
    fs::create_directories(f.collection("A") / "s1.jpg");
    // The causes of one failure are joined with " | ". Each names the file by its file name only,
    // in the order given.
    const std::string joined = "precious.jpg: not inside the collections folder | s1.jpg: is a folder, not an image";
    auto removed = f.run(WorkerCommand::RemoveImages{{outside, f.collection("A") / "s1.jpg"}});
    EXPECT_EQ(only_event<WorkerEvent::JobFailed>(removed).message, joined);
    auto moved = f.run(WorkerCommand::MoveImages{{outside, f.collection("A") / "s1.jpg"}, "B"});
    EXPECT_EQ(only_event<WorkerEvent::JobFailed>(moved).message, joined);
    // In the log the joined causes stand on one line, ended by a newline.
    EXPECT_NE(f.log_text().find("[ERROR] Remove images: " + joined + "\n"), std::string::npos) << f.log_text();
}

TEST(LibraryCommands, RemoveAndMoveRefusePathsOutsideTheCollectionsFolder) {
    LibraryFixture f;
    f.make_collection("A");
    f.make_collection("B");
    const fs::path outside = f.base.path() / "precious.jpg";
    easelry::testing::write_file(outside, "keep me");
    // The ".." parts lead out of the collections folder even though the path starts inside
    // collection A.
    const fs::path sneaky = f.collection("A") / ".." / ".." / ".." / "precious.jpg";
    // A link inside collection A that leads to the base folder, so a path through it reaches the
    // file outside.
    fs::create_directory_symlink(f.base.path(), f.collection("A") / "link");
    const fs::path through_link = f.collection("A") / "link" / "precious.jpg";

    // All three ways are refused for remove and for move. The outside file keeps its bytes and B
    // stays empty.
    for (const fs::path& path : {outside, sneaky, through_link}) {
        auto removed = f.run(WorkerCommand::RemoveImages{{path}});
        auto failed = only_event<WorkerEvent::JobFailed>(removed);
        EXPECT_EQ(failed.job, "Remove images");
        EXPECT_EQ(failed.message, "precious.jpg: not inside the collections folder");
        auto moved = f.run(WorkerCommand::MoveImages{{path}, "B"});
        EXPECT_EQ(only_event<WorkerEvent::JobFailed>(moved).job, "Move images");
        EXPECT_EQ(easelry::testing::read_file(outside), "keep me");
    }
    EXPECT_TRUE(fs::is_empty(f.collection("B")));
    EXPECT_NE(f.log_text().find("[ERROR] Refused to remove"), std::string::npos);
    EXPECT_NE(f.log_text().find("[ERROR] Refused to move"), std::string::npos);
}

// Every file is listed once, in the collection where it lies, and the rows of the
// collection that holds a link, removed, moved or deleted with it, take nothing that
// lies elsewhere.
TEST(LibraryCommands, LinksListEachFileOnceWhereItLiesAndRemoveNothingElsewhere) {
    // Fav is the collection that holds the link. The other lists say what the scan should tell
    // once, which paths through a link a move and a remove refuse, which file links go as rows,
    // and which links are listed as files of their own.
    struct Case {
        const char* what;
        std::function<void(LibraryFixture&)> link;  // made in "Fav"
        Names passed_over;                          // told once in Activity
        Names refused;                              // paths through a link, below the collections folder
        Names removed_as_links;                     // file links in Fav, sent as rows
        Names also_listed = {};                     // links listed as files of their own
    };
    const std::string listed_once = "in the collections folder; each image is listed once, where it lies";
    const std::vector<Case> cases = {
        {"a link to a sibling collection",
         [](LibraryFixture& f) { fs::create_directory_symlink("../Beach", f.collection("Fav") / "beach"); },
         {"Passed over the linked folder \"Fav/beach\": it leads to \"Beach\" " + listed_once},
         {"Fav/beach/b0.jpg", "Fav/beach/b1.jpg"},
         {}},
        {"a link to the collections folder",
         [](LibraryFixture& f) { fs::create_directory_symlink("..", f.collection("Fav") / "all"); },
         {"Passed over the linked folder \"Fav/all\": it leads back to the collections folder, which holds it"},
         {"Fav/all/Beach/b2.jpg", "Fav/all/.kept/h.jpg"},
         {}},
        {"a loop",
         [](LibraryFixture& f) {
             fs::create_directory_symlink("../Beach", f.collection("Fav") / "beach");
             fs::create_directory_symlink("../Fav", f.collection("Beach") / "fav");
             fs::create_directory_symlink("..", f.collection("Fav") / "sub" / "up");
         },
         {"Passed over the linked folder \"Beach/fav\": it leads to \"Fav\" " + listed_once,
          "Passed over the linked folder \"Fav/beach\": it leads to \"Beach\" " + listed_once,
          "Passed over the linked folder \"Fav/sub/up\": it leads back to \"Fav\", which holds it"},
         {"Fav/beach/fav/beach/b0.jpg", "Fav/sub/up/sub/s.jpg"},
         {}},
        {"a file link to another collection's image",
         [](LibraryFixture& f) { fs::create_symlink("../Beach/b1.jpg", f.collection("Fav") / "b1.jpg"); },
         {"Passed over the linked file \"Fav/b1.jpg\": it leads to \"Beach/b1.jpg\" " + listed_once},
         {},
         {"Fav/b1.jpg"}},
        {"a link out of the collections folder",
         [](LibraryFixture& f) {
             fs::create_directory_symlink(f.base.path() / "outside", f.collection("Fav") / "out");
         },
         {"Passed over the linked folder \"Fav/out\": it leads outside the collections folder"},
         {"Fav/out/keep.jpg"},
         {}},
        {"a file link to an image outside every collection",
         [](LibraryFixture& f) { fs::create_symlink("../.kept/h.jpg", f.collection("Fav") / "h.jpg"); },
         {},
         {},
         {},
         {"Fav: Fav/h.jpg"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LibraryFixture f;
        // Every case starts from the same layout. Beach holds three images. ".kept" holds an image
        // inside the collections folder but in no collection made by a command. "outside" lies
        // beyond the collections folder. Fav holds f.jpg and sub/s.jpg.
        for (const char* name : {"Beach", "Fav", "Other"}) f.make_collection(name);
        std::vector<fs::path> elsewhere;  // every file that lies outside Fav
        for (const char* name : {"b0.jpg", "b1.jpg", "b2.jpg"}) elsewhere.push_back(f.add_image("Beach", name));
        elsewhere.push_back(library::fixtures::write_image(f.paths.collections_dir / ".kept" / "h.jpg",
                                                           library::fixtures::gradient(32, 18),
                                                           library::ImageFormat::Jpeg));
        elsewhere.push_back(library::fixtures::write_image(f.base.path() / "outside" / "keep.jpg",
                                                           library::fixtures::gradient(32, 18),
                                                           library::ImageFormat::Jpeg));
        f.add_image("Fav", "f.jpg");
        f.add_image("Fav", "sub/s.jpg");
        c.link(f);
        // Every file outside Fav must still be a regular file. `symlink_status` makes sure a link
        // left in its place would not pass.
        auto intact = [&] {
            for (const auto& file : elsewhere) EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file))) << file;
        };

        auto scanned = f.run(WorkerCommand::RescanLibrary{});
        std::vector<std::string> listed;
        std::vector<fs::path> fav_rows;
        for (const auto& image : only_event<WorkerEvent::LibraryLoaded>(scanned).images) {
            listed.push_back(image.folder + ": " + image.relative_path);
            if (image.folder == "Fav") fav_rows.push_back(image.path);
        }
        // The images come in sorted order of folder and relative path, so the expected list is
        // sorted before the comparison.
        Names expected{"Beach: Beach/b0.jpg", "Beach: Beach/b1.jpg", "Beach: Beach/b2.jpg", "Fav: Fav/f.jpg",
                       "Fav: Fav/sub/s.jpg"};
        expected.insert(expected.end(), c.also_listed.begin(), c.also_listed.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(listed, expected);
        // Each told once, in Activity and the log, for all the reloads that follow.
        Names lines = c.passed_over;
        std::sort(lines.begin(), lines.end());
        Names notes = only_event<WorkerEvent::LibraryLoaded>(scanned).notes;
        std::sort(notes.begin(), notes.end());
        EXPECT_EQ(notes, lines);
        // A later reload carries no notes, and each note stands exactly once in the log. The count
        // moves on one character at a time, so overlapping matches are counted too.
        auto told = [&](const std::vector<WorkerEvent>& later) {
            EXPECT_TRUE(only_event<WorkerEvent::LibraryLoaded>(later).notes.empty());
            const std::string log = f.log_text();
            for (const auto& line : lines) {
                std::size_t count = 0;
                for (auto at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++count;
                EXPECT_EQ(count, 1u) << line << "\n" << log;
            }
        };
        told(f.run(WorkerCommand::RescanLibrary{}));

        std::vector<fs::path> through;
        for (const auto& key : c.refused) through.push_back(f.paths.collections_dir / key);
        // Moving paths through a link is refused as a whole: the job starts, fails and reloads,
        // Other stays empty, and nothing outside Fav changes.
        if (!through.empty()) {
            auto moved = f.run(WorkerCommand::MoveImages{through, "Other"});
            EXPECT_EQ(event_names(moved), (Names{"JobStarted", "JobFailed", "LibraryLoaded"}));
            EXPECT_TRUE(fs::is_empty(f.collection("Other")));
            intact();
        }
        // The rows are Fav's listed files, the refused paths through links, and the file links
        // themselves.
        std::vector<fs::path> rows = fav_rows;
        rows.insert(rows.end(), through.begin(), through.end());
        for (const auto& key : c.removed_as_links) rows.push_back(f.paths.collections_dir / key);
        auto removed = f.run(WorkerCommand::RemoveImages{rows});
        // With no refused path, all rows are removed and the second event is the JobFinished that
        // counts them. Otherwise there is one JobFailed, and it names every refused file.
        if (through.empty()) {
            EXPECT_EQ(describe(removed.at(1)), fmt::format("JobFinished Removed {} image(s)", rows.size()));
        } else {
            const auto failed = events_of<WorkerEvent::JobFailed>(removed);
            EXPECT_EQ(failed.size(), 1u);
            for (const auto& path : through)
                for (const auto& failure : failed) EXPECT_THAT(failure.message, HasSubstr(path_text(path.filename())));
        }
        // Fav's rows are gone, file links included, while the files they lead to stay intact.
        for (const auto& row : fav_rows) EXPECT_FALSE(fs::exists(fs::symlink_status(row))) << row;
        for (const auto& key : c.removed_as_links)
            EXPECT_FALSE(fs::exists(fs::symlink_status(f.paths.collections_dir / key))) << key;
        intact();
        told(removed);

        // Deleting Fav removes the folder and the links inside it, and never what the links lead
        // to.
        auto deleted = f.run(WorkerCommand::DeleteCollection{"Fav"});
        EXPECT_EQ(event_names(deleted), (Names{"JobFinished", "LibraryLoaded"}));
        EXPECT_FALSE(fs::exists(fs::symlink_status(f.collection("Fav"))));
        intact();
        told(deleted);
    }
}

// A folder whose name cannot serve as a collection's is said once, with the reason; the
// collections beside it are listed as always.
TEST(LibraryCommands, FoldersThatCannotBeCollectionsAreToldOnce) {
    LibraryFixture f;
    f.make_collection("Kept");
    f.add_image("Kept", "k.jpg");
    struct Case {
        std::string name;   // on disk
        std::string shown;  // in the line
        std::string reason;
    };
    // The second name holds a byte that is not valid UTF-8. `shown` is the name as the line prints
    // it, with that byte replaced.
    const std::vector<Case> cases = {
        {"two\nlines", "two\nlines", "its name holds a control character"},
        {"caf\xE9", "caf\xEF\xBF\xBD", "its name is not valid Unicode text"},
    };
    for (const auto& c : cases) f.add_image(c.name, "x.jpg");
    // A link in the collections folder is no collection either.
    fs::create_directory_symlink("Kept", f.paths.collections_dir / "Again");

    auto first = f.run(WorkerCommand::RescanLibrary{});
    const auto loaded = only_event<WorkerEvent::LibraryLoaded>(first);
    // Only Kept is a collection and only its image is listed, while the bad folders hold an image
    // each.
    ASSERT_EQ(loaded.collections.size(), 1u);
    EXPECT_EQ(loaded.images.size(), 1u);
    Names lines;
    for (const auto& c : cases)
        lines.push_back(fmt::format("Left out the folder \"{}\" of the collections folder: {}", c.shown, c.reason));
    const std::string link_line =
        "Passed over the linked folder \"Again\": a collection is a folder of its own, not a link";
    Names expected_notes{link_line};
    for (const auto& line : lines) expected_notes.push_back("ERROR " + line);
    std::sort(expected_notes.begin(), expected_notes.end());
    Names notes = loaded.notes;
    std::sort(notes.begin(), notes.end());
    EXPECT_EQ(notes, expected_notes);

    // The second scan tells nothing again, and each line stands once in the log as `single_line`
    // writes it.
    EXPECT_TRUE(only_event<WorkerEvent::LibraryLoaded>(f.run(WorkerCommand::RescanLibrary{})).notes.empty());
    const std::string log = f.log_text();
    for (const auto& line : lines) {
        const std::string logged = "[ERROR] " + log::single_line(line);
        const auto at = log.find(logged);
        EXPECT_NE(at, std::string::npos) << logged << "\n" << log;
        EXPECT_EQ(log.find(logged, at + 1), std::string::npos) << "told again: " << logged;
    }
    EXPECT_NE(log.find("[INFO] " + link_line), std::string::npos) << log;

    // Renamed, a folder is a collection; named badly again, it is told again.
    fs::rename(f.paths.collections_dir / "two\nlines", f.collection("Two lines"));
    auto renamed = f.run(WorkerCommand::RescanLibrary{});
    EXPECT_EQ(only_event<WorkerEvent::LibraryLoaded>(renamed).collections.size(), 2u);
    EXPECT_TRUE(only_event<WorkerEvent::LibraryLoaded>(renamed).notes.empty());
    fs::rename(f.collection("Two lines"), f.paths.collections_dir / "two\nlines");
    auto again = f.run(WorkerCommand::RescanLibrary{});
    EXPECT_EQ(only_event<WorkerEvent::LibraryLoaded>(again).notes, Names{"ERROR " + lines[0]});
}

TEST(LibraryCommands, RemoveAndMoveRefusePathsWithANul) {
    LibraryFixture f;
    f.make_collection("A");
    f.make_collection("B");
    auto inside = f.add_image("A", "inside.jpg");
    // The whole text names "A/inside.jpg/lake.jpg"; the system would see only "A/inside.jpg".
    fs::path sneaky = inside;
    // The whole text names a path under inside.jpg, but only the part before the NUL would reach
    // the system.
    sneaky += std::string(1, '\0') + "/x/lake.jpg";
    // A folder as the system would see it: the move would take the whole collection along.
    fs::path whole_folder = f.collection("A");
    // Before the NUL this names collection A itself, so acting on it would touch the whole folder.
    whole_folder += std::string(1, '\0') + "/lake.jpg";

    for (const fs::path& path : {sneaky, whole_folder}) {
        auto removed = f.run(WorkerCommand::RemoveImages{{path}});
        auto failed = only_event<WorkerEvent::JobFailed>(removed);
        EXPECT_EQ(failed.job, "Remove images");
        EXPECT_EQ(failed.message, "lake.jpg: the path holds a NUL character");
        auto moved = f.run(WorkerCommand::MoveImages{{path}, "B"});
        EXPECT_EQ(only_event<WorkerEvent::JobFailed>(moved).message, failed.message);
        EXPECT_TRUE(fs::exists(inside));
        EXPECT_TRUE(fs::is_empty(f.collection("B")));
    }
    // The log writes the NUL as the two characters "\0" and keeps the rest of the path after it.
    EXPECT_NE(f.log_text().find("[ERROR] Refused to remove " + inside.string() + "\\0/x/lake.jpg"), std::string::npos);
}

TEST(LibraryCommands, MoveTakesFilesOnlyAndClearsItsOwnLeftovers) {
    LibraryFixture f;
    f.make_collection("A");
    f.make_collection("B");
    auto lake = f.add_image("A", "lake.jpg");
    fs::create_directories(f.collection("A") / "sub");
    f.add_image("A", "sub/deep.jpg");
    fs::create_directory_symlink(f.collection("A") / "sub", f.collection("A") / "link");
    // A temporary copy's leftover in B, at the path the move job would use for its copy.
    const fs::path leftover = temporary_copy_path(f.collection("B"));
    easelry::testing::write_file(leftover, "half a picture");

    // A folder and a link to a folder are both refused as folders, and their contents stay where
    // they are.
    for (const char* name : {"sub", "link"}) {
        auto events = f.run(WorkerCommand::MoveImages{{f.collection("A") / name}, "B"});
        EXPECT_EQ(only_event<WorkerEvent::JobFailed>(events).message,
                  fmt::format("{}: is a folder, not an image", name));
    }
    EXPECT_TRUE(fs::exists(f.collection("A") / "sub" / "deep.jpg"));
    EXPECT_TRUE(fs::is_symlink(f.collection("A") / "link"));
    // The refused moves still removed the leftover temporary copy in B.
    EXPECT_FALSE(fs::exists(leftover));
    EXPECT_TRUE(fs::is_empty(f.collection("B")));

    auto events = f.run(WorkerCommand::MoveImages{{lake}, "B"});
    EXPECT_EQ(only_event<WorkerEvent::JobFinished>(events).message, "Moved 1 image(s) to \"B\"");
    EXPECT_TRUE(only_event<WorkerEvent::JobFinished>(events).in_view);
}

TEST(LibraryCommands, DeletingACollectionWhoseFolderWasRemovedByHand) {
    LibraryFixture f;
    f.make_collection("A");
    f.make_collection("Kept");
    f.add_image("A", "lake.jpg");
    f.add_image("Kept", "home.jpg");
    f.run(WorkerCommand::RescanLibrary{});
    // The folder is removed by hand after the scan, so its records and manifest entry remain.
    fs::remove_all(f.collection("A"));

    // Deleting it still succeeds and clears what remains: A's record and A's manifest entry go,
    // and Kept stays.
    auto events = f.run(WorkerCommand::DeleteCollection{"A"});
    EXPECT_EQ(event_names(events), (Names{"JobFinished", "LibraryLoaded"}));
    EXPECT_EQ(only_event<WorkerEvent::JobFinished>(events).message, "Deleted the collection \"A\" and its images");
    EXPECT_EQ(f.keys(), Names{"Kept/home.jpg"});
    auto manifest = library::load_collections(f.paths.collections_file);
    ASSERT_EQ(manifest->items.size(), 1u);
    EXPECT_EQ(manifest->items[0].folder, "Kept");

    // A name that takes a link's or a file's place is still refused.
    f.make_collection("C");
    // The folder C is replaced by a plain file. The delete refuses it and leaves the file in
    // place.
    fs::remove(f.collection("C"));
    easelry::testing::write_file(f.collection("C"), "a file now");
    events = f.run(WorkerCommand::DeleteCollection{"C"});
    EXPECT_EQ(only_event<WorkerEvent::JobFailed>(events).message, "Collection \"C\" no longer exists");
    EXPECT_TRUE(fs::exists(f.collection("C")));
}

TEST(LibraryCommands, TwoManifestEntriesForOneFolderMakeOneCollection) {
    LibraryFixture f;
    f.make_collection("A");
    f.make_collection("B");
    auto manifest = *library::load_collections(f.paths.collections_file);
    // A second manifest entry for A's folder, with another name and the rotation switched off.
    library::Collection twin = manifest.items[0];
    twin.name = "A again";
    twin.include_in_rotation = false;
    manifest.items.push_back(twin);
    ASSERT_TRUE(library::save_collections(f.paths.collections_file, manifest));

    // The first entry for a folder wins (name A, in the rotation). The rescan saves the manifest
    // without the duplicate: two entries, not three.
    auto events = f.run(WorkerCommand::RescanLibrary{});
    auto loaded = only_event<WorkerEvent::LibraryLoaded>(events);
    ASSERT_EQ(loaded.collections.size(), 2u);
    EXPECT_EQ(loaded.collections[0].name, "A");
    EXPECT_TRUE(loaded.collections[0].include_in_rotation);
    EXPECT_EQ(loaded.collections[1].name, "B");
    EXPECT_EQ(library::load_collections(f.paths.collections_file)->items.size(), 2u);
}

TEST(LibraryCommands, MoveCarriesRecordsAndSkipsImagesAlreadyThere) {
    LibraryFixture f;
    f.make_collection("A");
    f.make_collection("B");
    auto lake = f.add_image("A", "lake.jpg", 1);
    // B already holds a lake.jpg with other bytes, so A's lake.jpg arrives as lake-2.jpg.
    f.add_image("B", "lake.jpg", 2);  // the name is taken in the target
    auto home = f.add_image("B", "home.jpg", 3);
    f.run(WorkerCommand::RescanLibrary{});
    auto state = *data::load_state(f.paths);
    state.library.at("A/lake.jpg").display_count = 5;
    f.stop();
    f.write_state(state);
    data::Ownership ownership;
    ownership.televisions["tv-a"]["MY_F9"] = data::OwnedArtwork{.content_id = "MY_F9", .source_path = "A/lake.jpg"};
    f.write_ownership(ownership);
    f.start();

    const std::string home_bytes = easelry::testing::read_file(home);
    // "B/./home.jpg" is home.jpg in B too: its own destination, left exactly as it is.
    auto events = f.run(WorkerCommand::MoveImages{{lake, home, f.collection("B") / "." / "home.jpg"}, "B"});
    EXPECT_EQ(event_names(events), (Names{"JobStarted", "JobFinished", "LibraryLoaded"}));
    EXPECT_EQ(only_event<WorkerEvent::JobStarted>(events).activity, "Moving 3 image(s) to \"B\"");
    EXPECT_EQ(only_event<WorkerEvent::JobFinished>(events).message,
              "Moved 1 image(s) to \"B\"; 2 already there were left as they are");
    EXPECT_FALSE(fs::exists(lake));
    EXPECT_TRUE(fs::exists(f.collection("B") / "lake-2.jpg"));
    EXPECT_EQ(easelry::testing::read_file(home), home_bytes);
    // B ends with three entries: its two files and lake-2.jpg.
    EXPECT_EQ(std::distance(fs::directory_iterator(f.collection("B")), fs::directory_iterator()), 3);
    auto after = *data::load_state(f.paths);
    // The display count and the ownership follow the file to its new key.
    EXPECT_EQ(after.library.at("B/lake-2.jpg").display_count, 5u);
    EXPECT_FALSE(after.library.contains("A/lake.jpg"));
    EXPECT_EQ(data::load_ownership(f.paths)->televisions.at("tv-a").at("MY_F9").source_path, "B/lake-2.jpg");
}

TEST(LibraryCommands, AMoveWhoseStateCannotBeSavedSaysSo) {
    LibraryFixture f;
    f.make_collection("A");
    f.make_collection("B");
    auto lake = f.add_image("A", "lake.jpg");
    f.run(WorkerCommand::RescanLibrary{});
    // A folder at the state file's temporary path makes every save of the state fail.
    fs::create_directories(data::companion_path(f.paths.state_file, "json.tmp"));
    auto events = f.run(WorkerCommand::MoveImages{{lake}, "B"});
    // The move itself finishes. Its save of the state fails, the reload's save fails too and is
    // reported as a separate job, and the reload still comes last.
    EXPECT_EQ(event_names(events), (Names{"JobStarted", "JobFinished", "JobFailed", "JobFailed", "LibraryLoaded"}));
    auto failed = testing::events_of<WorkerEvent::JobFailed>(events);
    EXPECT_EQ(failed[0].job, "Move images");
    EXPECT_EQ(failed[0].message.rfind(fmt::format("Saving {}: ", path_text(f.paths.state_file)), 0), 0u)
        << failed[0].message;
    EXPECT_EQ(failed[1].job, "Library state");  // the reload could not save either
    EXPECT_TRUE(fs::exists(f.collection("B") / "lake.jpg"));
}

// While a record file cannot be saved (a full disk), a reload still shows every
// collection and image, and says once why the records were not saved; the next change
// saves them.
// Bytes that are no picture of any format.
std::string noise(std::size_t size, std::uint32_t seed) {
    // Each byte is the top eight bits of a 32-bit linear congruential step. Unsigned arithmetic
    // wraps, so the same size and seed always give the same bytes.
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>((seed = seed * 1664525u + 1013904223u) >> 24);
    return bytes;
}

// How often `line` stands in the log.
std::size_t times_logged(const LibraryFixture& f, const std::string& line) {
    // Counts overlapping matches too, since each search starts one character after the last match.
    const std::string log = f.log_text();
    std::size_t count = 0;
    for (auto at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++count;
    return count;
}

// What a scan or a job passes over, the log names too, with its cause: the files a scan
// lists as unreadable (once, from the scan that first finds them so), the files an
// import does not copy or cannot read, and those a move leaves where they are.
TEST(LibraryCommands, EveryFilePassedOverIsLoggedWithItsCause) {
    LibraryFixture f;
    f.make_collection("Lakes");
    const fs::path kept = f.add_image("Lakes", "kept.jpg");
    // Noise in files with image names, one of them in a subfolder, so the scan lists them as
    // unreadable.
    easelry::testing::write_file(f.collection("Lakes") / "bad.jpg", noise(2048, 7));
    easelry::testing::write_file(f.collection("Lakes") / "sub" / "bad.png", noise(512, 8));

    auto causes = [](const std::vector<WorkerEvent>& events) {
        Names lines;
        for (const auto& image : only_event<WorkerEvent::LibraryLoaded>(events).images)
            if (!image.unreadable.empty()) lines.push_back(image.relative_path + ": " + image.unreadable);
        return lines;
    };
    // Two unreadable files, in path order. The second rescan logs neither again.
    const Names unreadable = causes(f.run(WorkerCommand::RescanLibrary{}));
    ASSERT_EQ(unreadable.size(), 2u);
    EXPECT_THAT(unreadable[0], ::testing::StartsWith("Lakes/bad.jpg: "));
    EXPECT_THAT(unreadable[1], ::testing::StartsWith("Lakes/sub/bad.png: "));
    f.run(WorkerCommand::RescanLibrary{});
    for (const auto& line : unreadable) EXPECT_EQ(times_logged(f, "[ERROR] Cannot be read: " + line), 1u) << line;
    // Read again, it is named again once it is unreadable anew.
    fs::remove(f.collection("Lakes") / "sub" / "bad.png");
    f.run(WorkerCommand::RescanLibrary{});
    easelry::testing::write_file(f.collection("Lakes") / "sub" / "bad.png", noise(512, 8));
    EXPECT_EQ(causes(f.run(WorkerCommand::RescanLibrary{})), unreadable);
    EXPECT_EQ(times_logged(f, "[ERROR] Cannot be read: " + unreadable[1]), 2u);

    const fs::path in = f.base.path() / "in";
    fs::create_directories(in);
    // again.jpg is the same picture as kept.jpg, and twin.jpg is a copy of new.jpg in the same
    // import. readme.txt is no image, and noise.webp cannot be read.
    fs::copy_file(kept, in / "again.jpg");
    library::fixtures::write_image(in / "new.jpg", library::fixtures::gradient(32, 18, 3, 5),
                                   library::ImageFormat::Jpeg);
    fs::copy_file(in / "new.jpg", in / "twin.jpg");
    easelry::testing::write_file(in / "readme.txt", "notes");
    easelry::testing::write_file(in / "noise.webp", noise(1024, 9));
    auto imported = f.run(WorkerCommand::ImportFiles{"Lakes",
                                                     {in / "again.jpg", in / "new.jpg", in / "twin.jpg",
                                                      in / "readme.txt", in / "noise.webp"}});
    const auto finished = only_event<WorkerEvent::JobFinished>(imported);
    // Three files passed over, each with a note: the duplicate, the twin and the text file.
    EXPECT_EQ(finished.notes.size(), 3u);
    // The cause for noise.webp is the text after "noise.webp: " in the failure, 12 characters on.
    const std::string noise_cause = finished.failure.substr(finished.failure.find("noise.webp: ") + 12);
    // After the import the unreadable files are listed in path order, noise.webp between the two
    // found by the scan.
    EXPECT_EQ(causes(imported), (Names{unreadable[0], "Lakes/noise.webp: " + noise_cause, unreadable[1]}));
    for (const std::string& line :
         Names{"[INFO] Import into Lakes passed over again.jpg: its picture is in the collection already",
               "[INFO] Import into Lakes passed over twin.jpg: a twin of an image of this import",
               "[INFO] Import into Lakes passed over readme.txt: not a supported image",
               "[ERROR] Cannot be read: Lakes/noise.webp: " + noise_cause})
        EXPECT_EQ(times_logged(f, line), 1u) << line << "\n" << f.log_text();

    // A move leaves an image that lies in the collection already where it is.
    f.run(WorkerCommand::MoveImages{{kept}, "Lakes"});
    EXPECT_EQ(times_logged(f, "[INFO] Move to Lakes passed over kept.jpg: it lies in that collection already"), 1u);
}

TEST(LibraryCommands, AReloadWhoseRecordsCannotBeSavedStillShowsTheLibrary) {
    struct Case {
        const char* file;
        const char* job;
        std::string message;
    };
    // One case makes the state save fail through the save fault hook. The other puts a folder at
    // the manifest's temporary path, so its save fails with the system's "is a directory" error.
    const std::vector<Case> cases = {
        {"state.json", "Library state",
         "The library records could not be saved to state.json: injected failure. They are saved again at the "
         "next change"},
        {"collections.json", "Collections",
         "The collections could not be saved to collections.json: " + os_error_from_errno(EISDIR).text +
             ". They are saved again at the next change"},
    };
    auto sorted = [](Names names) {
        std::sort(names.begin(), names.end());
        return names;
    };
    // What the window is told, the scan's start for new images left out.
    auto told = [](const std::vector<WorkerEvent>& events) {
        Names names = event_names(events);
        std::erase(names, "JobStarted");
        return names;
    };
    // The destructor clears the save fault hook when the test ends, however it ends.
    struct FaultsEnd {
        ~FaultsEnd() { data::set_save_fault_for_tests(nullptr); }
    } faults_end;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const bool state = std::string(c.file) == "state.json";
        LibraryFixture f;
        f.make_collection("A");
        f.add_image("A", "lake.jpg", 1);
        f.run(WorkerCommand::RescanLibrary{});
        // A new image, and a new folder made by hand.
        f.add_image("A", "hill.jpg", 2);
        f.add_image("B", "sea.jpg", 3);
        const Names all{"A/hill.jpg", "A/lake.jpg", "B/sea.jpg"};
        const fs::path blocked = data::companion_path(f.paths.collections_file, "json.tmp");
        // For the state, the hook fails only the temporary write of the state file. For the
        // manifest, the folder at its temporary path is made or removed.
        auto block = [&](bool on) {
            if (!state) {
                if (on) fs::create_directories(blocked);
                else fs::remove(blocked);
                return;
            }
            if (!on) return data::set_save_fault_for_tests(nullptr);
            data::set_save_fault_for_tests(
                [state_file = f.paths.state_file](data::SaveStep step, const fs::path& file) {
                    return step == data::SaveStep::WriteTemporary && file == state_file;
                });
        };
        // What is on disk: the saved library keys, or the manifest's folders.
        auto stored = [&] {
            if (state) return sorted(f.keys());
            Names folders;
            const auto manifest = library::load_collections(f.paths.collections_file);
            for (const auto& collection : manifest->items) folders.push_back(collection.folder);
            return folders;
        };
        const Names before = stored();
        block(true);
        // While the save is blocked, the reload still lists all three images and both collections,
        // with one JobFailed that names the file.
        auto events = f.run(WorkerCommand::RescanLibrary{});
        EXPECT_EQ(told(events), (Names{"JobFailed", "LibraryLoaded"}));
        EXPECT_EQ(sorted(LibraryFixture::loaded_keys(events)), all);
        EXPECT_EQ(only_event<WorkerEvent::LibraryLoaded>(events).collections.size(), 2u);
        const auto failed = only_event<WorkerEvent::JobFailed>(events);
        EXPECT_EQ(failed.job, c.job);
        EXPECT_EQ(failed.message, c.message);
        // Told once while it lasts; the library is still shown every time.
        events = f.run(WorkerCommand::RescanLibrary{});
        EXPECT_EQ(told(events), (Names{"LibraryLoaded"}));
        EXPECT_EQ(sorted(LibraryFixture::loaded_keys(events)), all);
        EXPECT_EQ(stored(), before);
        block(false);
        // The next change saves the records kept in memory.
        EXPECT_EQ(told(f.run(WorkerCommand::RescanLibrary{})), (Names{"LibraryLoaded"}));
        EXPECT_NE(stored(), before);
        // A save that worked ends the failure: the next one is told again.
        f.add_image("A", "dune.jpg", 4);
        f.add_image("C", "moor.jpg", 5);
        // A save worked since the first failure, so the failure is told again.
        block(true);
        EXPECT_EQ(told(f.run(WorkerCommand::RescanLibrary{})), (Names{"JobFailed", "LibraryLoaded"}));
        block(false);
    }
}

TEST(LibraryCommands, ImportPreviousFolderWithoutASourceClearsTheLibraryPath) {
    WorkerFixture f;
    data::Settings settings = data::default_settings();
    settings.library_path = "/old/art";
    settings.library_import_started = "/old/art";
    settings.tv_ip = "127.0.0.9";
    f.write_settings(settings);
    // With no source folder, both remembered paths are cleared, the TV address is kept, and the
    // settings are saved quietly with no collection made.
    auto events = f.run(WorkerCommand::ImportPreviousFolder{std::nullopt});
    EXPECT_EQ(event_names(events), (Names{"SettingsSaved", "LibraryLoaded"}));
    EXPECT_TRUE(only_event<WorkerEvent::SettingsSaved>(events).quiet);
    auto saved = only_event<WorkerEvent::SettingsSaved>(events).settings;
    EXPECT_EQ(saved.library_path, "");
    EXPECT_EQ(saved.library_import_started, "");
    EXPECT_EQ(saved.tv_ip, "127.0.0.9");
    EXPECT_EQ(data::load_settings(f.paths)->library_path, "");
    EXPECT_EQ(data::load_settings(f.paths)->library_import_started, "");
}

TEST(LibraryCommands, ImportPreviousFolderMakesACollectionNamedAfterTheFolder) {
    WorkerFixture f;
    fs::create_directories(f.base.path() / "Old Art");
    // The new collection takes the folder's name, and the job ends with the usual reload.
    auto events = f.run(WorkerCommand::ImportPreviousFolder{f.base.path() / "Old Art"});
    auto finished = testing::events_of<WorkerEvent::JobFinished>(events);
    ASSERT_FALSE(finished.empty());
    EXPECT_EQ(finished[0].message, "Created the collection \"Old Art\"");
    EXPECT_EQ(finished[0].select_folder, "Old Art");
    EXPECT_TRUE(fs::is_directory(f.collection("Old Art")));
    EXPECT_EQ(event_names(events).back(), "LibraryLoaded");
}

// An import cut short (a kill, a full disk) goes on in the collection it made, and the
// earlier folder stays named until every image is in, so the next start offers the rest.
TEST(LibraryCommands, AnInterruptedImportOfThePreviousFolderIsFinishedInItsCollection) {
    WorkerFixture f;
    const fs::path old_art = f.base.path() / "Old Art";
    fs::create_directories(old_art / "trip");
    easelry::testing::write_file(old_art / "a.jpg", "picture a");
    easelry::testing::write_file(old_art / "trip" / "b.jpg", "picture b");
    // Larger than the room the first run has (the process's file size limit, as a full disk).
    easelry::testing::write_file(old_art / "c.jpg", std::string(256 * 1024, 'c'));
    data::Settings settings = data::default_settings();
    settings.library_path = path_text(old_art);
    f.write_settings(settings);
    // The earlier run made the collection and copied a.jpg, then stopped.
    fs::create_directories(f.collection("Old Art"));
    easelry::testing::write_file(f.collection("Old Art") / "a.jpg", "picture a");

    // The limit is a scoped object inside the lambda, so it ends before the second run, which then
    // copies c.jpg in full.
    auto events = [&] {
        testing::FileSizeLimit full(64 * 1024);
        return f.run(WorkerCommand::ImportPreviousFolder{old_art});
    }();

    // The import goes on in "Old Art" rather than making "Old Art 2". The check expects trip/b.jpg
    // at the collection's top level, and the oversized c.jpg is not there.
    EXPECT_FALSE(fs::exists(f.collection("Old Art 2")));
    EXPECT_EQ(easelry::testing::read_file(f.collection("Old Art") / "b.jpg"), "picture b");
    EXPECT_FALSE(fs::exists(f.collection("Old Art") / "c.jpg"));
    auto finished = testing::events_of<WorkerEvent::JobFinished>(events);
    ASSERT_FALSE(finished.empty());
    EXPECT_THAT(finished.back().message, HasSubstr("1 file(s) could not be copied"));
    EXPECT_EQ(data::load_settings(f.paths)->library_path, path_text(old_art));
    // Its start is on record, so the next start offers to finish it; a save of the
    // window's copy, which never knew of it, keeps it.
    EXPECT_EQ(data::load_settings(f.paths)->library_import_started, path_text(old_art));
    // `settings` never had the import's start, so saving it must not clear the start that is on
    // record.
    f.run(WorkerCommand::SaveSettings{settings});
    EXPECT_EQ(data::load_settings(f.paths)->library_import_started, path_text(old_art));

    events = f.run(WorkerCommand::ImportPreviousFolder{old_art});
    EXPECT_EQ(fs::file_size(f.collection("Old Art") / "c.jpg"), 256u * 1024u);
    // Once every file is in, both paths are cleared.
    EXPECT_EQ(data::load_settings(f.paths)->library_path, "");
    EXPECT_EQ(data::load_settings(f.paths)->library_import_started, "");
}

// A folder whose name ends in white space made a collection of the trimmed name; the
// import goes on in it rather than in another one.
TEST(LibraryCommands, AnImportOfAFolderNamedWithSpacesGoesOnInTheCollectionItMade) {
    WorkerFixture f;
    // The folder name ends in a space, and the collection made from it is "Old Art", without the
    // space.
    const fs::path old_art = f.base.path() / "Old Art ";
    easelry::testing::write_file(old_art / "a.jpg", "picture a");
    f.run(WorkerCommand::ImportPreviousFolder{old_art});
    ASSERT_TRUE(fs::exists(f.collection("Old Art") / "a.jpg"));
    easelry::testing::write_file(old_art / "b.jpg", "picture b");
    // The second import finds the collection made from the trimmed name and adds b.jpg to it.
    f.run(WorkerCommand::ImportPreviousFolder{old_art});
    EXPECT_FALSE(fs::exists(f.collection("Old Art 2")));
    EXPECT_EQ(easelry::testing::read_file(f.collection("Old Art") / "b.jpg"), "picture b");
}

}  // namespace
}  // namespace easelry::worker
