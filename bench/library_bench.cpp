// Times the library's image work against the same work done as a skilled user of the
// image tools would do it, on inputs generated in a temporary folder. Both sides of a
// comparison run in turn within one run and must give the same bytes; every figure is
// a median with its spread, and every ratio is printed beside its goal.
//
//   library_bench [prepare] [memory] [scan] [small-scan] [rescan] [hostile] [metadata]
//                                               the figures (all by default)
//   library_bench scan-threads                  the first scan's time by its threads
//   library_bench --prepare-one SOURCE DIR      one preparation, for the memory figure
//   library_bench --first-scan COLLECTIONS FOLDER THUMBS CONTROL
//                                               one first scan whose file CONTROL must get
//                                               its thumbnail, for the hostile figure
//   library_bench --decode-one ROAD FILE        one decode, for the metadata figure
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <jpeglib.h>
#include <vips/vips8>

#include "bench_common.h"
#include "data/state.h"
#include "library/decode_memory.h"
#include "library/image_codec.h"
#include "library/image_prep.h"
#include "library/jpeg_fixtures.h"
#include "library/library_scan.h"
#include "library/metadata_fixtures.h"

namespace fs = std::filesystem;
using namespace easelry::library;
using bench::Samples;

namespace {

std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void write_bytes(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A photograph-like picture: smooth colour fields with fine noise, so that JPEG
// data has a realistic size.
Pixels photo(std::uint32_t width, std::uint32_t height, unsigned seed) {
    Pixels p;
    p.width = width;
    p.height = height;
    p.channels = 3;
    p.data.resize(static_cast<std::size_t>(width) * height * 3);
    std::uint32_t noise = seed * 2654435761u + 1;
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            noise = noise * 1664525u + 1013904223u;
            int n = static_cast<int>((noise >> 24) & 15) - 8;
            std::uint8_t* px = p.data.data() + (static_cast<std::size_t>(y) * width + x) * 3;
            px[0] = static_cast<std::uint8_t>(std::clamp(int(x * 255 / width) + n, 0, 255));
            px[1] = static_cast<std::uint8_t>(std::clamp(int(y * 255 / height) + n, 0, 255));
            px[2] = static_cast<std::uint8_t>(std::clamp(int((x / 97 + y / 61 + seed * 40) % 256) + n, 0, 255));
        }
    return p;
}

std::string encoded(const Pixels& pixels, ImageFormat format, int quality) {
    auto bytes = encode_pixels(pixels, format, quality);
    if (!bytes) bench::fail("encoding failed: " + bytes.error().text);
    return *bytes;
}

std::string same_bytes_text(bool same) { return same ? "same bytes" : "DIFFERENT BYTES"; }

// ---- prepare ---------------------------------------------------------------------

const char* kPrepareSave = "[Q=92,strip,subsample-mode=on]";

// The prepared picture the way a skilled user gets it in-process: the image library's
// own thumbnail operation, streamed from the file into the encoder.
std::string streamed_in_process(const fs::path& source) {
    vips::VImage image = vips::VImage::thumbnail(source.c_str(), kPreparedWidth,
                                                 vips::VImage::option()
                                                     ->set("height", kPreparedHeight)
                                                     ->set("crop", VIPS_INTERESTING_CENTRE)
                                                     ->set("no_rotate", true));
    VipsBlob* blob = image.jpegsave_buffer(
        vips::VImage::option()->set("Q", 92)->set("strip", true)->set("subsample_mode", VIPS_FOREIGN_SUBSAMPLE_ON));
    std::size_t size = 0;
    const void* data = vips_blob_get(blob, &size);
    std::string out(static_cast<const char*>(data), size);
    vips_area_unref(VIPS_AREA(blob));
    return out;
}

fs::path prepare_or_fail(const fs::path& source, const fs::path& dir) {
    auto result = prepare_image(source, dir);
    if (!result) bench::fail("prepare_image: " + result.error().text);
    return *result;
}

void figure_prepare(const fs::path& root, std::vector<bench::Goal>& goals) {
    struct Input {
        fs::path path;
        std::string label;
    };
    std::vector<Input> inputs;
    for (unsigned i = 0; i < 3; ++i) {
        inputs.push_back({root / "sources" / fmt::format("photo-{}.jpg", i), "6000x4000 JPEG"});
        write_bytes(inputs.back().path, encoded(photo(6000, 4000, 1 + i), ImageFormat::Jpeg, 90));
    }
    inputs.push_back({root / "sources" / "drawing.png", "6000x4000 PNG"});
    write_bytes(inputs.back().path, encoded(photo(6000, 4000, 7), ImageFormat::Png, 0));
    inputs.push_back({root / "sources" / "large.jpg", "12000x8000 JPEG"});
    write_bytes(inputs.back().path, encoded(photo(12000, 8000, 9), ImageFormat::Jpeg, 90));
    std::string files;
    for (const auto& input : inputs) files += " " + bench::quoted(input.path.string());

    const int rounds = 5;
    Samples ours, tool, streamed;
    std::vector<Samples> ours_each(inputs.size()), streamed_each(inputs.size());
    bool same_tool = true, same_streamed = true;
    for (int r = 0; r < rounds; ++r) {
        const fs::path ours_dir = root / fmt::format("ours-{}", r);
        const fs::path tool_dir = root / fmt::format("tool-{}", r);
        fs::create_directories(tool_dir);
        std::vector<fs::path> made(inputs.size());
        std::vector<std::string> in_process(inputs.size());
        // Taken in turn, the order turning each round, so that all sides see the same load.
        for (int side = 0; side < 3; ++side) {
            switch ((side + r) % 3) {
                case 0: {
                    double total = 0;
                    for (std::size_t i = 0; i < inputs.size(); ++i) {
                        double s = bench::seconds_of([&] { made[i] = prepare_or_fail(inputs[i].path, ours_dir); });
                        ours_each[i].add(s);
                        total += s;
                    }
                    ours.add(total);
                    break;
                }
                case 1:
                    tool.add(bench::run_process(
                                 fmt::format("exec vipsthumbnail -s {}x{} --smartcrop centre --no-rotate "
                                             "-o {}{}",
                                             kPreparedWidth, kPreparedHeight,
                                             bench::quoted((tool_dir / "%s.jpg").string() + kPrepareSave), files))
                                 .seconds);
                    break;
                case 2: {
                    double total = 0;
                    for (std::size_t i = 0; i < inputs.size(); ++i) {
                        double s = bench::seconds_of([&] {
                            in_process[i] = streamed_in_process(inputs[i].path);
                            write_bytes(root / "streamed.jpg", in_process[i]);
                        });
                        streamed_each[i].add(s);
                        total += s;
                    }
                    streamed.add(total);
                    break;
                }
            }
        }
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            const std::string mine = read_bytes(made[i]);
            same_tool = same_tool && mine == read_bytes(tool_dir / (inputs[i].path.stem().string() + ".jpg"));
            same_streamed = same_streamed && mine == in_process[i];
        }
        fs::remove_all(ours_dir);
        fs::remove_all(tool_dir);
    }
    std::printf("\nprepare: 3 x 6000x4000 JPEG, 6000x4000 PNG, 12000x8000 JPEG -> 3840x2160 Q92 (%s)\n",
                bench::load_text().c_str());
    std::printf("  prepare_image, one after another:      %s\n", ours.text("s").c_str());
    std::printf("  one vipsthumbnail process for all:     %s  %s\n", tool.text("s").c_str(),
                same_bytes_text(same_tool).c_str());
    std::printf("  vips thumbnail streamed, in-process:   %s  %s\n", streamed.text("s").c_str(),
                same_bytes_text(same_streamed).c_str());
    for (std::size_t i = 0; i < inputs.size(); ++i)
        std::printf("    %-16s ours %s, streamed %s: %s\n", inputs[i].label.c_str(), ours_each[i].text("s").c_str(),
                    streamed_each[i].text("s").c_str(), bench::ratio_text(ours_each[i], streamed_each[i]).c_str());
    std::printf("  ours / streamed in-process %s; ours / vipsthumbnail %s\n", bench::ratio_text(ours, streamed).c_str(),
                bench::ratio_text(ours, tool).c_str());
    const double vs_streamed = ours.median() / streamed.median();
    const double vs_tool = ours.median() / tool.median();
    goals.push_back({"prepare / streamed in-process", vs_streamed, "<= 1.1", vs_streamed <= 1.1});
    goals.push_back({"prepare / vipsthumbnail", vs_tool, "<= 1.0", vs_tool <= 1.0});
}

// Peak memory of one preparation of a 12000 x 8000 JPEG, each in a process of its own.
void figure_prepare_memory(const fs::path& root, const fs::path& self, std::vector<bench::Goal>& goals) {
    const fs::path large = root / "sources" / "large.jpg";
    if (!fs::exists(large)) write_bytes(large, encoded(photo(12000, 8000, 9), ImageFormat::Jpeg, 90));
    Samples ours_peak, tool_peak;
    // The peak moves with how the image library's threads happen to overlap: enough
    // pairs for a steady median.
    for (int r = 0; r < 9; ++r) {
        const fs::path dir = root / fmt::format("peak-{}", r);
        ours_peak.add(static_cast<double>(
            bench::peak_kib_of(fmt::format("{} --prepare-one {} {}", bench::quoted(self.string()),
                                           bench::quoted(large.string()), bench::quoted(dir.string())))));
        tool_peak.add(static_cast<double>(bench::peak_kib_of(
            fmt::format("vips thumbnail {} {} {} --height {} --crop centre --no-rotate", bench::quoted(large.string()),
                        bench::quoted((root / "peak.jpg").string() + kPrepareSave), kPreparedWidth, kPreparedHeight))));
        fs::remove_all(dir);
    }
    std::printf("\npeak memory, 12000x8000 JPEG: prepare_image %s; vips thumbnail %s\n",
                ours_peak.text("MiB", 1.0 / 1024).c_str(), tool_peak.text("MiB", 1.0 / 1024).c_str());
    const double memory = ours_peak.median() / tool_peak.median();
    goals.push_back({"prepare peak memory / vips thumbnail", memory, "<= 1.1", memory <= 1.1});
}

// ---- first scan ------------------------------------------------------------------

// The first scan's inputs: `count` JPEGs of `width` x `height` in collections/`folder`,
// each its own bytes.
std::vector<fs::path> first_scan_inputs(const fs::path& collections, const std::string& folder, int count,
                                        std::uint32_t width, std::uint32_t height) {
    std::vector<std::string> bases;
    for (unsigned i = 0; i < 8; ++i) bases.push_back(encoded(photo(width, height, 10 + i), ImageFormat::Jpeg, 85));
    std::vector<fs::path> files;
    for (int i = 0; i < count; ++i) {
        files.push_back(collections / folder / fmt::format("photo-{:04}.jpg", i));
        // Each file its own bytes, so that no two share a hash.
        write_bytes(files.back(), bases[i % bases.size()] + std::string(1 + i / 8, '\0'));
    }
    return files;
}

std::vector<fs::path> large_scan_inputs(const fs::path& collections, int count) {
    return first_scan_inputs(collections, "Large", count, 4000, 3000);
}

double timed_first_scan(const fs::path& collections, const fs::path& thumbs, std::size_t expected, unsigned threads,
                        std::vector<LibraryImage>* images = nullptr, const std::string& folder = "Large") {
    return bench::seconds_of([&] {
        easelry::data::PersistentState state;
        auto scanned = scan_collection_folder(collections, {folder}, state, thumbs, {threads, nullptr});
        if (!scanned || scanned->size() != expected) bench::fail("first scan failed");
        if (images) *images = std::move(*scanned);
    });
}

// Each round writes into folders of its own, removed only when the figure ends: a real
// first scan follows no mass deletion, and a file system without a journal makes new
// files slowly right after one (it skips the inodes freed in the last minutes).
void remove_round_outputs(const fs::path& root) {
    std::vector<fs::path> outputs;
    for (const auto& entry : fs::directory_iterator(root)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("thumbs-") || name.starts_with("tool-thumbs-")) outputs.push_back(entry.path());
    }
    for (const auto& output : outputs) fs::remove_all(output);
}

// The same work as a skilled user does it with the tools: vipsthumbnail on every core,
// `per_process` files to a process, while b3sum hashes the same files beside it.
std::string tools_command(const fs::path& list, const fs::path& thumbs, const fs::path& sums, unsigned cores,
                          int per_process) {
    return fmt::format("xargs -P {} -n {} vipsthumbnail -s 128x72 -o {} < {} & xargs b3sum < {} > {}; wait", cores,
                       per_process, bench::quoted((thumbs / "%s.jpg").string() + "[Q=82,strip]"),
                       bench::quoted(list.string()), bench::quoted(list.string()), bench::quoted(sums.string()));
}

// The thumbnail's size as its header gives it; none when it is missing or no JPEG.
std::optional<ImageSize> thumbnail_size(const fs::path& path) {
    const std::string bytes = read_bytes(path);
    auto size = read_image_size(ImageSource(path, bytes));
    return size ? std::optional<ImageSize>(*size) : std::nullopt;
}

struct ScanAgainstTools {
    Samples ours, tool;
    int per_process = 1;
    bool same = true;  // thumbnails of the same sizes, the same hashes
};

// The first scan of collections/`folder` on all threads against the same work done as
// a skilled user does it with the tools, taken in turn.
ScanAgainstTools first_scan_against_tools(const fs::path& root, const fs::path& collections, const std::string& folder,
                                          const std::vector<fs::path>& files, int rounds) {
    const fs::path list = root / "files.txt";
    {
        std::ofstream out(list);
        for (const auto& f : files) out << f.string() << '\n';
    }
    const fs::path sums = root / "sums.txt";
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const int count = static_cast<int>(files.size());
    ScanAgainstTools result;

    // The tools' strongest form: files per vipsthumbnail process chosen by a trial of
    // each (the first trial also warms the page cache for both sides).
    {
        double best = 0;
        for (int n : {1, 4, (count + static_cast<int>(cores) - 1) / static_cast<int>(cores)}) {
            // A process per file is never the strongest form of many.
            if (n == 1 && count > 200) continue;
            const fs::path trial = root / fmt::format("tool-thumbs-trial-{}", n);
            fs::create_directories(trial / "again");
            bench::run_process(tools_command(list, trial, sums, cores, n));
            const double s = bench::run_process(tools_command(list, trial / "again", sums, cores, n)).seconds;
            if (best == 0 || s < best) {
                best = s;
                result.per_process = n;
            }
        }
    }
    timed_first_scan(collections, root / "thumbs-warm", files.size(), 0, nullptr, folder);

    for (int r = 0; r < rounds; ++r) {
        const fs::path thumbs = root / fmt::format("thumbs-{}", r);
        const fs::path tool_thumbs = root / fmt::format("tool-thumbs-{}", r);
        fs::create_directories(tool_thumbs);
        std::vector<LibraryImage> images;
        auto run_ours = [&] { return timed_first_scan(collections, thumbs, files.size(), 0, &images, folder); };
        auto run_tool = [&] {
            return bench::run_process(tools_command(list, tool_thumbs, sums, cores, result.per_process)).seconds;
        };
        double a, b;
        if (r % 2) {
            a = run_ours();
            b = run_tool();
        } else {
            b = run_tool();
            a = run_ours();
        }
        result.ours.add(a);
        result.tool.add(b);
        std::map<std::string, std::string> hashes;
        std::istringstream lines(read_bytes(sums));
        for (std::string hash, name; lines >> hash >> name;) hashes[fs::path(name).filename().string()] = hash;
        for (const auto& image : images) {
            auto mine = image.thumbnail ? thumbnail_size(*image.thumbnail) : std::nullopt;
            result.same = result.same && mine &&
                          mine == thumbnail_size(tool_thumbs / (image.path.stem().string() + ".jpg")) &&
                          hashes[image.file_name] == image.content_hash;
        }
    }
    return result;
}

void print_against_tools(const ScanAgainstTools& run) {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    std::printf("  scan_collection_folder, all threads:                   %s\n", run.ours.text("s").c_str());
    std::printf("  vipsthumbnail on %u cores, %d files a process, b3sum beside: %s  %s\n", cores, run.per_process,
                run.tool.text("s").c_str(), run.same ? "same thumbnail sizes and hashes" : "DIFFERENT OUTPUT");
    std::printf("  ours / tools %s\n", bench::ratio_text(run.ours, run.tool).c_str());
}

void figure_first_scan(const fs::path& root, std::vector<bench::Goal>& goals) {
    const fs::path collections = root / "collections";
    const int count = 96;
    const std::vector<fs::path> files = large_scan_inputs(collections, count);
    const ScanAgainstTools run = first_scan_against_tools(root, collections, "Large", files, 5);
    std::printf("\nfirst scan: %d x 4000x3000 JPEG, hash + 128x72 thumbnail (%s)\n", count, bench::load_text().c_str());
    print_against_tools(run);
    const double ratio = run.ours.median() / run.tool.median();
    goals.push_back({"first scan / parallel tools", ratio, "<= 0.6", ratio <= 0.6 && run.same});
    remove_round_outputs(root);
}

// A JPEG decoded to RGB at 1 / `denominator` with libjpeg itself, every row, the rows
// dropped: what the thumbnail of it cannot do without.
void scaled_decode(const std::string& bytes, int denominator) {
    struct Failure {
        jpeg_error_mgr manager;
        std::jmp_buf jump;
    } failure;
    jpeg_decompress_struct decoder;
    decoder.err = jpeg_std_error(&failure.manager);
    failure.manager.error_exit = [](j_common_ptr info) {
        std::longjmp(reinterpret_cast<Failure*>(info->err)->jump, 1);
    };
    // The decoder's state after the jump is not to be trusted: the run just ends.
    if (setjmp(failure.jump)) bench::fail("libjpeg could not decode an input");
    jpeg_create_decompress(&decoder);
    jpeg_mem_src(&decoder, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    jpeg_read_header(&decoder, TRUE);
    decoder.scale_num = 1;
    decoder.scale_denom = static_cast<unsigned>(denominator);
    decoder.out_color_space = JCS_RGB;
    jpeg_start_decompress(&decoder);
    std::vector<unsigned char> row(static_cast<std::size_t>(decoder.output_width) * decoder.output_components);
    while (decoder.output_scanline < decoder.output_height) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_read_scanlines(&decoder, rows, 1);
    }
    jpeg_finish_decompress(&decoder);
    jpeg_destroy_decompress(&decoder);
}

double process_cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The first scan of many small images: against the tools, against the scaled decode
// its thumbnails need, and by its threads.
void figure_small_scan(const fs::path& root, std::vector<bench::Goal>& goals) {
    const fs::path collections = root / "collections";
    const int count = 2000;
    const ImageSize size{640, 480};
    const std::vector<fs::path> files = first_scan_inputs(collections, "Small", count, size.width, size.height);
    const ScanAgainstTools run = first_scan_against_tools(root, collections, "Small", files, 5);
    std::printf("\nfirst scan: %d x 640x480 JPEG, hash + 128x72 thumbnail (%s)\n", count, bench::load_text().c_str());
    print_against_tools(run);
    const double vs_tools = run.ours.median() / run.tool.median();
    goals.push_back({"first scan of small images / parallel tools", vs_tools, "<= 0.5", vs_tools <= 0.5 && run.same});

    // Processor time per image, all threads together, against libjpeg decoding the same
    // bytes at the scale the thumbnail needs on one thread.
    const int denominator = thumbnail_load_shrink(size, fit_within(size, {kThumbnailWidth, kThumbnailHeight}));
    std::vector<std::string> bytes;
    for (const auto& file : files) bytes.push_back(read_bytes(file));
    Samples scan_cpu, decode_cpu;
    for (int r = 0; r < 5; ++r) {
        const fs::path thumbs = root / fmt::format("thumbs-cpu-{}", r);
        double before = process_cpu_seconds();
        timed_first_scan(collections, thumbs, files.size(), 0, nullptr, "Small");
        scan_cpu.add((process_cpu_seconds() - before) / count);
        before = process_cpu_seconds();
        for (const auto& b : bytes) scaled_decode(b, denominator);
        decode_cpu.add((process_cpu_seconds() - before) / count);
    }
    std::printf("  processor time per image: scan %s, libjpeg at 1/%d alone %s: %s\n",
                scan_cpu.text("ms", 1000).c_str(), denominator, decode_cpu.text("ms", 1000).c_str(),
                bench::ratio_text(scan_cpu, decode_cpu).c_str());
    const double per_image = scan_cpu.median() / decode_cpu.median();
    goals.push_back({"small scan cpu per image / scaled decode", per_image, "<= 3.0", per_image <= 3.0});

    Samples one, eight;
    for (int r = 0; r < 3; ++r)
        for (unsigned threads : {1u, 8u}) {
            const fs::path thumbs = root / fmt::format("thumbs-threads-{}-{}", threads, r);
            (threads == 1 ? one : eight)
                .add(timed_first_scan(collections, thumbs, files.size(), threads, nullptr, "Small"));
        }
    remove_round_outputs(root);
    std::printf("  1 thread %s, 8 threads %s\n", one.text("s").c_str(), eight.text("s").c_str());
    const double speed_up = one.median() / eight.median();
    goals.push_back({"small scan speed-up, 1 to 8 threads", speed_up, ">= 5", speed_up >= 5});
}

// How the first scan grows with its threads, to see where it stops growing.
void figure_scan_threads(const fs::path& root) {
    const fs::path collections = root / "collections";
    const int count = 96;
    if (!fs::exists(collections / "Large")) large_scan_inputs(collections, count);
    timed_first_scan(collections, root / "thumbs-warm", count, 0);
    std::printf("\nfirst scan of %d x 4000x3000 JPEG by threads (%s)\n", count, bench::load_text().c_str());
    Samples one;
    for (unsigned threads : {1u, 2u, 4u, 8u, 16u}) {
        Samples times;
        for (int r = 0; r < 3; ++r)
            times.add(
                timed_first_scan(collections, root / fmt::format("thumbs-threads-{}-{}", threads, r), count, threads));
        if (threads == 1) one = times;
        std::printf("  %2u threads: %s, %.2fx of one thread\n", threads, times.text("s").c_str(),
                    one.median() / times.median());
    }
    remove_round_outputs(root);
}

// ---- hostile files ---------------------------------------------------------------

// One first scan of `folder`, in a process of its own: fails unless `control` got its
// thumbnail.
int first_scan_one(const fs::path& collections, const std::string& folder, const fs::path& thumbs,
                   const std::string& control) {
    easelry::data::PersistentState state;
    auto scanned = scan_collection_folder(collections, {folder}, state, thumbs);
    if (!scanned) bench::fail("first scan failed: " + scanned.error().text);
    for (const auto& image : *scanned)
        if (image.file_name == control) {
            std::fprintf(stderr, "%zu images, the control's thumbnail %s\n", scanned->size(),
                         image.thumbnail ? "made" : "MISSING");
            return image.thumbnail ? 0 : 1;
        }
    bench::fail("the control image was not listed");
    return 1;
}

// ---- metadata ----------------------------------------------------------------------

struct MetadataFile {
    std::string name;
    std::string bytes;
    std::uint64_t metadata = 0;  // the bytes of metadata it carries, compressed text inflated
};

std::string lossy_webp(const Pixels& pixels) {
    const std::string lossless = encoded(pixels, ImageFormat::Webp, 90);
    vips::VImage image = vips::VImage::new_from_buffer(lossless.data(), lossless.size(), "");
    VipsBlob* blob = image.webpsave_buffer(vips::VImage::option()->set("Q", 85)->set("strip", true));
    std::size_t size = 0;
    const void* data = vips_blob_get(blob, &size);
    std::string out(static_cast<const char*>(data), size);
    vips_area_unref(VIPS_AREA(blob));
    return out;
}

// Small pictures beside metadata that a decoder keeps while it decodes: more than the
// limit of it (2,000 segments of 64 KB before a 3001 x 1999 photo, as APP1 EXIF, APP1
// XMP, APP2 ICC and APP13; a PNG whose compressed text inflates to 400 MiB; a WebP with
// an EXIF chunk of 100 MiB), or, with `priced`, less (28 MiB of JPEG segments, of a PNG's
// text, plain and compressed, and of a WebP's XMP) and plain files of the same pictures
// to measure them against.
std::vector<MetadataFile> metadata_files(bool priced) {
    std::vector<MetadataFile> files;
    const std::string photo_jpeg = encoded(photo(3001, 1999, 4), ImageFormat::Jpeg, 85);
    const std::string png = encoded(photo(1500, 1000, 5), ImageFormat::Png, 0);
    const std::string webp = lossy_webp(photo(1500, 1000, 6));
    const std::size_t segment = 65533;
    if (!priced) {
        const std::pair<int, std::string> kinds[] = {{0xE1, std::string("Exif\0\0", 6)},
                                                     {0xE1, std::string("http://ns.adobe.com/xap/1.0/\0", 29)},
                                                     {0xE2, std::string("ICC_PROFILE\0\1\1", 14)},
                                                     {0xED, std::string("Photoshop 3.0\0", 14)}};
        const char* names[] = {"app1-exif", "app1-xmp", "app2-icc", "app13"};
        for (std::size_t i = 0; i < 4; ++i)
            files.push_back({fmt::format("metadata-{}.jpg", names[i]),
                             fixtures::jpeg_with_segments(photo_jpeg, kinds[i].first, kinds[i].second, 2000),
                             2000 * (segment + 2)});
        const std::string text(40 << 20, 't');
        files.push_back(
            {"metadata-ztxt.png",
             fixtures::png_with_chunks(png, "zTXt", fixtures::png_compressed_text(fixtures::zlib_compressed(text)), 10),
             10 * (text.size() + 9)});
        files.push_back({"metadata-exif.webp",
                         fixtures::webp_with_chunks(webp, 1500, 1000, {{"EXIF", std::string(100 << 20, 'e')}}),
                         100 << 20});
        return files;
    }
    const std::string text(28 << 20, 't');
    files.push_back({"plain.jpg", photo_jpeg, 0});
    files.push_back({"metadata-icc.jpg",
                     fixtures::jpeg_with_segments(photo_jpeg, 0xE2, std::string("ICC_PROFILE\0\1\1", 14), 448),
                     448 * (segment + 2)});
    files.push_back({"plain.png", png, 0});
    files.push_back(
        {"metadata-text.png", fixtures::png_with_chunks(png, "tEXt", fixtures::png_text(text), 1), text.size() + 8});
    files.push_back(
        {"metadata-ztxt-priced.png",
         fixtures::png_with_chunks(png, "zTXt", fixtures::png_compressed_text(fixtures::zlib_compressed(text)), 1),
         text.size() + 9});
    files.push_back({"plain.webp", fixtures::webp_with_chunks(webp, 1500, 1000, {}), 0});
    files.push_back({"metadata-xmp.webp",
                     fixtures::webp_with_chunks(webp, 1500, 1000, {{"XMP ", std::string(28 << 20, 'x')}}), 28 << 20});
    return files;
}

long status_kib(const char* field) {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::strlen(field)));
    return -1;
}

// One decode of `file` by `road`, in a process of its own: prints how far its resident
// memory rose above where it started, and the most it held from the budget, in KiB.
int decode_one(const std::string& road, const fs::path& file) {
    const std::string bytes = road == "scan" ? read_bytes(file) : std::string();
    // From here on the peak counts this decode alone.
    std::ofstream("/proc/self/clear_refs") << "5";
    const long start = status_kib("VmRSS:");
    decode_memory().reset_peak();
    bool ok = false;
    if (road == "scan") ok = render_thumbnail_jpeg(ImageSource(file, bytes), {128, 72}, 82).ok();
    if (road == "thumbnail") ok = render_thumbnail_jpeg(ImageSource(file), {128, 72}, 82).ok();
    if (road == "prepare") {
        auto prepared = prepare_image(file, file.parent_path() / "prepared");
        ok = prepared.ok() && fs::remove(*prepared);
    }
    if (road == "pixels") ok = decode_pixels(file, 3).ok();
    if (road == "signature") ok = render_signature_pictures(file).ok();
    std::printf("%ld %llu\n", status_kib("VmHWM:") - start,
                static_cast<unsigned long long>(decode_memory().peak() / 1024));
    return ok ? 0 : 1;
}

// What each road keeps of an image's metadata, each decode in a process of its own: the
// rise of its resident memory over that of the same picture without metadata, in copies
// of the metadata, beside the copies its price counts.
void figure_metadata(const fs::path& root, const fs::path& self, std::vector<bench::Goal>& goals) {
    const fs::path dir = root / "metadata";
    const auto files = metadata_files(true);
    for (const auto& file : files) write_bytes(dir / file.name, file.bytes);
    std::printf("\nmetadata kept while decoding, each decode in a process of its own (%s)\n",
                bench::load_text().c_str());
    double worst = 0;
    const char* roads[] = {"scan", "thumbnail", "prepare", "pixels", "signature"};
    for (const char* road : roads) {
        std::map<std::string, std::pair<double, double>> plain;  // by extension: rise, held
        for (const auto& file : files) {
            const fs::path path = dir / file.name;
            // The least of three: how the image library's threads overlap only adds.
            long rise = 0;
            unsigned long long held = 0;
            for (int run = 0; run < 3; ++run) {
                FILE* out = popen(fmt::format("{} --decode-one {} {}", bench::quoted(self.string()), road,
                                              bench::quoted(path.string()))
                                      .c_str(),
                                  "r");
                long this_rise = 0;
                if (!out || std::fscanf(out, "%ld %llu", &this_rise, &held) != 2 || pclose(out) != 0)
                    bench::fail(fmt::format("the decode of {} by {} failed", file.name, road));
                rise = run == 0 ? this_rise : std::min(rise, this_rise);
            }
            const std::string extension = path.extension().string();
            if (file.metadata == 0) {
                plain[extension] = {static_cast<double>(rise), static_cast<double>(held)};
                continue;
            }
            const auto& [plain_rise, plain_held] = plain[extension];
            const double kept = (rise - plain_rise) * 1024 / static_cast<double>(file.metadata);
            const double priced = (static_cast<double>(held) - plain_held) * 1024 / static_cast<double>(file.metadata);
            std::printf("  %-9s %-25s rose %6.1f MiB, held %6.1f MiB; metadata kept %.2fx, priced %.2fx\n", road,
                        file.name.c_str(), rise / 1024.0, held / 1024.0, kept, priced);
            // Where none is priced none may be kept: a tenth of a copy is taken for none.
            worst = std::max(worst, priced > 0 ? kept / priced : kept / 0.1);
        }
    }
    goals.push_back({"metadata kept / priced, worst decode", worst, "<= 1.0", worst <= 1.0});
    fs::remove_all(dir);
}

// A first scan of 16 small hostile JPEGs (4 of each: headers claiming pictures whose
// decoders would hold about 1 GB each, and a file of 499 scans) and of the metadata
// files above, over the limit and under it, beside a control photo, each run in a
// process of its own: its peak resident memory against the budget that all decodes share.
void figure_hostile(const fs::path& root, const fs::path& self, std::vector<bench::Goal>& goals) {
    const fs::path collections = root / "collections";
    const auto hostile = fixtures::hostile_jpegs();
    for (int i = 0; i < 16; ++i) {
        const auto& file = hostile[static_cast<std::size_t>(i) % hostile.size()];
        // Each its own bytes, past the end marker.
        write_bytes(collections / "Hostile" / fmt::format("hostile-{:02}.jpg", i),
                    file.bytes + std::string(static_cast<std::size_t>(i + 1), '\0'));
    }
    for (bool priced : {false, true})
        for (const auto& file : metadata_files(priced))
            if (file.metadata > 0) write_bytes(collections / "Hostile" / file.name, file.bytes);
    const std::string control = "control.jpg";
    write_bytes(collections / "Hostile" / control, encoded(photo(640, 480, 3), ImageFormat::Jpeg, 85));
    Samples peak, seconds;
    for (int r = 0; r < 3; ++r) {
        const fs::path thumbs = root / fmt::format("thumbs-hostile-{}", r);
        const auto start = bench::Clock::now();
        peak.add(static_cast<double>(bench::peak_kib_of(
            fmt::format("{} --first-scan {} Hostile {} {}", bench::quoted(self.string()),
                        bench::quoted(collections.string()), bench::quoted(thumbs.string()), control))));
        seconds.add(std::chrono::duration<double>(bench::Clock::now() - start).count());
        fs::remove_all(thumbs);
    }
    const double budget_kib = static_cast<double>(kDecodeMemoryBudget) / 1024;
    std::printf("\nfirst scan of 16 hostile JPEGs, 10 files of metadata and a control photo, all threads (%s):\n",
                bench::load_text().c_str());
    std::printf("  peak memory %s, %s; the decode budget %.0f MiB\n", peak.text("MiB", 1.0 / 1024).c_str(),
                seconds.text("s").c_str(), budget_kib / 1024);
    const double ratio = peak.median() / budget_kib;
    goals.push_back({"hostile first scan peak memory / decode budget", ratio, "<= 1.0", ratio <= 1.0});
    fs::remove_all(collections / "Hostile");
}

// ---- rescan ----------------------------------------------------------------------

// What a bare walk of the tree costs: readdir and one fstatat per entry.
std::size_t walk(int dir_fd, std::vector<int>* subdirs) {
    DIR* dir = fdopendir(dir_fd);
    if (!dir) return 0;
    std::size_t files = 0;
    std::vector<int> below;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.' && (!entry->d_name[1] || (entry->d_name[1] == '.' && !entry->d_name[2]))) continue;
        struct stat st;
        if (fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            int fd = openat(dirfd(dir), entry->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (fd >= 0) below.push_back(fd);
        } else if (S_ISREG(st.st_mode)) {
            ++files;
        }
    }
    closedir(dir);
    if (subdirs) {
        subdirs->insert(subdirs->end(), below.begin(), below.end());
    } else {
        for (int fd : below) files += walk(fd, nullptr);
    }
    return files;
}

std::size_t bare_walk(const std::vector<fs::path>& tops, unsigned threads) {
    std::vector<int> dirs;
    for (const auto& top : tops) {
        int fd = open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) dirs.push_back(fd);
    }
    if (threads <= 1) {
        std::size_t files = 0;
        for (int fd : dirs) files += walk(fd, nullptr);
        return files;
    }
    // The top folders first, then their folders shared out among the threads.
    std::vector<int> level;
    std::size_t files = 0;
    for (int fd : dirs) files += walk(fd, &level);
    std::atomic<std::size_t> next{0}, counted{files};
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t)
        pool.emplace_back([&] {
            for (std::size_t i; (i = next.fetch_add(1)) < level.size();) counted += walk(level[i], nullptr);
        });
    for (auto& t : pool) t.join();
    return counted.load();
}

bool figure_rescan(const fs::path& root, std::vector<bench::Goal>& goals) {
    const fs::path collections = root / "many";
    const std::string tiny = encoded(photo(32, 18, 3), ImageFormat::Jpeg, 80);
    // Collections of 1,000, 9,000 and 40,000 images: the first one, two or three make
    // 1k, 10k and 50k; 100 images a folder.
    const std::vector<std::pair<std::string, int>> parts{{"A", 10}, {"B", 90}, {"C", 400}};
    for (const auto& [name, folders] : parts)
        for (int d = 0; d < folders; ++d)
            for (int f = 0; f < 100; ++f)
                write_bytes(collections / name / fmt::format("d{:03}", d) / fmt::format("i{:02}.jpg", f), tiny);
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    bool opened_none = true;
    std::printf("\nrescan of unchanged images against a bare readdir + fstatat walk (%s)\n",
                bench::load_text().c_str());
    for (std::size_t n = 1; n <= parts.size(); ++n) {
        std::vector<std::string> folders;
        std::vector<fs::path> tops;
        for (std::size_t i = 0; i < n; ++i) {
            folders.push_back(parts[i].first);
            tops.push_back(collections / parts[i].first);
        }
        const std::size_t expected = n == 1 ? 1000 : n == 2 ? 10000 : 50000;
        easelry::data::PersistentState state;
        const fs::path thumbs = root / "thumbs-many";
        auto made = scan_collection_folder(collections, folders, state, thumbs);
        if (!made || made->size() != expected) bench::fail("the first scan of the many images failed");
        const int rounds = expected >= 50000 ? 5 : 9;
        Samples ours_one, ours_all, walk_one, walk_all;
        ScanStats stats;
        for (int r = 0; r < rounds; ++r) {
            for (unsigned threads : {1u, 0u}) {
                Samples& into = threads == 1 ? ours_one : ours_all;
                into.add(bench::seconds_of([&] {
                    auto images = scan_collection_folder(collections, folders, state, thumbs, {threads, &stats});
                    if (!images || images->size() != expected) bench::fail("rescan failed");
                }));
            }
            for (unsigned threads : {1u, cores}) {
                std::size_t seen = 0;
                (threads == 1 ? walk_one : walk_all).add(bench::seconds_of([&] { seen = bare_walk(tops, threads); }));
                if (seen != expected) bench::fail(fmt::format("the walk saw {} files", seen));
            }
        }
        opened_none = opened_none && stats.headers_read + stats.files_hashed + stats.thumbnails_made == 0;
        const std::string label = fmt::format("{}k", expected / 1000);
        std::printf("  %3s, 1 thread:    ours %s, walk %s: %s\n", label.c_str(), ours_one.text("ms", 1000).c_str(),
                    walk_one.text("ms", 1000).c_str(), bench::ratio_text(ours_one, walk_one).c_str());
        std::printf("  %3s, %u threads:   ours %s, walk %s: %s\n", label.c_str(), cores,
                    ours_all.text("ms", 1000).c_str(), walk_all.text("ms", 1000).c_str(),
                    bench::ratio_text(ours_all, walk_all).c_str());
        const double ratio = ours_one.median() / walk_one.median();
        goals.push_back({fmt::format("rescan {} / bare walk, 1 thread", label), ratio, "<= 3.0", ratio <= 3.0});
        const double all_cores = ours_all.median() / walk_all.median();
        goals.push_back(
            {fmt::format("rescan {} / bare walk, all cores", label), all_cores, "<= 1.5", all_cores <= 1.5});
    }
    std::printf("  image files opened by the rescans: %s\n", opened_none ? "none" : "SOME");
    return opened_none;
}

}  // namespace

int main(int argc, char** argv) {
    easelry::library::limit_jpeg_decoders_of_this_process();
    if (bench::answer_peak_of(argc, argv)) return 0;
    if (argc == 4 && std::string(argv[1]) == "--prepare-one") {
        prepare_or_fail(argv[2], argv[3]);
        return 0;
    }
    if (argc == 6 && std::string(argv[1]) == "--first-scan") return first_scan_one(argv[2], argv[3], argv[4], argv[5]);
    if (argc == 4 && std::string(argv[1]) == "--decode-one") return decode_one(argv[2], argv[3]);
    std::vector<std::string> chosen(argv + 1, argv + argc);
    auto wanted = [&](const char* name) {
        return chosen.empty() || std::find(chosen.begin(), chosen.end(), name) != chosen.end();
    };
    if (VIPS_INIT(argv[0])) bench::fail("the image library could not be started");
    vips_cache_set_max(0);
    std::random_device rd;
    const fs::path root = fs::temp_directory_path() / fmt::format("easelry-library-bench-{}", rd());
    fs::create_directories(root);
    std::printf("inputs in %s, %u hardware threads, %s\n", root.c_str(), std::thread::hardware_concurrency(),
                bench::load_text().c_str());

    std::vector<bench::Goal> goals;
    bool ok = true;
    const fs::path self = fs::read_symlink("/proc/self/exe");
    if (wanted("prepare")) figure_prepare(root, goals);
    if (wanted("memory")) figure_prepare_memory(root, self, goals);
    if (wanted("scan")) figure_first_scan(root, goals);
    if (wanted("small-scan")) figure_small_scan(root, goals);
    if (std::find(chosen.begin(), chosen.end(), "scan-threads") != chosen.end()) figure_scan_threads(root);
    if (wanted("rescan")) ok = figure_rescan(root, goals);
    if (wanted("hostile")) figure_hostile(root, self, goals);
    if (wanted("metadata")) figure_metadata(root, self, goals);

    std::error_code ec;
    fs::remove_all(root, ec);
    std::printf("\n");
    for (const auto& goal : goals) bench::print_goal(goal);
    return ok ? 0 : 1;
}
