// The memory a load of each record file takes at the file's bounds, against the peak
// those bounds state (data/json_store.h). Each load runs in a process of its own; its
// figure is that process's peak resident memory (VmHWM) less that of the same process
// loading no file. The files are valid JSON made to cost their load the most: a key this
// version does not know holding millions of small values, the most values the record's
// own entries can be written in, the longest texts, and the 120 MiB settings file of
// 3.9 million objects that once took a start down. Then the saves of large records:
// a state of 10,000 and 100,000 images on three televisions and an ownership record of
// 10,000 and 100,000 artworks, each in a process of its own, timed, with the peak that
// the save adds to the records it writes, against the bound of three times the text.
//
//   records_bench [load|save]             the figures (both when none is named)
//   records_bench --load KIND BASE        one load of BASE/data/KIND's file, for a figure
//   records_bench --save KIND COUNT BASE  one save of such records under BASE, for a figure
#include <algorithm>
#include <chrono>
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

// Most of the file's values a shape may use, leaving room for the values around them,
// in entries of `per_entry` values written as `entry` writes them, within the size bound.
std::size_t room(const data::RecordBounds& b, std::size_t per_entry, std::size_t around,
                 const std::function<void(std::string&, std::size_t)>& entry) {
    std::string one;
    entry(one, 0);
    return std::min((b.max_values - around) / per_entry,
                    static_cast<std::size_t>((b.max_bytes - 4096) / (one.size() + 1)));
}

// `count` entries by `entry` into `t`.
void entries(Text& t, const data::RecordBounds& b, std::size_t per_entry, std::size_t around,
             const std::function<void(std::string&, std::size_t)>& entry) {
    t.list(room(b, per_entry, around, entry), entry);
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
             entries(t, b, 3, 8, [](std::string& s, std::size_t i) {
                 s += fmt::format(R"({{"folder":"{}","name":"n"}})", short_id(i));
             });
             t << R"(, {"folder": "last", "name": )";
             return t.filler(b.max_bytes - 16, "}]}").s;
         }},
        {"collections", "the most collections, with long texts",
         [](const data::RecordBounds& b) {
             Text t;
             t << R"({"items": [)";
             entries(t, b, 3, 8, [](std::string& s, std::size_t i) {
                 s += fmt::format(R"({{"folder":"{}","name":"{}"}})", long_id(i), long_id(i));
             });
             return t.s + "]}";
         }},
        {"collections", "collections with unknown keys, kept to their room",
         [](const data::RecordBounds& b) {
             Text t;
             t << R"({"items": [)";
             entries(t, b, 5, 8, [](std::string& s, std::size_t i) {
                 s += fmt::format(R"({{"folder":"{}","name":"n","x":"{}"}})", short_id(i), long_id(i));
             });
             return t.s + "]}";
         }},

        {"ownership", "an unknown key of small objects to the size bound", unknown},
        {"ownership", "the most televisions, and a long path",
         [](const data::RecordBounds& b) {
             Text t;
             t << R"({"televisions": {)";
             entries(t, b, 1, 16, [](std::string& s, std::size_t i) { s += fmt::format(R"("{}":{{}})", short_id(i)); });
             t << R"(}, "items": {"c": {"content_id": "c", "source_fingerprint": "f", "uploaded_at": "u", )"
               << R"("last_verified": "l", "source_path": )";
             return t.filler(b.max_bytes - 16, "}}}").s;
         }},
        {"ownership", "the most televisions, with long ids",
         [](const data::RecordBounds& b) {
             Text t;
             t << R"({"televisions": {)";
             entries(t, b, 1, 16, [](std::string& s, std::size_t i) { s += fmt::format(R"("{}":{{}})", long_id(i)); });
             return t.s + "}}";
         }},
        {"ownership", "the most pending uploads, with long texts",
         [](const data::RecordBounds& b) {
             Text t;
             t << R"({"pending": [)";
             entries(t, b, 3, 8, [](std::string& s, std::size_t i) {
                 s += fmt::format(R"({{"tv_id":"{}","source_path":"{}"}})", long_id(i), long_id(i));
             });
             return t.s + "]}";
         }},
        {"ownership", "one pending upload with the longest inventory",
         [](const data::RecordBounds& b) {
             Text t;
             t << R"({"pending": [{"tv_id": "t", "inventory": [)";
             entries(t, b, 1, 16, [](std::string& s, std::size_t i) { s += fmt::format(R"("{}")", long_id(i)); });
             t << R"(], "source_path": )";
             return t.filler(b.max_bytes - 16, "}]}").s;
         }},

        {"state", "an unknown key of small objects to the size bound", unknown},
        {"state", "the most images in their shortest form, and a long text",
         [](const data::RecordBounds& b) {
             Text t;
             t << R"({"library": {)";
             entries(t, b, 6, 8,
                     [](std::string& s, std::size_t i) { s += fmt::format(R"("{}":["",0,0,0,0])", short_id(i)); });
             t << R"(}, "current_local_file": )";
             return t.filler(b.max_bytes - 16, "}").s;
         }},
        {"state", "one image on the most televisions, and a long text",
         [](const data::RecordBounds& b) {
             Text t;
             t << R"({"library": {"k": {"relative_path": "", "file_size": 0, "modified_unix": 0, "width": 0, )"
               << R"("height": 0, "tv_content_ids": {)";
             entries(t, b, 1, 16,
                     [](std::string& s, std::size_t i) { s += fmt::format(R"("{}":"{}")", short_id(i), short_id(i)); });
             t << R"(}}}, "current_local_file": )";
             return t.filler(b.max_bytes - 16, "}").s;
         }},
        {"state", "one image on the most televisions, with long ids",
         [](const data::RecordBounds& b) {
             Text t;
             t << R"({"library": {"k": {"relative_path": "", "file_size": 0, "modified_unix": 0, "width": 0, )"
               << R"("height": 0, "tv_content_ids": {)";
             entries(t, b, 1, 16,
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

// The resident memory figures of this process, in KiB.
long status_kib(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.starts_with(field)) return std::stol(line.substr(std::string_view(field).size()));
    return -1;
}

// A library of `count` images in a few collections, each on three televisions, as a
// rescan and its uploads leave it.
data::PersistentState large_state(std::size_t count) {
    const std::string tvs[] = {std::string(64, 'a'), std::string(64, 'b'), std::string(64, 'c')};
    data::PersistentState s = data::default_state();
    s.tv_id = tvs[0];
    s.last_rotation = "2026-05-01T07:00:00+02:00";
    for (std::size_t i = 0; i < count; ++i) {
        const std::string key =
            fmt::format("Holiday {:02}/Summer in the mountains/{:06} view from the hut.jpg", i % 40, i);
        data::LibraryRecord r;
        r.relative_path = key;
        r.file_size = 4'000'000 + i;
        r.modified_unix = 1'700'000'000 + static_cast<std::int64_t>(i);
        r.width = 6000;
        r.height = 4000;
        r.display_count = static_cast<std::uint32_t>(i % 7);
        r.last_displayed = "2026-04-30T07:00:00+02:00";
        r.cycle = 3;
        r.content_hash = fmt::format("{:064x}", i);
        for (std::size_t t = 0; t < 3; ++t) r.tv_content_ids[tvs[t]] = fmt::format("MY_F{:05}", i);
        s.library.emplace(key, std::move(r));
    }
    return s;
}

// `count` artworks uploaded to one television, and one upload on its way.
data::Ownership large_ownership(std::size_t count) {
    data::Ownership o = data::default_ownership();
    data::OwnedArtworks& items = data::owned_on(o, std::string(64, 'a'));
    for (std::size_t i = 0; i < count; ++i) {
        const std::string id = fmt::format("MY_F{:06}", i);
        items[id] = {.content_id = id,
                     .source_path = fmt::format("Holiday {:02}/Summer in the mountains/{:06} view.jpg", i % 40, i),
                     .source_fingerprint = fmt::format("{}:{}", 4'000'000 + i, 1'700'000'000 + i),
                     .content_hash = fmt::format("{:064x}", i),
                     .uploaded_at = "2026-04-30T07:00:00+02:00",
                     .last_verified = "2026-05-01T07:00:00+02:00"};
    }
    data::PendingUpload pending;
    pending.tv_id = std::string(64, 'a');
    pending.source_path = "Holiday 01/a.jpg";
    pending.inventory = {{"MY_F000001"}};
    o.pending.push_back(std::move(pending));
    return o;
}

// Saves records of `count` under `base`; writes "seconds peak_kib bytes" beside them:
// the save's time, the most resident memory it added to the records, and the file.
int save_one(const std::string& kind, std::size_t count, const fs::path& base) {
    const data::DataPaths paths = data::DataPaths::under(base);
    std::function<easelry::Status()> save;
    fs::path file;
    data::PersistentState state;
    data::Ownership ownership;
    if (kind == "state") {
        state = large_state(count);
        save = [&] { return data::save_state(paths, state); };
        file = paths.state_file;
    } else if (kind == "ownership") {
        ownership = large_ownership(count);
        save = [&] { return data::save_ownership(paths, ownership); };
        file = paths.ownership_file;
    } else {
        bench::fail("no saved record " + kind);
    }
    // The peak so far is the records' own making: start it afresh from what is resident.
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = status_kib("VmRSS:");
    const auto start = std::chrono::steady_clock::now();
    if (auto saved = save(); !saved) bench::fail("the save failed: " + saved.error().text);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const long peak = status_kib("VmHWM:") - before;
    std::ofstream(base / "saved.txt") << seconds << ' ' << peak << ' ' << fs::file_size(file);
    return 0;
}

struct Saved {
    double seconds = 0;
    double peak_kib = 0;
    double bytes = 0;
};

Saved save_figure(const fs::path& self, const std::string& kind, std::size_t count, const fs::path& base) {
    fs::remove_all(base);
    fs::create_directories(base);
    const auto run = bench::run_process(
        fmt::format("{} --save {} {} {}", bench::quoted(self.string()), kind, count, bench::quoted(base.string())));
    (void)run;
    Saved s;
    std::ifstream in(base / "saved.txt");
    if (!(in >> s.seconds >> s.peak_kib >> s.bytes)) bench::fail("no figure of the save of " + kind);
    fs::remove_all(base);
    return s;
}

// The saves' lines: for each record, 10,000 and 100,000 entries, three runs each.
void save_figures(const fs::path& self, const fs::path& root, std::vector<bench::Goal>& goals) {
    for (const char* kind : {"state", "ownership"}) {
        const std::string what = std::string(kind) == "state" ? "images on three televisions" : "owned artworks";
        Samples small_seconds;
        double worst_peak = 0;
        for (std::size_t count : {std::size_t{10'000}, std::size_t{100'000}}) {
            Samples seconds, peak;
            double bytes = 0;
            for (int r = 0; r < 3; ++r) {
                const Saved s = save_figure(self, kind, count, root / "save");
                seconds.add(s.seconds);
                peak.add(s.peak_kib);
                bytes = s.bytes;
                // The text, and a string grown to it that holds the old room beside the new.
                worst_peak = std::max(worst_peak, s.peak_kib / (3 * bytes / 1024 + 8 * 1024));
            }
            std::printf("\n%s.json save of %zu %s, %.1f MiB, %s\n  time %s\n  peak it adds %s (bound %.1f MiB)\n", kind,
                        count, what.c_str(), bytes / (1 << 20), bench::load_text().c_str(), seconds.text("s").c_str(),
                        peak.text("MiB", 1.0 / 1024).c_str(), (3 * bytes + (8 << 20)) / (1 << 20));
            if (count == 10'000) {
                small_seconds = seconds;
            } else {
                const double ratio = seconds.median() / small_seconds.median();
                goals.push_back({fmt::format("{}.json save 100k / 10k", kind), ratio, "<= 12", ratio <= 12});
            }
        }
        goals.push_back(
            {fmt::format("{}.json save peak / 3 x text + 8 MiB", kind), worst_peak, "<= 1.0", worst_peak <= 1.0});
    }
}

long load_peak_kib(const fs::path& self, const std::string& kind, const fs::path& base) {
    return bench::peak_kib_of(
        fmt::format("{} --load {} {}", bench::quoted(self.string()), kind, bench::quoted(base.string())));
}

}  // namespace

int main(int argc, char** argv) {
    if (bench::answer_peak_of(argc, argv)) return 0;
    if (argc == 4 && std::string(argv[1]) == "--load") return load_one(argv[2], argv[3]);
    if (argc == 5 && std::string(argv[1]) == "--save")
        return save_one(argv[2], static_cast<std::size_t>(std::stoull(argv[3])), argv[4]);
    const std::string only = argc == 2 ? argv[1] : "";
    if (!only.empty() && only != "load" && only != "save") bench::fail("records_bench [load|save]");
    std::random_device rd;
    const fs::path root = fs::temp_directory_path() / fmt::format("easelry-records-bench-{}", rd());
    fs::create_directories(root);
    const fs::path self = fs::read_symlink("/proc/self/exe");
    std::printf("inputs in %s, %s\n", root.c_str(), bench::load_text().c_str());

    std::vector<bench::Goal> goals;
    const std::vector<Shape> all = shapes();
    for (const Kind& k : kinds()) {
        if (only == "save") break;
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
    if (only != "load") save_figures(self, root, goals);
    std::error_code ec;
    fs::remove_all(root, ec);
    std::printf("\n");
    for (const auto& goal : goals) bench::print_goal(goal);
    return 0;
}
