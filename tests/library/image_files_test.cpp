/*
 * Tests how image files are found and named. Files count as images by their last ending, in any
 * case, which is the ending the decoders take their format from. Folder walks list images in a
 * fixed path order and never follow folder links: each link they pass over is reported with why,
 * and several threads give the same list in the same order as one thread. The tests also cover the
 * keys that record an image relative to the collections folder, `path_in`'s agreement with `/`,
 * and a file's hash and fingerprint.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <algorithm>

#include <filesystem>
#include <optional>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "common/utf8.h"
#include "data/blake3_hash.h"
#include "library/fingerprints.h"
#include "library/image_files.h"
#include "library/image_fixtures.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace easelry::library;
using easelry::testing::TempDir;
using easelry::testing::write_file;

// Gives each path relative to `root` with '/' separators, so expected lists don't depend on the
// temporary folder.
std::vector<std::string> names_below(const fs::path& root, const std::vector<fs::path>& paths) {
    std::vector<std::string> out;
    for (const auto& p : paths) out.push_back(p.lexically_relative(root).generic_string());
    return out;
}

// A bare ".jpg" and a byte that is not UTF-8 before the ending are both refused; ".hidden.jpg" has
// a name before its ending and passes.
TEST(ImageFiles, SupportedNames) {
    for (const char* yes : {"photo.JPEG", "a.WebP", "b.jpg", "c.png", "dir/x.jpeg", ".hidden.jpg"})
        EXPECT_TRUE(is_supported_image(yes)) << yes;
    for (const char* no : {"photo.gif", "photo.jpg.txt", ".jpg", "photo.", "jpg", "photo.\xFFjpg"})
        EXPECT_FALSE(is_supported_image(no)) << no;
}

// What counts as an image is one table: the walk lists a file by the ending that the
// decoders read its format from, and every format the program writes has its ending.
TEST(ImageFiles, TheWalkListsTheEndingsTheDecodersTakeAndNoOther) {
    // Each ending is written in lower case, in upper case, and after a second ending, so only the
    // last ending decides.
    TempDir dir;
    std::vector<std::pair<std::string, ImageFormat>> images;
    for (const ImageEnding& ending : kImageEndings) {
        std::string upper(ending.extension);
        for (char& c : upper) c = static_cast<char>(c - 'a' + 'A');
        for (const std::string& name :
             {"lower." + std::string(ending.extension), "upper." + upper, "twice.png." + std::string(ending.extension)})
            images.emplace_back(name, ending.format);
    }
    // Real encoded images, so that `read_image_size` can succeed on each listed file.
    for (const auto& [name, format] : images) fixtures::write_image(dir / name, fixtures::gradient(8, 6), format);
    // Near misses: wrong, trailing, bare or partial endings, and one with a two-byte character
    // inside. They hold "x", since they must not be listed at all.
    const std::vector<std::string> others = {"a.gif", "a.jpg.txt", ".jpg",   "a.",
                                             "jpeg",  "a.jp",      "a.pngx", "a.j\xC3\xA9pg"};
    for (const auto& name : others) write_file(dir / name, "x");

    auto found = find_images_below(dir.path());
    ASSERT_TRUE(found.ok()) << found.error().text;
    // An exact count shows that none of the near misses was listed.
    ASSERT_EQ(found->size(), images.size());
    for (const auto& [name, format] : images) {
        SCOPED_TRACE(name);
        EXPECT_NE(std::find(found->begin(), found->end(), dir / name), found->end());
        EXPECT_EQ(image_format_from_extension(dir / name), format);
        EXPECT_TRUE(read_image_size(ImageSource(dir / name)).ok());
    }
    for (const auto& name : others) {
        EXPECT_FALSE(is_supported_image(name)) << name;
        EXPECT_FALSE(image_format_from_extension(dir / name).has_value()) << name;
    }
    // Every format the program writes must come back, through its own ending, as the same format.
    for (ImageFormat format : {ImageFormat::Jpeg, ImageFormat::Png, ImageFormat::Webp}) {
        const fs::path written = "written." + std::string(image_format_extension(format));
        EXPECT_TRUE(is_supported_image(written)) << written;
        EXPECT_EQ(image_format_from_extension(written), format) << written;
    }
}

// Every file holds "x": the walk chooses by name, not by contents. Hidden folders are walked, a
// folder named like an image is walked into, and "notes.txt" is left out. In the expected order,
// "a b.jpg" comes before "a.jpg" because a space sorts before '.', and "x.jpg" and
// "x.jpg.d/q.webp" come before "x/inner.png" because '.' sorts before '/'.
TEST(ImageFiles, WalkAndPathOrder) {
    TempDir dir;
    for (const char* name : {"c.jpg", "B.jpg", "a.jpg", "a b.jpg", "x.jpg", "x/inner.png", "x.jpg.d/q.webp",
                             ".hidden/h.jpg", "notes.txt", "folder.jpg/deep/z.jpg"})
        write_file(dir / name, "x");
    auto found = find_images_below(dir.path());
    ASSERT_TRUE(found.ok()) << found.error().text;
    EXPECT_EQ(names_below(dir.path(), *found),
              (std::vector<std::string>{".hidden/h.jpg", "a b.jpg", "a.jpg", "B.jpg", "c.jpg", "folder.jpg/deep/z.jpg",
                                        "x.jpg", "x.jpg.d/q.webp", "x/inner.png"}));

    // A folder that does not exist fails, and the error starts with "Scanning", the path and a
    // colon.
    auto missing = find_images_below(dir / "missing");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().text.rfind("Scanning " + (dir / "missing").string() + ": ", 0), 0u)
        << missing.error().text;
}

// Case is folded first, and names equal once folded keep their input order. Input has "a" before
// "A" and "B" before "b", and they come out that way.
TEST(ImageFiles, SortIsStableForEqualKeys) {
    // Bytes compare unsigned: a UTF-8 name sorts after every ASCII one.
    std::vector<fs::path> paths{"/c/\xc3\xa9.jpg", "/c/B.jpg", "/c/a.jpg", "/c/z.jpg", "/c/b.jpg", "/c/A.jpg"};
    sort_in_image_path_order(paths);
    EXPECT_EQ(paths,
              (std::vector<fs::path>{"/c/a.jpg", "/c/A.jpg", "/c/B.jpg", "/c/b.jpg", "/c/z.jpg", "/c/\xc3\xa9.jpg"}));

    // Names that share their first 16 bytes and more, one a start of another.
    std::vector<fs::path> long_names{"/c/holiday-2019-summer/b.jpg", "/c/holiday-2019-summer/A.jpg",
                                     "/c/holiday-2019-summer-z.jpg", "/c/holiday-2019-summe.jpg",
                                     "/c/holiday-2019-summer/B.jpg", "/c/h.jpg"};
    // "summe.jpg" comes before "summer-z.jpg" because '.' sorts before 'r', and "summer-z.jpg"
    // comes before "summer/" because '-' sorts before '/'. Inside the folder, "b" stays before "B"
    // as in the input.
    sort_in_image_path_order(long_names);
    EXPECT_EQ(long_names, (std::vector<fs::path>{"/c/h.jpg", "/c/holiday-2019-summe.jpg",
                                                 "/c/holiday-2019-summer-z.jpg", "/c/holiday-2019-summer/A.jpg",
                                                 "/c/holiday-2019-summer/b.jpg", "/c/holiday-2019-summer/B.jpg"}));
}

// What the walk tells of each link it passed over: the link below `root`, what it is
// and where it leads.
std::vector<std::string> passed_below(const fs::path& root, const std::vector<PassedOverLink>& links) {
    // Sorted, so that the order in which the walk met the links does not matter; any reason other
    // than the three named reads as "unresolved".
    std::vector<std::string> out;
    for (const auto& link : links) {
        const char* why = link.why == PassedOverLink::Why::Inside    ? "inside"
                          : link.why == PassedOverLink::Why::Loop    ? "loop"
                          : link.why == PassedOverLink::Why::Outside ? "outside"
                                                                     : "unresolved";
        out.push_back(fmt::format("{} {} {}", link.path.lexically_relative(root).generic_string(),
                                  link.folder ? "folder" : "file", why));
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Walks Art inside the collections boundary with a callback that says which link targets some walk
// already lists. Links to listed files and every folder link are passed over and reported. Links
// to files no walk lists, inside the boundary or not, are kept as files of their own.
TEST(ImageFiles, NoFolderLinkIsWalkedAndEachLinkPassedOverIsTold) {
    TempDir dir;
    fs::path collections = dir / "collections";
    write_file(collections / "Art" / "a.jpg", "x");
    write_file(collections / "Art" / "sub" / "b.jpg", "x");
    write_file(collections / "Other" / "o.jpg", "x");
    write_file(dir / "outside" / "secret.jpg", "x");
    fs::create_directory_symlink(collections / "Art", collections / "Art" / "sub" / "loop");  // back to an ancestor
    fs::create_directory_symlink(collections / "Other", collections / "Art" / "other");       // sideways, inside
    fs::create_directory_symlink(collections / "Art", collections / "Other" / "back");        // and back again
    fs::create_directory_symlink(dir / "outside", collections / "Art" / "escape");            // leaves the folder
    fs::create_symlink(dir / "outside" / "secret.jpg", collections / "Art" / "linked.jpg");   // a file of its own
    fs::create_symlink(collections / "Other" / "o.jpg", collections / "Art" / "again.jpg");   // listed where it lies
    fs::create_directory_symlink(dir / "gone", collections / "Art" / "broken");               // left out
    // Inside the boundary but listed by no walk: files of their own.
    write_file(collections / ".originals" / "x.jpg", "x");
    write_file(collections / "Other" / "notes.txt", "x");
    fs::create_symlink("../.originals/x.jpg", collections / "Art" / "x.jpg");
    fs::create_symlink("../Other/notes.txt", collections / "Art" / "notes.jpg");
    fs::create_symlink("sub/b.jpg", collections / "Art" / "inner.jpg");  // listed where it lies, by any walk

    // Link targets are reported fully resolved, so the callback compares them with resolved
    // folders.
    const fs::path real_other = fs::canonical(collections / "Other"), real_art = fs::canonical(collections / "Art");
    // Stands for the walks of the folders directly under the collections folder: a file directly
    // in Other, or anywhere under Art, is already listed.
    const ListedFile listed = [&](const fs::path& target) {
        return target.parent_path() == real_other || target.parent_path().native().starts_with(real_art.native());
    };
    std::vector<ImageFile> files;
    std::vector<PassedOverLink> passed;
    // One thread, with the collections folder as boundary, a list for the passed-over links and
    // the listing callback.
    ASSERT_TRUE(collect_image_files(collections / "Art", files, collections, 1, &passed, listed).ok());
    std::vector<fs::path> paths;
    for (const auto& file : files) paths.push_back(file.path);
    sort_in_image_path_order(paths);
    EXPECT_EQ(names_below(collections, paths),
              (std::vector<std::string>{"Art/a.jpg", "Art/linked.jpg", "Art/notes.jpg", "Art/sub/b.jpg", "Art/x.jpg"}));
    EXPECT_EQ(passed_below(collections, passed),
              (std::vector<std::string>{"Art/again.jpg file inside", "Art/escape folder outside",
                                        "Art/inner.jpg file inside", "Art/other folder inside",
                                        "Art/sub/loop folder loop"}));
    // Each reported target is the link's fully resolved path.
    for (const auto& link : passed) EXPECT_EQ(link.target, fs::canonical(link.path));

    // Walked on its own, a folder is its own boundary: the sideways links lead out of it,
    // and a link to a file there is a file of its own.
    paths.clear();
    // With no boundary or callback, "again.jpg" now leads outside the walked folder and is listed
    // as a file of its own.
    ASSERT_TRUE(collect_image_files(collections / "Art", paths).ok());
    sort_in_image_path_order(paths);
    EXPECT_EQ(names_below(collections, paths),
              (std::vector<std::string>{"Art/a.jpg", "Art/again.jpg", "Art/linked.jpg", "Art/notes.jpg",
                                        "Art/sub/b.jpg", "Art/x.jpg"}));

    // A collection folder that is itself a link out of the collections folder lists nothing.
    fs::create_directory_symlink(dir / "outside", collections / "Linked");
    paths.clear();
    // The boundary is checked against where the starting folder really is, so a folder that leads
    // outside gives an empty list.
    ASSERT_TRUE(collect_image_files(collections / "Linked", paths, collections).ok());
    EXPECT_TRUE(paths.empty());
}

TEST(ImageFiles, AWalkOnSeveralThreadsListsWhatTheSerialWalkLists) {
    TempDir dir;
    const fs::path collections = dir / "collections";
    const fs::path art = collections / "Art";
    write_file(art / "top.jpg", "x");
    // Contents of length i + j + k give the files differing sizes, so the size check below can
    // tell files apart.
    for (int i = 0; i < 3; ++i)  // few upper folders: the plan lists deeper ones first
        for (int j = 0; j < 5; ++j)
            for (int k = 0; k < 3; ++k)
                write_file(art / ("y" + std::to_string(i)) / ("m" + std::to_string(j)) /
                               ("f" + std::to_string(k) + ".png"),
                           std::string(static_cast<std::size_t>(i + j + k), 'x'));
    write_file(art / "y1" / "m2" / "deep" / "er" / "z.webp", "x");
    write_file(collections / "Other" / "o.jpg", "x");
    // Three folder links: back to an ancestor, sideways inside, and out of the boundary; so the
    // serial walk reports three.
    fs::create_directory_symlink(art, art / "y0" / "loop");
    fs::create_directory_symlink(collections / "Other", art / "y2" / "m4" / "other");
    fs::create_directory_symlink(dir.path(), art / "escape");

    std::vector<ImageFile> serial;
    std::vector<PassedOverLink> serial_passed;
    ASSERT_TRUE(collect_image_files(art, serial, collections, 1, &serial_passed));
    EXPECT_EQ(serial.size(), 1u + 45u + 1u);
    EXPECT_EQ(serial_passed.size(), 3u);
    // Thread counts both below and well above the number of folders at each level.
    for (unsigned threads : {2u, 3u, 16u}) {
        std::vector<ImageFile> parallel;
        std::vector<PassedOverLink> parallel_passed;
        ASSERT_TRUE(collect_image_files(art, parallel, collections, threads, &parallel_passed));
        ASSERT_EQ(parallel_passed.size(), serial_passed.size()) << threads;
        for (std::size_t i = 0; i < serial_passed.size(); ++i) {
            EXPECT_EQ(parallel_passed[i].path, serial_passed[i].path) << threads;  // in the walk's order too
            EXPECT_EQ(parallel_passed[i].why, serial_passed[i].why) << threads;
        }
        ASSERT_EQ(parallel.size(), serial.size()) << threads;
        for (std::size_t i = 0; i < serial.size(); ++i) {
            EXPECT_EQ(parallel[i].path, serial[i].path) << threads;  // the walk's own order, unsorted
            EXPECT_EQ(parallel[i].metadata.size, serial[i].metadata.size);
            EXPECT_EQ(parallel[i].metadata.modified, serial[i].metadata.modified);
        }
    }
    std::vector<ImageFile> missing;
    // A missing start folder fails on several threads as it does on one.
    EXPECT_FALSE(collect_image_files(collections / "missing", missing, collections, 4));
}

// A key is the path below the base, joined by '/'. Bytes that are not UTF-8 become U+FFFD, written
// "\xEF\xBF\xBD". The base itself, a sibling whose name only starts like the base, and a relative
// path give no key.
TEST(ImageFiles, LibraryKeys) {
    const fs::path base = "/data/collections";
    struct Case {
        fs::path path;
        std::optional<std::string> key;
    };
    const Case cases[] = {
        {"/data/collections/a/b.jpg", "a/b.jpg"},
        {"/data/collections/Landscapes/sub/lake.jpg", "Landscapes/sub/lake.jpg"},
        {"/data/collections/a\\b.jpg", "a/b.jpg"},  // a backslash in a name reads as a separator
        {"/data/collections/Art/\xFF.jpg", "Art/\xEF\xBF\xBD.jpg"},
        {"/data/collections/./a//b.jpg", "a/b.jpg"},   // empty and "." parts are skipped
        {"/data//collections/a/b.jpg", "a/b.jpg"},     // compared by parts, not by text
        {"/data/collections2/a/b.jpg", std::nullopt},  // a prefix of the text is not a parent
        {"/data/collections-old/a.jpg", std::nullopt},
        {"/data/other/a.jpg", std::nullopt},
        {"/data/collections", std::nullopt},
        {"/data/collections/", std::nullopt},
        {"relative/a.jpg", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(library_key(c.path, base), c.key) << c.path;
    // A base with a trailing slash gives the same key.
    EXPECT_EQ(library_key("/data/collections/a/b.jpg", "/data/collections/"), "a/b.jpg");
    EXPECT_EQ(library_key(fs::path("/data/collections/a/") / std::string("b\xff.jpg"), base), "a/b\xEF\xBF\xBD.jpg");

    // An image outside the collections folder is recorded under its whole path.
    EXPECT_EQ(library_key_or_path("/data/collections/Art/a.jpg", base), "Art/a.jpg");
    EXPECT_EQ(library_key_or_path("/data/collections-old/a.jpg", base), "/data/collections-old/a.jpg");
    EXPECT_EQ(library_key_or_path("/elsewhere/b\\c.jpg", base), "/elsewhere/b/c.jpg");
}

// For folders that are empty, relative, "/" or end in a slash, and names such as "..", `path_in`
// must give the same bytes and the same path as `fs::path` `/`.
TEST(ImageFiles, APathInAFolderIsTheOnesTheOperatorMakes) {
    for (const char* folder : {"/data/collections/Art", "/data/collections/Art/", "/", "", "Art", "./Art", "."})
        for (const char* name : {"a.jpg", "..", "b c.jpg"}) {
            const fs::path made = path_in(folder, name);
            EXPECT_EQ(made.native(), (fs::path(folder) / name).native()) << folder << " " << name;
            EXPECT_EQ(made, fs::path(folder) / name) << folder << " " << name;
        }
}

TEST(Fingerprints, HashAndFingerprintTexts) {
    TempDir dir;
    // 200,000 bytes counting 0 to 250 over and over, so the contents are not uniform.
    std::string content(200'000, '\0');
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i % 251);
    write_file(dir / "a.jpg", content);
    auto hash = hash_file(dir / "a.jpg");
    ASSERT_TRUE(hash.ok());
    EXPECT_EQ(*hash, easelry::data::blake3_hex(content));

    // Both access and modification times are set to 1,700,000,000 s and 123,456,789 ns.
    struct timespec times[2] = {{1'700'000'000, 123'456'789}, {1'700'000'000, 123'456'789}};
    ASSERT_EQ(utimensat(AT_FDCWD, (dir / "a.jpg").c_str(), times, 0), 0);
    auto fingerprint = file_fingerprint(dir / "a.jpg");
    ASSERT_TRUE(fingerprint.ok());
    // The fingerprint hashes "path:size:modified", with the time in nanoseconds: 1700000000 × 10^9
    // + 123456789 gives 1700000000123456789.
    EXPECT_EQ(*fingerprint, easelry::data::blake3_hex((dir / "a.jpg").string() + ":200000:1700000000123456789"));
    auto meta = easelry::data::read_file_metadata(dir / "a.jpg");
    ASSERT_TRUE(meta.ok());
    EXPECT_EQ(meta->modified_unix(), 1'700'000'000u);

    // A time 5 s before 1970 is counted as 0 both in the fingerprint and in `modified_unix`.
    struct timespec before_1970[2] = {{-5, 0}, {-5, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (dir / "a.jpg").c_str(), before_1970, 0), 0);
    EXPECT_EQ(*file_fingerprint(dir / "a.jpg"), easelry::data::blake3_hex((dir / "a.jpg").string() + ":200000:0"));
    EXPECT_EQ(easelry::data::read_file_metadata(dir / "a.jpg")->modified_unix(), 0u);

    // A name that is not UTF-8 is fingerprinted as its text shows it, as before.
    const fs::path odd = dir / "caf\xE9.jpg";
    write_file(odd, "x");
    ASSERT_EQ(utimensat(AT_FDCWD, odd.c_str(), times, 0), 0);
    EXPECT_EQ(*file_fingerprint(odd), easelry::data::blake3_hex(easelry::path_text(odd) + ":1:1700000000123456789"));
    EXPECT_NE(easelry::path_text(odd), odd.native());

    // A missing file gives the operating system's message with its error number, and kind
    // NotFound.
    auto missing = hash_file(dir / "missing.jpg");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().text, "No such file or directory (os error 2)");
    EXPECT_EQ(missing.error().kind, easelry::ErrorKind::NotFound);
    EXPECT_FALSE(file_fingerprint(dir / "missing.jpg").ok());
}

}  // namespace
