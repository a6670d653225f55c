/*
 * Drives copy_images_into and its message helpers against real folders. A fixture builds a
 * collections tree with a Lakes collection and a separate sources tree, copies a list of files in,
 * and records each progress callback. The tests check the counts (copied, skipped, twins, ignored,
 * failures) and the summary, notes and failure text built from them. They also cover name clashes,
 * leftover cleanup, folders that resolve outside collections, full disks and NUL paths. A second
 * group runs import_images end to end and checks the events it sends to a WorkerContext.
 */
#include "worker/import_job.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include <sys/mount.h>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "library/library_scan.h"
#include "support/temp_dir.h"
#include "worker/file_moves.h"
#include "worker/job_test_support.h"

namespace easelry::worker {
namespace {

namespace fs = std::filesystem;
using easelry::testing::read_file;
using easelry::testing::TempDir;
using easelry::testing::write_file;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// One progress callback as recorded: the file name, its zero-based position in the input list, and
// the list's length. Default equality lets gmock compare whole sequences with ElementsAre.
struct Progress {
    std::string name;
    std::uint64_t index;
    std::uint64_t total;
    bool operator==(const Progress&) const = default;
};

class ImportJobTest : public ::testing::Test {
protected:
    // Every test starts with an empty Lakes collection and an empty sources folder, both inside
    // the fixture's own temporary folder.
    void SetUp() override {
        fs::create_directories(collections() / "Lakes");
        fs::create_directories(sources());
    }
    fs::path collections() const { return dir_.path() / "collections"; }
    fs::path sources() const { return dir_.path() / "sources"; }
    fs::path lakes() const { return collections() / "Lakes"; }
    // Writes a source file, creating any subfolders a name such as "x/y.jpg" implies, and returns
    // its path so it can go straight into an import list.
    fs::path source(const std::string& name, const std::string& bytes) {
        fs::path p = sources() / name;
        fs::create_directories(p.parent_path());
        write_file(p, bytes);
        return p;
    }
    // Clears the recorded progress first, so each call's sequence is seen on its own. The same
    // folder string fills both of copy_images_into's folder arguments.
    Result<ImportCounts> run(const std::vector<fs::path>& files, std::string folder = "Lakes") {
        progress.clear();
        return copy_images_into(collections(), folder, folder, files,
                                [this](const std::string& n, std::uint64_t k, std::uint64_t t) {
                                    progress.push_back({n, k, t});
                                });
    }
    // Sorted because directory iteration order is unspecified, so exact ElementsAre comparisons
    // stay stable.
    std::vector<std::string> names_in_lakes() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(lakes())) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::vector<Progress> progress;

private:
    TempDir dir_;
};

// Matching is by content: on the second run the file's bytes are already in Lakes, so nothing is
// copied, the skip appears in the message, and no second name is made.
TEST_F(ImportJobTest, SecondImportOfTheSameFileCopiesNothingAndSaysSo) {
    fs::path lake = source("lake.jpg", "picture one");
    auto first = run({lake});
    ASSERT_TRUE(first.ok());
    EXPECT_EQ(import_result_message(*first, "Lakes"), "Imported 1 image(s) into \"Lakes\"");
    EXPECT_EQ(read_file(lakes() / "lake.jpg"), "picture one");

    auto second = run({lake});
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(import_result_message(*second, "Lakes"),
              "Imported 0 image(s) into \"Lakes\". Skipped 1 image(s) already in the collection");
    EXPECT_THAT(names_in_lakes(), ElementsAre("lake.jpg"));
}

TEST_F(ImportJobTest, ANewFileNamedLikeExistingOnesGetsTheNextFreeName) {
    write_file(lakes() / "lake.jpg", "older picture");
    write_file(lakes() / "lake-2.jpg", "another picture");
    auto counts = run({source("lake.jpg", "new picture")});
    ASSERT_TRUE(counts.ok());
    EXPECT_EQ(counts->copied, 1u);
    EXPECT_EQ(read_file(lakes() / "lake-3.jpg"), "new picture");
    EXPECT_EQ(read_file(lakes() / "lake.jpg"), "older picture");
    EXPECT_THAT(names_in_lakes(), ElementsAre("lake-2.jpg", "lake-3.jpg", "lake.jpg"));  // no ".part" left
}

TEST_F(ImportJobTest, CountsCopiedSkippedTwinIgnoredAndFailedFilesInOneRun) {
    fs::create_directories(lakes() / "nested");
    write_file(lakes() / "nested" / "deep.jpg", "deep content");  // subfolders are not looked at
    write_file(lakes() / "notes.txt", "already here");            // nor are unsupported files
    write_file(lakes() / "old.jpg", "old content");
    std::vector<fs::path> files = {
        source("a.JPG", "same content"),      source("b.png", "same content"),  // same bytes as a.JPG: a twin
        source("readme.txt", "already here"),                                   // ignored, no failure line
        sources() / "missing.webp",                                             // cannot be read: failure line
        source("deep.jpeg", "deep content"),                                    // content only in a subfolder: copied
        source("c.jpg", "old content"),                                         // in the collection already
    };
    // The expected totals: 2 copied (a.JPG, deep.jpeg), 1 skipped (c.jpg matches old.jpg), 1 twin
    // (b.png), 1 ignored (readme.txt) and 1 failure (missing.webp). That makes six inputs,
    // matching the total of 6 in the progress entries.
    auto counts = run(files);
    ASSERT_TRUE(counts.ok());
    EXPECT_EQ(counts->copied, 2u);
    EXPECT_EQ(counts->skipped, 1u);
    EXPECT_EQ(counts->twins, 1u);
    EXPECT_EQ(counts->ignored, 1u);
    ASSERT_EQ(counts->failures.size(), 1u);
    EXPECT_THAT(counts->failures[0], HasSubstr("missing.webp: "));
    // The failure text carries the system's error number in parentheses after the file name.
    EXPECT_THAT(counts->failures[0], HasSubstr("(os error "));
    EXPECT_EQ(import_result_message(*counts, "Lakes"),
              "Imported 2 image(s) into \"Lakes\". Skipped 1 image(s) already in the collection"
              ". Skipped 1 twin(s) of images in this import"
              ". Ignored 1 unsupported file(s). 1 file(s) could not be copied, see Activity");
    // Only the files copied are named as being copied, at their place in the list.
    EXPECT_THAT(progress, ElementsAre(Progress{"a.JPG", 0, 6}, Progress{"deep.jpeg", 4, 6}));
    // nested, notes.txt and old.jpg were there before the run; only a.JPG and deep.jpeg are new,
    // and b.png is absent because it was a twin.
    EXPECT_THAT(names_in_lakes(), ElementsAre("a.JPG", "deep.jpeg", "nested", "notes.txt", "old.jpg"));
    // The activity log names each file that was not copied.
    const auto notes = import_notes(*counts, "Lakes");
    // Four notes in a fixed order: failures, files already present, twins, then unsupported files.
    // Each group with no entries adds no note.
    ASSERT_EQ(notes.size(), 4u);
    EXPECT_EQ(notes[0], "Not copied: " + counts->failures[0]);
    EXPECT_EQ(notes[1], "Already in \"Lakes\": c.jpg");
    EXPECT_EQ(notes[2], "Twins of images in this import: b.png");
    EXPECT_EQ(notes[3], "Not a supported image: readme.txt");
    // The page shows the failures as the outcome's cause: the first three, then how many more.
    EXPECT_EQ(import_failure(*counts), counts->failures[0]);
    // Five failures are more than the three shown, so the cause names f1 to f3 and ends with "and
    // 2 more".
    ImportCounts failed;
    for (int i = 1; i <= 5; ++i) failed.failures.push_back(fmt::format("f{}.jpg: denied", i));
    EXPECT_EQ(import_failure(failed), "f1.jpg: denied; f2.jpg: denied; f3.jpg: denied; and 2 more");
    // With no failures the cause is empty, so there is nothing to show as the outcome's cause.
    EXPECT_EQ(import_failure(ImportCounts{}), "");

    // A long list names the first twenty and counts the rest.
    ImportCounts many;
    // 23 names: the note lists f1 to f20 and counts the remaining 3, so f21 never appears.
    for (int i = 1; i <= 23; ++i) many.ignored_names.push_back(fmt::format("f{}.txt", i));
    const auto long_notes = import_notes(many, "Lakes");
    ASSERT_EQ(long_notes.size(), 1u);
    EXPECT_THAT(long_notes[0], HasSubstr("f19.txt, f20.txt, and 3 more"));
    EXPECT_THAT(long_notes[0], ::testing::Not(HasSubstr("f21.txt")));
}

// No files means no progress callbacks and a bare zero summary without any "Skipped" or "Ignored"
// parts.
TEST_F(ImportJobTest, AnEmptyListReportsZeroAndNothingMore) {
    auto counts = run({});
    ASSERT_TRUE(counts.ok());
    EXPECT_TRUE(progress.empty());
    EXPECT_EQ(import_result_message(*counts, "Lakes"), "Imported 0 image(s) into \"Lakes\"");
}

// Each name is refused: Gone does not exist, the two ".." forms leave collections, the empty name
// is the collections folder itself, and Link is a symlink to a folder outside. All of them report
// a vanished collection before any progress.
TEST_F(ImportJobTest, ATargetThatIsGoneOrOutsideTheCollectionsFolderFails) {
    fs::create_directories(sources() / "escape");
    fs::create_directory_symlink(sources() / "escape", collections() / "Link");
    fs::path lake = source("lake.jpg", "x");
    for (std::string folder : {"Gone", "../sources/escape", "..", "", "Link"}) {
        auto counts = run({lake}, folder);
        ASSERT_FALSE(counts.ok()) << folder;
        EXPECT_EQ(counts.error().text, "Collection \"" + folder + "\" no longer exists");
        EXPECT_TRUE(progress.empty());
    }
    // The symlink's target never received a copy through any of the refused names.
    EXPECT_TRUE(fs::is_empty(sources() / "escape"));
}

TEST_F(ImportJobTest, ACrashLeftoverNeverBlocksTheNextImportAndIsRemoved) {
    // "lake.part" may be a user's own file: it neither blocks the copy nor goes away.
    write_file(lakes() / "lake.part", "the user's own");
    // What an interrupted copy of this program leaves is removed by the next import.
    const fs::path leftover = temporary_copy_path(lakes());
    // A file at the program's own temporary copy name, as an interrupted copy would leave it;
    // is_copy_leftover confirms it has the recognised form.
    write_file(leftover, "half a picture");
    ASSERT_TRUE(is_copy_leftover(leftover.filename().string()));
    // Close to the leftover form but not matching it, so the import must keep it.
    write_file(lakes() / ".easelry-copy-notes.partial", "not of the program's form");
    auto counts = run({source("lake.jpg", "new picture"), source("lake.png", "another")});
    ASSERT_TRUE(counts.ok());
    EXPECT_EQ(counts->copied, 2u);
    EXPECT_TRUE(counts->failures.empty()) << counts->failures.front();
    EXPECT_EQ(read_file(lakes() / "lake.jpg"), "new picture");
    EXPECT_EQ(read_file(lakes() / "lake.part"), "the user's own");
    // The listing shows the leftover removed, while the user's lake.part and the near-miss both
    // remain.
    EXPECT_THAT(names_in_lakes(), ElementsAre(".easelry-copy-notes.partial", "lake.jpg", "lake.part", "lake.png"));

    // Each name breaks the leftover form in one way: a wrong extension, no leading dot, a missing
    // number field, upper-case hex, one hex digit short, or an empty number.
    for (std::string name :
         {".easelry-copy-1-2-0123456789abcdef.jpg", "easelry-copy-1-2-0123456789abcdef.partial",
          ".easelry-copy-1-0123456789abcdef.partial", ".easelry-copy-1-2-0123456789ABCDEF.partial",
          ".easelry-copy-1-2-0123456789abcde.partial", ".easelry-copy--2-0123456789abcdef.partial"}) {
        EXPECT_FALSE(is_copy_leftover(name)) << name;
    }
    // Two calls give different names, so two copies into one folder never share a temporary file.
    EXPECT_NE(temporary_copy_path(lakes()), temporary_copy_path(lakes()));
}

// A copy that runs out of room (here the process's file size limit, as a full disk
// would) is named as not copied and leaves no part of itself in the collection.
TEST_F(ImportJobTest, ACopyCutShortByAFullDiskLeavesNoPartOfItself) {
    // 256 KiB against the 64 KiB limit set below: big.jpg cannot be written whole, while small.jpg
    // fits easily.
    const fs::path big = source("big.jpg", std::string(256 * 1024, 'x'));
    const fs::path small = source("small.jpg", "small picture");
    // The lambda scopes FileSizeLimit to the run alone, so the process's limit is back to normal
    // as soon as run returns.
    auto counts = [&] {
        testing::FileSizeLimit full(64 * 1024);
        return run({big, small});
    }();
    ASSERT_TRUE(counts.ok());
    EXPECT_EQ(counts->copied, 1u);
    ASSERT_EQ(counts->failures.size(), 1u);
    // The system's own cause of the failing write.
    EXPECT_EQ(counts->failures[0], "big.jpg: " + os_error_from_errno(EFBIG).text);
    EXPECT_THAT(names_in_lakes(), ElementsAre("small.jpg"));
}

// A small file system of its own under the collection, where the test may mount one
// (as root); unmounted again with the object.
class SmallDisk {
public:
    // Mounting needs privilege; when the call fails, mounted_ stays false and the test using it
    // skips.
    SmallDisk(const fs::path& at, std::size_t bytes) : at_(at) {
        const std::string size = "size=" + std::to_string(bytes);
        mounted_ = ::mount("tmpfs", at.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, size.c_str()) == 0;
    }
    ~SmallDisk() {
        // MNT_DETACH detaches the mount even if something still holds it open, so teardown does
        // not fail.
        if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool mounted() const { return mounted_; }

private:
    fs::path at_;
    bool mounted_ = false;
};

TEST_F(ImportJobTest, CopiesOntoAFullDiskSayTheDiskIsFull) {
    std::vector<fs::path> files;
    // Three 96 KiB files on a 128 KiB disk: the first fits and the other two run out of space. The
    // filler letters 'a', 'b' and 'c' keep the contents different, so none counts as a twin.
    for (int i = 0; i < 3; ++i) files.push_back(source(fmt::format("big{}.jpg", i), std::string(96 * 1024, 'a' + i)));
    // Mounted on the Lakes folder itself, so every copy of the import lands on the small disk.
    SmallDisk disk(lakes(), 128 * 1024);
    if (!disk.mounted()) GTEST_SKIP() << "no small file system can be mounted here";
    auto counts = run(files);
    ASSERT_TRUE(counts.ok());
    EXPECT_EQ(counts->copied, 1u);
    ASSERT_EQ(counts->failures.size(), 2u);
    for (const auto& failure : counts->failures)
        EXPECT_THAT(failure, ::testing::EndsWith(": " + os_error_from_errno(ENOSPC).text));
    // Only the one copy that fit is left, with no partial file of the failed ones.
    EXPECT_EQ(names_in_lakes().size(), 1u);
}

TEST_F(ImportJobTest, ASourcePathWithANulIsRefused) {
    const fs::path other = source("other.jpg", "another picture");
    fs::path sneaky = other;
    // As a C string this path stops at the NUL and names other.jpg, while its full form ends in
    // lake.jpg. The import must refuse it and copy neither.
    sneaky += std::string(1, '\0') + "/../lake.jpg";
    auto counts = run({sneaky});
    ASSERT_TRUE(counts.ok());
    EXPECT_EQ(counts->copied, 0u);
    ASSERT_EQ(counts->failures.size(), 1u);
    EXPECT_EQ(counts->failures[0], "lake.jpg: the path holds a NUL character");
    // Nothing reaches the collection from the refused path.
    EXPECT_TRUE(names_in_lakes().empty());
}

}  // namespace
}  // namespace easelry::worker

namespace easelry::worker {
namespace {

// import_images wraps the copy in events: a start line, progress only for files actually copied,
// and a finish line carrying the summary and, after " + ", the note for notes.txt.
TEST(ImportImagesJob, ReportsStartProgressAndTheResultAsEvents) {
    easelry::testing::TempDir dir;
    std::filesystem::create_directories(dir / "collections" / "Lakes");
    const fs::path thumbnails = dir / "thumbnails";
    // A real JPEG, so the file counts as a supported image rather than being ignored.
    easelry::testing::write_file(dir / "lake.jpg", testing::small_jpeg(90));
    easelry::testing::write_file(dir / "notes.txt", "notes");
    testing::RecordingEvents events;
    import_images(dir / "collections", thumbnails, events.context, "Lakes", "Lakes",
                  {dir / "lake.jpg", dir / "notes.txt"});
    EXPECT_THAT(events.lines,
                ::testing::ElementsAre("JobStarted Importing images | Copying 2 image(s) into \"Lakes\"",
                                       "ImportProgress lake.jpg 0/2",
                                       "JobFinished Imported 1 image(s) into \"Lakes\". Ignored 1 unsupported file(s)"
                                       " + Not a supported image: notes.txt"));

    // The outcome stays in view on the page, and what was not copied is its cause.
    std::optional<WorkerEvent::JobFinished> finished;
    // A context that keeps only the JobFinished payload, so fields that the event lines do not
    // show (in_view, failure, notes) can be checked.
    const WorkerContext capture{nullptr, [&](WorkerEvent event, const std::shared_ptr<void>&) {
                                    if (const auto* f = event.get_if<WorkerEvent::JobFinished>()) finished = *f;
                                }};
    import_images(dir / "collections", thumbnails, capture, "Lakes", "Lakes", {dir / "lake.jpg", dir / "gone.jpg"});
    ASSERT_TRUE(finished.has_value());
    EXPECT_TRUE(finished->in_view);
    // gone.jpg does not exist, so its failure becomes the outcome's cause.
    EXPECT_THAT(finished->failure, ::testing::StartsWith("gone.jpg: "));

    events.lines.clear();
    // An unknown collection gives JobFailed right after JobStarted, with no progress line between
    // them.
    import_images(dir / "collections", thumbnails, events.context, "Gone", "Gone", {dir / "lake.jpg"});
    EXPECT_THAT(events.lines, ::testing::ElementsAre("JobStarted Importing images | Copying 1 image(s) into \"Gone\"",
                                                     "JobFailed Import images: Collection \"Gone\" no longer exists"));
}

// A copy that cannot be read is copied all the same (the user chose it), and the
// outcome counts and names it as the scan lists it: with the scan's own cause.
TEST(ImportImagesJob, CopiesThatCannotBeReadAreCountedAndNamedAsTheScanListsThem) {
    easelry::testing::TempDir dir;
    const fs::path collections = dir / "collections";
    const fs::path thumbnails = dir / "thumbnails";
    fs::create_directories(collections / "Lakes");
    // 4096 bytes from a fixed-seed linear congruential sequence, keeping the top byte of each
    // step, so bad.jpg is the same on every run and is not a decodable image.
    std::string noise(4096, '\0');
    std::uint32_t x = 12345;
    for (char& c : noise) c = static_cast<char>((x = x * 1664525u + 1013904223u) >> 24);
    easelry::testing::write_file(dir / "folder" / "bad.jpg", noise);
    const std::string whole = testing::small_jpeg(40);
    // The first half of a valid JPEG, standing for a file cut off partway.
    easelry::testing::write_file(dir / "folder" / "cut.jpg", whole.substr(0, whole.size() / 2));
    easelry::testing::write_file(dir / "folder" / "good.jpg", testing::small_jpeg(200));

    std::optional<WorkerEvent::JobFinished> finished;
    const WorkerContext capture{nullptr, [&](WorkerEvent event, const std::shared_ptr<void>&) {
                                    if (const auto* f = event.get_if<WorkerEvent::JobFinished>()) finished = *f;
                                }};
    EXPECT_TRUE(import_images(collections, thumbnails, capture, "Lakes", "Lakes",
                              {dir / "folder" / "bad.jpg", dir / "folder" / "cut.jpg", dir / "folder" / "good.jpg"}));
    ASSERT_TRUE(finished.has_value());
    // All three files are copied; the two that cannot be decoded are counted in the message
    // instead of being refused.
    EXPECT_EQ(finished->message, "Imported 3 image(s) into \"Lakes\". 2 of them cannot be read, see Activity");
    for (const char* name : {"bad.jpg", "cut.jpg", "good.jpg"}) EXPECT_TRUE(fs::exists(collections / "Lakes" / name));

    // What the next scan lists, with the thumbnail of the readable copy already made.
    data::PersistentState state;
    library::ScanStats stats;
    // The scan shares the thumbnails folder with the import, so it can find the thumbnail the
    // import already made.
    auto scanned = library::scan_collection_folder(collections, {"Lakes"}, state, thumbnails, {1, &stats});
    ASSERT_TRUE(scanned.ok()) << scanned.error().text;
    EXPECT_EQ(stats.thumbnails_made, 0u);
    std::vector<std::string> unreadable;
    for (const auto& image : *scanned)
        if (!image.unreadable.empty()) unreadable.push_back(image.relative_path + ": " + image.unreadable);
    ASSERT_EQ(unreadable.size(), 2u);
    // Each is named in Activity by the reload that follows, not a second time here.
    EXPECT_THAT(finished->notes, ::testing::IsEmpty());
    // The cause joins the scan's two unreadable entries with "; ", in the order the scan lists
    // them.
    EXPECT_EQ(finished->failure, unreadable[0] + "; " + unreadable[1]);
}

}  // namespace
}  // namespace easelry::worker
