/*
 * Runs the data layer's file functions against temporary folders, one TempDir per case, and checks
 * the results with std::filesystem: replacing and renaming, one-step creation of new files, error
 * texts, reads and sizes, writes that fail part-way, copies, saves while readers hold files open,
 * non-ASCII paths, link detection, folder listings, environment variables, the executable's folder
 * and local time stamps. Three helpers serve the cases: u8path turns UTF-8 literals into native
 * paths, FileSizeLimit caps the process's file size for a scope, and make_link creates links where
 * the user is allowed to.
 */
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/utf8.h"
#include "data/data_paths.h"
#include "data/json_store.h"
#include "data/log.h"
#include "data/platform/file_io.h"
#include "data/time_text.h"
#include "support/local_zone.h"
#include "support/temp_dir.h"

#include <ctime>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#endif

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

// What the data layer relies on from the operating system's files: replacing renames,
// readers that never block a save, non-ASCII (UTF-16 on Windows) paths, the program's
// own folder and the local offset.
namespace {

namespace fs = std::filesystem;
using namespace easelry::data;
using easelry::path_from_text;
using easelry::path_text;
using easelry::testing::read_file;
using easelry::testing::TempDir;
using easelry::testing::write_file;

// Goes through path_from_text so that a UTF-8 literal becomes the native form on Windows too,
// where std::filesystem::path would otherwise read narrow strings in the system code page.
fs::path u8path(std::string_view utf8) { return path_from_text(utf8); }

TEST(PlatformFiles, ReplaceFileReplacesAnExistingFileAndRenamesFolders) {
    TempDir dir;
    write_file(dir / "new.json", "new");
    write_file(dir / "old.json", "old");
    // The source disappears and its bytes take the target's name; the target's old contents are
    // gone.
    ASSERT_TRUE(replace_file(dir / "new.json", dir / "old.json"));
    EXPECT_EQ(read_file(dir / "old.json"), "new");
    EXPECT_FALSE(fs::exists(dir / "new.json"));

    write_file(dir / "Lakes" / "a.jpg", "jpg");
    // A folder is renamed together with the files inside it.
    ASSERT_TRUE(rename_owned_path(dir / "Lakes", dir / "Mountains"));
    EXPECT_EQ(read_file(dir / "Mountains" / "a.jpg"), "jpg");
    EXPECT_FALSE(fs::exists(dir / "Lakes"));

    auto missing = replace_file(dir / "nothing.json", dir / "old.json");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, easelry::ErrorKind::NotFound);
    // A failed replace leaves the target as it was.
    EXPECT_EQ(read_file(dir / "old.json"), "new");
}

// In one step where the system can (an unnamed file given its name), else the caller's
// rename does it; either way nothing but the named file is ever in the folder, and a
// name already taken, by a file, a folder or a broken link, is left to the rename.
// Left unflushed, it is flushed with the folder's whole file system.
TEST(PlatformFiles, ANewFileWrittenAtOnceOrLeftToTheRename) {
    TempDir dir;
    // The result is true when the file was written under its name in one step, and false when the
    // caller must write it some other way and rename it.
    auto written = write_new_file_at_once(dir / "a.jpg", "whole");
    ASSERT_TRUE(written);
    auto unflushed = write_new_file_at_once(dir / "b.jpg", "later", Flush::Later);
    ASSERT_TRUE(unflushed);
#ifdef _WIN32
    EXPECT_FALSE(*written);
    EXPECT_FALSE(*unflushed);
#else
    EXPECT_TRUE(*written);
    EXPECT_EQ(read_file(dir / "a.jpg"), "whole");
    EXPECT_TRUE(*unflushed);
    EXPECT_EQ(read_file(dir / "b.jpg"), "later");
    (void)remove_file(dir / "b.jpg");
#endif
    auto folder = OpenFolder::open(dir.path());
    ASSERT_TRUE(folder);
    EXPECT_TRUE(folder->flush_names());
    // Both flushes must succeed on a folder that was opened successfully.
    EXPECT_TRUE(folder->flush_file_system());
    auto gone = OpenFolder::open(dir / "gone");
    ASSERT_FALSE(gone);
    // Opening a folder that does not exist fails with NotFound rather than creating the folder.
    EXPECT_EQ(gone.error().kind, easelry::ErrorKind::NotFound);
    write_file(dir / "taken.jpg", "theirs");
    fs::create_directories(dir / "folder.jpg");
#ifndef _WIN32
    // A dangling link: its target "gone" was never created.
    fs::create_symlink(dir / "gone", dir / "link.jpg");
#endif
    for (const char* name : {"taken.jpg", "folder.jpg", "link.jpg"}) {
        // symlink_status counts the dangling link as present; on Windows link.jpg is never made
        // and is skipped.
        if (!fs::exists(fs::symlink_status(dir / name))) continue;
        SCOPED_TRACE(name);
        auto left = write_new_file_at_once(dir / name, "ours");
        ASSERT_TRUE(left);
        // A taken name is never written over; the function returns false and leaves the work to
        // the caller's rename.
        EXPECT_FALSE(*left);
    }
    EXPECT_EQ(read_file(dir / "taken.jpg"), "theirs");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path())) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
#ifndef _WIN32
    // No temporary or unnamed file is left behind: only the written a.jpg and the three names that
    // were already taken.
    EXPECT_EQ(names, (std::vector<std::string>{"a.jpg", "folder.jpg", "link.jpg", "taken.jpg"}));
#endif
}
TEST(PlatformFiles, OsErrorsCarryTheSystemNumber) {
    TempDir dir;
    auto missing = read_whole_file(dir / "missing.json");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, easelry::ErrorKind::NotFound);
    // ENOENT and ERROR_FILE_NOT_FOUND are both 2.
    const std::string& text = missing.error().text;
    // Error texts take the form "<system message> (os error N)".
    EXPECT_TRUE(text.ends_with(" (os error 2)")) << text;
    EXPECT_GT(text.size(), std::string(" (os error 2)").size()) << "the system's message comes first";
    // Any line break that the system's message carries must be removed, so the error fits on one
    // log line.
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
}

TEST(PlatformFiles, AnOpenFileKnowsItsSize) {
    TempDir dir;
    write_file(dir / "image.jpg", std::string(100'000, 'x'));
    auto file = ReadOnlyFile::open(dir / "image.jpg");
    ASSERT_TRUE(file);
    EXPECT_EQ(*file->size(), 100'000u);
    char first[10];
    // Reading the first 10 bytes must not change what size() reports.
    ASSERT_EQ(*file->read(first, sizeof first), sizeof first);
    EXPECT_EQ(*file->size(), 100'000u);  // the size of the file, not of what is left
}

#ifndef _WIN32
// The file size limit of the process makes a write fail part-way, as a full disk does.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        // Ignoring SIGXFSZ makes a write past the limit fail with EFBIG instead of ending the
        // process. The handler is swapped before the limit is lowered, so no write in between can
        // raise the signal.
        old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &old_);
        rlimit limited = old_;
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    // Restores the limit before the handler, so the signal is still ignored for as long as the low
    // limit holds.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, old_handler_);
    }

private:
    // The limits in force before the constructor ran, restored by the destructor.
    rlimit old_{};
    void (*old_handler_)(int) = nullptr;
};

TEST(PlatformFiles, AFailedWriteLeavesNoFileBehind) {
    TempDir dir;
    const std::string text(4096, 'x');
    // A limit of 0 fails the first byte; a limit of 100 fails part-way through the 4096 bytes.
    for (rlim_t limit : {rlim_t{0}, rlim_t{100}}) {
        SCOPED_TRACE(limit);
        {
            // The inner scope lifts the limit before the checks below and before the final write.
            FileSizeLimit small(limit);
            EXPECT_FALSE(write_file_durably(dir.path() / "probe", text));
            EXPECT_FALSE(save_record_text(dir.path() / "settings.json", text));
        }
        EXPECT_FALSE(fs::exists(dir.path() / "probe"));
        // save_record_text writes through settings.json.tmp; a failed save must remove that file
        // as well.
        EXPECT_FALSE(fs::exists(dir.path() / "settings.json.tmp"));
        EXPECT_FALSE(fs::exists(dir.path() / "settings.json"));
    }
    // After both failures the same name still takes a full write, so nothing left behind stands in
    // the way.
    EXPECT_TRUE(write_file_durably(dir.path() / "probe", text));
    EXPECT_EQ(read_file(dir.path() / "probe"), text);
}
#endif

TEST(PlatformFiles, ACopyIsMadeAsANewFileAndNeverOverAnother) {
    TempDir dir;
    // More than one block of the copy, and not a whole number of them.
    std::string bytes(3 * 1024 * 1024 + 17, '\0');
    // Mixing in i / 4096 changes the pattern with each 4 KiB, so a block copied to the wrong place
    // or twice would not compare equal.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 4096);
    write_file(dir / "source.jpg", bytes);
    ASSERT_TRUE(copy_to_new_file(dir / "source.jpg", dir / "copy.jpg"));
    EXPECT_EQ(read_file(dir / "copy.jpg"), bytes);
    write_file(dir / "empty.jpg", "");
    // An empty source gives an empty copy, not an error.
    ASSERT_TRUE(copy_to_new_file(dir / "empty.jpg", dir / "empty copy.jpg"));
    EXPECT_EQ(read_file(dir / "empty copy.jpg"), "");

    // A name that is taken stays as it is.
    write_file(dir / "taken.jpg", "someone else's");
    EXPECT_FALSE(copy_to_new_file(dir / "source.jpg", dir / "taken.jpg"));
    EXPECT_EQ(read_file(dir / "taken.jpg"), "someone else's");
    // A source that is not there makes nothing.
    auto missing = copy_to_new_file(dir / "gone.jpg", dir / "gone copy.jpg");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, easelry::ErrorKind::NotFound);
    EXPECT_FALSE(fs::exists(dir / "gone copy.jpg"));
}

#ifndef _WIN32
// What a full disk answers: the system's own words, never a plain input/output error.
TEST(PlatformFiles, ACopyOntoAFullDiskSaysSo) {
    TempDir dir;
    write_file(dir / "source.jpg", std::string(200'000, 'x'));
    auto source = ReadOnlyFile::open(dir / "source.jpg");
    ASSERT_TRUE(source);
    auto full = NewFile::create("/dev/full");
    // /dev/full fails every write with ENOSPC, so the copy must fail on its first block.
    if (!full) GTEST_SKIP() << "no /dev/full here: " << full.error().text;
    easelry::Status copied = copy_file_contents(*source, *full);
    ASSERT_FALSE(copied);
    // The text must equal the plain ENOSPC text, not a generic input/output error.
    EXPECT_EQ(copied.error().text, easelry::os_error_from_errno(ENOSPC).text);
}
#endif

TEST(PlatformFiles, SaveGoesOnWhileAnotherReaderHoldsTheFileOpen) {
    TempDir dir;
    const fs::path file = dir / "settings.json";
    // The first save creates the file, so the reader below has something to open.
    ASSERT_TRUE(save_record_text(file, "{\"n\": 1}"));
    {
        auto reader = ReadOnlyFile::open(file);
        ASSERT_TRUE(reader) << reader.error().text;
        // The save must succeed while the reader's handle is still open.
        auto saved = save_record_text(file, "{\"n\": 2}");
        ASSERT_TRUE(saved) << saved.error().text;
        EXPECT_EQ(*read_whole_file(file), "{\"n\": 2}");
        // The open handle still reads the text it was opened on.
        auto held = reader->read_to_end();
        ASSERT_TRUE(held) << held.error().text;
        // The old text is still readable through the open handle, so the save placed a new file
        // under the name instead of rewriting the old one in place.
        EXPECT_EQ(*held, "{\"n\": 1}");

        // A second reader on the new file, and a second save while both stay open.
        auto second_reader = ReadOnlyFile::open(file);
        ASSERT_TRUE(second_reader);
        saved = save_record_text(file, "{\"n\": 3}");
        ASSERT_TRUE(saved) << saved.error().text;
        EXPECT_EQ(*read_whole_file(file), "{\"n\": 3}");
        EXPECT_EQ(*second_reader->read_to_end(), "{\"n\": 2}");

        // A folder rename goes on while a file inside it is open.
        write_file(dir / "Lakes" / "a.jpg", "jpg");
        auto image = ReadOnlyFile::open(dir / "Lakes" / "a.jpg");
        ASSERT_TRUE(image);
        // Renaming a file whose handle is open must also succeed.
        auto renamed = rename_owned_path(dir / "Lakes" / "a.jpg", dir / "Lakes" / "b.jpg");
        ASSERT_TRUE(renamed) << renamed.error().text;
        EXPECT_EQ(*image->read_to_end(), "jpg");

        // A deleted file that is still open frees its name at once.
        ASSERT_TRUE(remove_file(dir / "Lakes" / "b.jpg"));
        // Once removed, the name reads as absent even though a handle to the file is still open.
        EXPECT_FALSE(metadata_readable(dir / "Lakes" / "b.jpg"));
        // The freed name can be written at once.
        ASSERT_TRUE(write_file_durably(dir / "Lakes" / "b.jpg", "new"));
        EXPECT_EQ(*read_whole_file(dir / "Lakes" / "b.jpg"), "new");
        // Removing a missing file reports NotFound.
        EXPECT_EQ(remove_file(dir / "Lakes" / "missing.jpg").error().kind, easelry::ErrorKind::NotFound);
    }
    // With every handle closed, the last save is what remains.
    EXPECT_EQ(*read_whole_file(file), "{\"n\": 3}");
    EXPECT_FALSE(fs::exists(companion_path(file, "json.tmp")));
    // No temporary or backup companion of the record is left behind after the saves.
    EXPECT_FALSE(fs::exists(companion_path(file, "json.bak")));
}

TEST(PlatformFiles, NonAsciiPathsKeepTheirNames) {
    TempDir dir;
    const std::string name = "B\xC3\xA4ume \xE6\x97\xA5\xE6\x9C\xAC \xE2\x9C\x93";  // Bäume 日本 ✓
    // path_text must give back the same UTF-8 bytes that u8path was given.
    EXPECT_EQ(path_text(u8path(name)), name);
#ifdef _WIN32
    // On Windows the native form is UTF-16.
    EXPECT_EQ(u8path(name).native(), L"B\u00e4ume \u65e5\u672c \u2713");
#endif

#ifdef _WIN32
    // Names that are not valid UTF-16 or UTF-8 turn into U+FFFD instead of failing.
    EXPECT_EQ(path_text(fs::path(std::wstring(L"a\xD800"
                                              L"b"))),
              "a\xEF\xBF\xBD"
              "b");
    // Invalid UTF-8 in the other direction also becomes U+FFFD instead of an error.
    EXPECT_EQ(u8path("a\xFF"
                     "b")
                  .native(),
              L"a\xFFFD"
              L"b");
#endif

    const fs::path base = dir.path() / u8path(name);
    // Creates the data folder and its subfolders beneath the non-ASCII folder.
    auto paths = resolve_data_paths_under(base);
    ASSERT_TRUE(paths) << paths.error().text;
    ASSERT_TRUE(save_record_text(paths->settings_file, "{}"));
    EXPECT_EQ(*read_whole_file(paths->settings_file), "{}");
    EXPECT_TRUE(metadata_readable(paths->settings_file));
    const std::string separator(1, static_cast<char>(fs::path::preferred_separator));
    // The data folder sits at <base>/data, and the non-ASCII name must appear in it unchanged.
    EXPECT_TRUE(path_text(paths->data_dir).ends_with(separator + name + separator + "data"))
        << path_text(paths->data_dir);

    ASSERT_TRUE(easelry::log::init_log(paths->log_file));
    easelry::log::info("caf\xC3\xA9");
    // Closes the log so the whole line is in the file before it is read.
    easelry::log::reset_for_tests();
    // Non-ASCII message bytes reach the log as they were given.
    EXPECT_TRUE(read_file(paths->log_file).ends_with(" [INFO] caf\xC3\xA9\n")) << read_file(paths->log_file);

    // The folder appears under exactly that name to a directory listing.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path())) names.push_back(path_text(entry.path().filename()));
    // The only entry is the base folder, so no second folder under a mangled name was created next
    // to it.
    EXPECT_EQ(names, std::vector<std::string>{name});

    ASSERT_TRUE(rename_owned_path(base, dir.path() / u8path("\xC3\x84pfel")));
    // The contents move with the renamed folder.
    EXPECT_TRUE(fs::is_regular_file(dir.path() / u8path("\xC3\x84pfel") / "data" / "settings.json"));
}

// Makes `link` a link to `target`; false where the system lets this user make none
// (Windows without the developer mode).
bool make_link(const fs::path& target, const fs::path& link, bool folder) {
#ifdef _WIN32
    constexpr DWORD kUnprivileged = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
    // Some systems (Wine) answer success and make nothing: the link must be there.
    return CreateSymbolicLinkW(link.c_str(), target.c_str(),
                               kUnprivileged | (folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0)) != 0 &&
           GetFileAttributesW(link.c_str()) != INVALID_FILE_ATTRIBUTES;
#else
    // Takes the error_code overloads so that a refused link returns false instead of throwing.
    std::error_code ec;
    if (folder) fs::create_directory_symlink(target, link, ec);
    else fs::create_symlink(target, link, ec);
    return !ec;
#endif
}

TEST(PlatformFiles, ALinkIsToldByItsOwnEntry) {
    TempDir dir;
    write_file(dir / "a.jpg", "x");
    fs::create_directories(dir / "sub");
    // The && chain stops at the first refusal, and then every link case is skipped.
    const bool links = make_link(dir / "a.jpg", dir / "link.jpg", false) &&
                       make_link(dir / "sub", dir / "linked", true) && make_link(dir / "gone", dir / "broken", true);
    struct Case {
        const char* name;
        bool link;
    };
    for (const Case& c : {Case{"a.jpg", false}, Case{"sub", false}, Case{"missing", false}, Case{"link.jpg", true},
                          Case{"linked", true}, Case{"broken", true}}) {
        // Cases that are not links run even when no link could be made.
        if (c.link && !links) continue;
        // Each link, including the dangling one, counts as a link; plain files, folders and
        // missing paths do not.
        EXPECT_EQ(is_link(dir / c.name), c.link) << c.name;
    }
    // The skip comes after the loop, so the cases without links have already been checked.
    if (!links) GTEST_SKIP() << "this user may make no links here";
}

TEST(PlatformFiles, FolderListingsGiveFoldersAndTheWantedFilesWithTheirMetadata) {
    TempDir dir;
    write_file(dir / "a.jpg", "12345");
    write_file(dir / "skip.txt", "x");
    write_file(dir / "sub" / "inner.jpg", "x");
    const std::string name = "B\xC3\xA4ume.jpg";
    write_file(dir.path() / u8path(name), "xy");
    // Links are followed and told as links; a broken one and a pipe are no files.
    const bool links = make_link(dir / "a.jpg", dir / "link.jpg", false) &&
                       make_link(dir / "sub", dir / "linked", true) &&
                       make_link(dir / "gone.jpg", dir / "broken.jpg", false);
#ifndef _WIN32
    // A named pipe with a .jpg name, which the listing must not take for a file.
    ASSERT_EQ(::mkfifo((dir / "pipe.jpg").c_str(), 0600), 0);
#endif
    // Only files pass this test, because folders are listed whatever their name: "sub" and
    // "linked" have no .jpg extension but are still expected below.
    auto wanted = [](const fs::path::string_type& n) { return fs::path(n).extension() == ".jpg"; };
    std::vector<FolderEntry> entries;
    ASSERT_TRUE(list_folder(dir.path(), wanted, entries));
    std::vector<std::string> seen;
    for (const auto& entry : entries) {
        const fs::path path = dir.path() / entry.name;
        std::string line = path_text(entry.name) + (entry.kind == FolderEntry::Kind::Folder         ? " folder"
                                                    : entry.kind == FolderEntry::Kind::LinkedFolder ? " linked"
                                                    : entry.kind == FolderEntry::Kind::LinkedFile   ? " linked file"
                                                                                                    : " file");
        // Each file entry, linked or not, must carry the same size and modified time that
        // read_file_metadata reports for its path.
        if (entry.kind == FolderEntry::Kind::File || entry.kind == FolderEntry::Kind::LinkedFile) {
            auto metadata = read_file_metadata(path);
            ASSERT_TRUE(metadata);
            EXPECT_EQ(entry.metadata.size, metadata->size) << line;
            EXPECT_EQ(entry.metadata.modified, metadata->modified) << line;
        }
        seen.push_back(line);
    }
    std::sort(seen.begin(), seen.end());
    // skip.txt fails the predicate, sub/inner.jpg is not at the top level, and broken.jpg and
    // pipe.jpg are no files.
    std::vector<std::string> expected{name + " file", "a.jpg file", "sub folder"};
    if (links) expected.insert(expected.end(), {"link.jpg linked file", "linked linked"});
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(seen, expected);

    std::vector<std::string> files;
    // Lists every name that is not a folder, whatever its extension: skip.txt and the pipe are
    // included, while the dangling link and the folders are not.
    for_each_file_name(dir.path(), [&](std::string_view n) { files.emplace_back(n); });
    std::sort(files.begin(), files.end());
    std::vector<std::string> expected_files{name, "a.jpg", "skip.txt"};
    if (links) expected_files.push_back("link.jpg");
#ifndef _WIN32
    expected_files.push_back("pipe.jpg");
#endif
    std::sort(expected_files.begin(), expected_files.end());
    EXPECT_EQ(files, expected_files);

    auto missing = list_folder(dir / "missing", wanted, entries);
    ASSERT_FALSE(missing);
    // Listing a missing folder fails with the system error text rather than returning an empty
    // list.
    EXPECT_NE(missing.error().text.find("(os error "), std::string::npos) << missing.error().text;
}

TEST(PlatformFiles, EnvironmentVariablesReadAsUtf8) {
    const std::string value = "C:\\Users\\J\xC3\xBCrgen\\AppData\\Local";
#ifdef _WIN32
    // Set through the wide API, so reading the variable back must convert it from UTF-16 to UTF-8.
    ASSERT_TRUE(SetEnvironmentVariableW(L"EASELRY_TEST_VALUE", u8path(value).c_str()));
    ASSERT_TRUE(SetEnvironmentVariableW(L"EASELRY_TEST_EMPTY", L""));
    ASSERT_TRUE(SetEnvironmentVariableW(L"EASELRY_TEST_LONG", std::wstring(1000, L'x').c_str()));
#else
    setenv("EASELRY_TEST_VALUE", value.c_str(), 1);
    setenv("EASELRY_TEST_EMPTY", "", 1);
    setenv("EASELRY_TEST_LONG", std::string(1000, 'x').c_str(), 1);
#endif
    EXPECT_EQ(environment_variable("EASELRY_TEST_VALUE"), value);
    // A variable set to an empty string gives an empty string, unlike an unset variable, which
    // gives nullopt.
    EXPECT_EQ(environment_variable("EASELRY_TEST_EMPTY"), std::string());
    // A 1000-character value comes back whole.
    EXPECT_EQ(environment_variable("EASELRY_TEST_LONG"), std::string(1000, 'x'));
    EXPECT_EQ(environment_variable("EASELRY_TEST_UNSET"), std::nullopt);
}

TEST(PlatformFiles, DataFolderLiesBesideTheExecutable) {
    auto exe = executable_path();
    ASSERT_TRUE(exe) << exe.error().text;
    EXPECT_TRUE(exe->is_absolute()) << path_text(*exe);
    EXPECT_TRUE(fs::is_regular_file(*exe)) << path_text(*exe);
#ifdef _WIN32
    // The path names this test binary itself.
    EXPECT_EQ(exe->filename(), fs::path(L"easelry_data_tests.exe"));
#else
    EXPECT_EQ(exe->filename(), fs::path("easelry_data_tests"));
#endif

    const fs::path data_dir = exe->parent_path() / "data";
    // Remembered so that only a data folder created by this case is removed afterwards.
    const bool existed = fs::exists(data_dir);
    auto paths = resolve_data_paths();
    ASSERT_TRUE(paths) << paths.error().text;
    EXPECT_EQ(paths->data_dir, data_dir);
    EXPECT_EQ(paths->settings_file, data_dir / "settings.json");
    // resolve_data_paths creates the folders it returns, down to the TV thumbnails.
    EXPECT_TRUE(fs::is_directory(paths->tv_thumbnails_dir));
    // Leaves the folder next to the executable as it was found.
    if (!existed) fs::remove_all(data_dir);
}

TEST(PlatformFiles, TimeStampsCarryTheLocalOffset) {
    using namespace std::chrono;
    const auto winter =
        system_clock::time_point(seconds(1'740'808'805)) + nanoseconds(123'456'700);        // 2025-03-01T06:00:05Z
    // Used only in the case that is compiled outside Windows.
    [[maybe_unused]] const auto summer = system_clock::time_point(seconds(1'751'349'600));  // 2025-07-01T06:00:00Z
    struct Case {
        const char* zone;
        system_clock::time_point when;
        const char* expected;
    };
    const Case cases[] = {
        {"UTC0", winter, "2025-03-01T06:00:05.123456700+00:00"},
        {"EST5", winter, "2025-03-01T01:00:05.123456700-05:00"},
        {"JST-9", winter, "2025-03-01T15:00:05.123456700+09:00"},
        {"IST-5:30", winter, "2025-03-01T11:30:05.123456700+05:30"},
#ifndef _WIN32
        // Windows takes summer time from the system's zone, not from rules in TZ.
        {"CET-1CEST,M3.5.0,M10.5.0/3", summer, "2025-07-01T08:00:00+02:00"},
#endif
    };
    // LocalZone sets the zone for one iteration only and restores it when the iteration ends.
    for (const auto& c : cases) {
        easelry::testing::LocalZone zone(c.zone);
        // The fraction is written with nine digits when it is non-zero; the summer case has none
        // and omits it.
        EXPECT_EQ(rfc3339_local(c.when), c.expected) << c.zone;
    }
}

}  // namespace
