// The memory a load of each record file takes at the file's bounds, against the peak
// those bounds state (data/json_store.h). Each load runs in a process of its own; its
// figure is that process's peak resident memory (VmHWM) less that of the same process
// loading no file. The files are valid JSON made to cost their load the most: a key this
// version does not know holding millions of small values, the most values the record's
// own entries can be written in, the longest texts, and the 120 MiB settings file of
// 3.9 million objects that once took a start down.
//
//   records_bench                     the figures
//   records_bench --load KIND BASE    one load of BASE/data/KIND's file, for a figure
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench_common.h"
#include "data/data_paths.h"
#include "data/json_store.h"
#include "data/ownership.h"
#include "data/settings.h"
#include "data/state.h"
#include "library/collections/manifest.h"

namespace fs = std::filesystem;
using namespace easelry;
using bench::Samples;

namespace {

struct Kind {
    const char* name;  // as --load takes it
    fs::path data::DataPaths::*file;
    data::RecordBounds bounds;
    // Loads the file; the error when it was refused.
    std::function<std::string(const data::DataPaths&)> load;
};

template <class R>
std::string outcome(const R& loaded) {
    return loaded ? std::string() : loaded.error().text;
}

const std::vector<Kind>& kinds() {
    static const std::vector<Kind> all = {
        {"settings", &data::DataPaths::settings_file, data::kSettingsBounds,
         [](const data::DataPaths& p) { return outcome(data::load_settings(p)); }},
        {"collections", &data::DataPaths::collections_file, data::kCollectionsBounds,
         [](const data::DataPaths& p) { return outcome(library::load_collections(p.collections_file)); }},
        {"ownership", &data::DataPaths::ownership_file, data::kOwnershipBounds,
         [](const data::DataPaths& p) { return outcome(data::load_ownership(p)); }},
        {"state", &data::DataPaths::state_file, data::kStateBounds,
         [](const data::DataPaths& p) { return outcome(data::load_state(p)); }},
    };
    return all;
}

const Kind& kind_named(const std::string& name) {
    for (const Kind& k : kinds())
        if (name == k.name) return k;
    bench::fail("no record file " + name);
    return kinds().front();
}

// A JSON text grown piece by piece, to a byte length given.
struct Text {
    std::string s;
    Text& operator<<(std::string_view part) {
        s += part;
        return *this;
    }
    // `count` elements made by `element(i)`, comma-separated.
    Text& list(std::size_t count, const std::function<void(std::string&, std::size_t)>& element) {
        for (std::size_t i = 0; i < count; ++i) {
            if (i > 0) s += ',';
            element(s, i);
        }
        return *this;
    }
    // A text value that brings the whole to `total` bytes once `tail` follows it.
    Text& filler(std::uint64_t total, std::string_view tail) {
        const std::size_t used = s.size() + 2 + tail.size();
        s += '"';
        if (total > used) s.append(static_cast<std::size_t>(total - used), 'x');
        s += '"';
        s += tail;
        return *this;
    }
};

// A short distinct text for `i`: 7 characters, kept inside the string object.
std::string short_id(std::size_t i) { return fmt::format("{:07x}", i); }
// A distinct text for `i` one character too long to be kept inside the string object.
std::string long_id(std::size_t i) { return fmt::format("{:016x}", i); }

struct Shape {
    const char* kind;
    const char* what;
    std::function<std::string(const data::RecordBounds&)> text;
};

// Most of the file's values a shape may use, leaving room for the values around them.
std::size_t room(const data::RecordBounds& b, std::size_t per_entry, std::size_t around) {
    return (b.max_values - around) / per_entry;
}

std::vector<Shape> shapes() {
    // One unknown key holding small objects up to the size bound: none of it is held.
    auto unknown = [](const data::RecordBounds& b) {
        Text t;
        t << R"({"schema_version": 1, "newer": [)";
        const std::size_t count = static_cast<std::size_t>((b.max_bytes - 64) / 9);
        t.list(count, [](std::string& s, std::size_t) { s += R"({"a": 0})"; });
        return t.s + "]}";
    };
    return {
        {"settings", "the 120 MiB file of 3.9 million objects",
         [](const data::RecordBounds&) {
             Text t;
             t << R"({"tv_ip": "10.0.0.7", "newer": [)";
             t.list(3'900'000, [](std::string& s, std::size_t) { s += R"({"id": 1234, "v": "abcdefghi"})"; });
             return t.s + "]}";
         }},
        {"settings", "an unknown key of small objects to the size bound", unknown},
        {"settings", "unknown keys of texts, kept to their room, to the size bound",
         [](const data::RecordBounds& b) {
             Text t;
             t << "{";
             const std::size_t count = static_cast<std::size_t>((b.max_bytes - 64) / 48);
             t.list(count,
                    [](std::string& s, std::size_t i) { s += fmt::format(R"("{}": "{}")", long_id(i), long_id(i)); });
             return t.s + "}";
         }},
        {"settings", "every text at its bound, and unknown arrays",
         [](const data::RecordBounds& b) {
             Text t;
             t << "{";
             for (const char* key : {"token", "library_path", "theme", "rotation_time", "selection", "tv_cert_sha256"})
                 t << fmt::format(R"("{}": "{}", )", key, std::string(32 << 10, 'x'));
             t << R"("newer": [)";
             const std::size_t count = static_cast<std::size_t>((b.max_bytes - t.s.size() - 64) / 3);
             t.list(count, [](std::string& s, std::size_t) { s += "[]"; });
             return t.s + "]}";
         }},

        {"collections", "an unknown key of small objects to the size bound", unknown},
        {"collections", "the most collections, and a long name",
         [](const data::RecordBounds& b) {
             Text t;
             t << R"({"items": [)";
             t.list(room(b, 3, 8), [](std::string& s, std::size_t i) {
                 s += fmt::format(R"({{"folder":"{}","name":"n"}})", short_id(i));
             });
             t << R"(, {"folder": "last", "name": )";
             return t.filler(b.max_bytes - 16, "}]}").s;
         }},
        {"collections", "the most collections, with long texts",
         [](const data::RecordBounds& b) {
             Text t;
             t << R"({"items": [)";
             t.list(room(b, 3, 8), [](std::string& s, std::size_t i) {
                 s += fmt::format(R"({{"folder":"{}","name":"{}"}})", long_id(i), long_id(i));
             });
             return t.s + "]}";
         }},
        {"collections", "collections with unknown keys, kept to their room",
         [](const data::RecordBounds& b) {
             Text t;
             t << R"({"items": [)";
             t.list(room(b, 5, 8), [](std::string& s, std::size_t i) {
                 s += fmt::format(R"({{"folder":"{}","name":"n","x":"{}"}})", short_id(i), long_id(i));
             });
             return t.s + "]}";
         }},

        {"ownership", "an unknown key of small objects to the size bound", unknown},
        {"ownership", "the most televisions, and a long path",
         [](const data::RecordBounds& b) {
             Text t;
             t << R"({"televisions": {)";
             t.list(room(b, 1, 16),
                    [](std::string& s, std::size_t i) { s += fmt::format(R"("{}":{{}})", short_id(i)); });
             t << R"(}, "items": {"c": {"content_id": "c", "source_fingerprint": "f", "uploaded_at": "u", )"
               << R"("last_verified": "l", "source_path": )";
             return t.filler(b.max_bytes - 16, "}}}").s;
         }},
        {"ownership", "the most televisions, with long ids",
         [](const data::RecordBounds& b) {
             Text t;
             t << R"({"televisions": {)";
             t.list(room(b, 1, 16),
                    [](std::string& s, std::size_t i) { s += fmt::format(R"("{}":{{}})", long_id(i)); });
             return t.s + "}}";
         }},
        {"ownership", "the most pending uploads, with long texts",
         [](const data::RecordBounds& b) {
             Text t;
             t << R"({"pending": [)";
             t.list(room(b, 3, 8), [](std::string& s, std::size_t i) {
                 s += fmt::format(R"({{"tv_id":"{}","source_path":"{}"}})", long_id(i), long_id(i));
             });
             return t.s + "]}";
         }},
        {"ownership", "one pending upload with the longest inventory",
         [](const data::RecordBounds& b) {
             Text t;
             t << R"({"pending": [{"tv_id": "t", "inventory": [)";
             t.list(room(b, 1, 16), [](std::string& s, std::size_t i) { s += fmt::format(R"("{}")", long_id(i)); });
             t << R"(], "source_path": )";
             return t.filler(b.max_bytes - 16, "}]}").s;
         }},

        {"state", "an unknown key of small objects to the size bound", unknown},
        {"state", "the most images in their shortest form, and a long text",
         [](const data::RecordBounds& b) {
             Text t;
             t << R"({"library": {)";
             t.list(room(b, 6, 8),
                    [](std::string& s, std::size_t i) { s += fmt::format(R"("{}":["",0,0,0,0])", short_id(i)); });
             t << R"(}, "current_local_file": )";
             return t.filler(b.max_bytes - 16, "}").s;
         }},
        {"state", "one image on the most televisions, and a long text",
         [](const data::RecordBounds& b) {
             Text t;
             t << R"({"library": {"k": {"relative_path": "", "file_size": 0, "modified_unix": 0, "width": 0, )"
               << R"("height": 0, "tv_content_ids": {)";
             t.list(room(b, 1, 16),
                    [](std::string& s, std::size_t i) { s += fmt::format(R"("{}":"{}")", short_id(i), short_id(i)); });
             t << R"(}}}, "current_local_file": )";
             return t.filler(b.max_bytes - 16, "}").s;
         }},
        {"state", "one image on the most televisions, with long ids",
         [](const data::RecordBounds& b) {
             Text t;
             t << R"({"library": {"k": {"relative_path": "", "file_size": 0, "modified_unix": 0, "width": 0, )"
               << R"("height": 0, "tv_content_ids": {)";
             t.list(room(b, 1, 16),
                    [](std::string& s, std::size_t i) { s += fmt::format(R"("{}":"{}")", long_id(i), long_id(i)); });
             t << R"(}}}, "current_local_file": )";
             return t.filler(b.max_bytes - 16, "}").s;
         }},
    };
}

void write_bytes(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) bench::fail("cannot write " + path.string());
}

// What the load came to goes to a file beside the data folder: the standard output
// carries the peak.
int load_one(const std::string& kind, const fs::path& base) {
    const Kind& k = kind_named(kind);
    const std::string refused = k.load(data::DataPaths::under(base));
    std::ofstream(base / "outcome.txt") << (refused.empty() ? "loaded" : "refused: " + refused);
    return 0;
}

std::string outcome_of(const fs::path& base) {
    std::ifstream in(base / "outcome.txt");
    std::string line;
    std::getline(in, line);
    // The error names the file by its whole path first.
    if (auto colon = line.find(".json: "); colon != std::string::npos) line = "refused: " + line.substr(colon + 7);
    return line.substr(0, 120);
}

long load_peak_kib(const fs::path& self, const std::string& kind, const fs::path& base) {
    return bench::peak_kib_of(
        fmt::format("{} --load {} {}", bench::quoted(self.string()), kind, bench::quoted(base.string())));
}

}  // namespace

int main(int argc, char** argv) {
    if (bench::answer_peak_of(argc, argv)) return 0;
    if (argc == 4 && std::string(argv[1]) == "--load") return load_one(argv[2], argv[3]);
    std::random_device rd;
    const fs::path root = fs::temp_directory_path() / fmt::format("easelry-records-bench-{}", rd());
    fs::create_directories(root);
    const fs::path self = fs::read_symlink("/proc/self/exe");
    std::printf("inputs in %s, %s\n", root.c_str(), bench::load_text().c_str());

    std::vector<bench::Goal> goals;
    const std::vector<Shape> all = shapes();
    for (const Kind& k : kinds()) {
        const double stated_kib = static_cast<double>(data::load_peak_bytes(k.bounds)) / 1024;
        const fs::path empty = root / "empty";
        fs::create_directories(empty / "data");
        Samples baseline;
        for (int r = 0; r < 3; ++r) baseline.add(static_cast<double>(load_peak_kib(self, k.name, empty)));
        const fs::path file = data::DataPaths::under(root).*k.file;
        std::printf("\n%s (at most %llu bytes, %zu values, %llu bytes a value; stated peak %.1f MiB), %s\n",
                    file.filename().c_str(), static_cast<unsigned long long>(k.bounds.max_bytes), k.bounds.max_values,
                    static_cast<unsigned long long>(k.bounds.bytes_per_value), stated_kib / 1024,
                    bench::load_text().c_str());
        std::printf("  a process loading no file: %s\n", baseline.text("MiB", 1.0 / 1024).c_str());
        double worst = 0;
        for (const Shape& shape : all) {
            if (shape.kind != std::string(k.name)) continue;
            std::size_t bytes = 0;
            {
                const std::string text = shape.text(k.bounds);
                bytes = text.size();
                write_bytes(file, text);
            }
            Samples added;
            for (int r = 0; r < 3; ++r)
                added.add(static_cast<double>(load_peak_kib(self, k.name, root)) - baseline.median());
            std::printf("  %s, %.1f MiB: %s; the load's peak %s\n", shape.what, static_cast<double>(bytes) / (1 << 20),
                        outcome_of(root).c_str(), added.text("MiB", 1.0 / 1024).c_str());
            worst = std::max(worst, added.median());
            fs::remove(file);
            for (const auto& e : fs::directory_iterator(file.parent_path()))
                if (e.path().filename().string().starts_with(file.filename().string())) fs::remove(e.path());
        }
        const double ratio = worst / stated_kib;
        goals.push_back(
            {fmt::format("{} load peak / stated peak", file.filename().string()), ratio, "<= 1.0", ratio <= 1.0});
    }
    std::error_code ec;
    fs::remove_all(root, ec);
    std::printf("\n");
    for (const auto& goal : goals) bench::print_goal(goal);
    return 0;
}
