// Drives the real window offscreen at 1180 x 760 with a library of 10,000 images in
// 20 collections and a fake television on loopback holding 500 artworks: the first
// frame after start (a fresh process each time, with the library scanned before and
// with it never scanned), scrolling the image list end to end a page per frame, a
// search keystroke to the frame that shows the new list, Select all to the frame that
// shows it, and scrolling the TV Art grid of 500 artworks. The memory of a user's
// window is taken in processes of their own: the program started as a user starts it
// (no television, on an X server under Xvfb when there is one), every row of the image
// list scrolled through with its thumbnail shown, once at the start that makes the
// first scan and once at a later start. The last lines are the ratios beside their
// goals.
//
// A frame's time is the work of the window's thread from the frame's update request
// (animations, polish with the list's delegates, scene-graph sync, render, swap) to
// its swap, plus the work of the step that asked for it (the scroll or the click).
// The window draws with the scene graph's software renderer (the program's own choice)
// and the offscreen platform has no display, so nothing waits for a vertical blank: the
// figure is what the thread spends per frame, the painting done by the processor.
//
// The library is made once under the build folder (bench-cache/window-library) and
// its scan kept there, so a rerun starts at once.
#include <QtQml/qqmlextensionplugin.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "app/program_window.h"
#include "bench_common.h"
#include "data/data_paths.h"
#include "data/settings.h"
#include "data/state.h"
#include "data/time_text.h"
#include "fake_tv/art_server.h"
#include "fake_tv/d2d_service.h"
#include "library/image_codec.h"
#include "main/window_hooks.h"
#include "support/temp_dir.h"

Q_IMPORT_QML_PLUGIN(EaselryPlugin)

namespace fs = std::filesystem;
using namespace easelry;
using testing::ProgramWindow;

namespace {

constexpr int kImages = 10'000;
constexpr int kCollections = 20;
constexpr int kArtworks = 500;
constexpr int kWait = 10'000;
constexpr double kFrameBudget = 1.0 / 60;

const fs::path kCache = EASELRY_BENCH_CACHE;

double since(bench::Clock::time_point start) {
    return std::chrono::duration<double>(bench::Clock::now() - start).count();
}

// 10,000 small JPEGs, each of its own pixels, in 20 collection folders, made once.
void make_library(const fs::path& collections) {
    const fs::path done = collections / ".complete";
    if (fs::exists(done)) return;
    std::printf("making the library of %d images under %s\n", kImages, collections.c_str());
    std::fflush(stdout);
    fs::remove_all(collections);
    for (int c = 0; c < kCollections; ++c) fs::create_directories(collections / fmt::format("collection-{:02}", c));
    std::atomic<int> next{0};
    std::vector<std::thread> makers;
    for (int t = 0; t < 4; ++t)
        makers.emplace_back([&] {
            library::Pixels p;
            p.width = 160;
            p.height = 90;
            p.channels = 3;
            p.data.resize(160 * 90 * 3);
            for (int i; (i = next++) < kImages;) {
                for (std::uint32_t y = 0; y < p.height; ++y)
                    for (std::uint32_t x = 0; x < p.width; ++x) {
                        std::uint8_t* px = p.data.data() + (y * p.width + x) * 3;
                        px[0] = static_cast<std::uint8_t>(x * 255 / 159 + i);
                        px[1] = static_cast<std::uint8_t>(y * 255 / 89 + i / 256);
                        px[2] = static_cast<std::uint8_t>((x + y) * 3 + i * 37);
                    }
                auto bytes = library::encode_pixels(p, library::ImageFormat::Jpeg, 80);
                if (!bytes) bench::fail(bytes.error().text);
                testing::write_file(collections / fmt::format("collection-{:02}", i % kCollections) /
                                        fmt::format("IMG_{:05}.jpg", i),
                                    *bytes);
            }
        });
    for (auto& t : makers) t.join();
    testing::write_file(done, "");
}

// A program folder holding the library's images as hard links, never scanned.
void link_library(const fs::path& from_collections, const fs::path& program_folder) {
    fs::remove_all(program_folder);
    const fs::path to = data::DataPaths::under(program_folder).collections_dir;
    for (const auto& folder : fs::directory_iterator(from_collections)) {
        if (!folder.is_directory()) continue;
        fs::create_directories(to / folder.path().filename());
        for (const auto& file : fs::directory_iterator(folder.path()))
            fs::create_hard_link(file.path(), to / folder.path().filename() / file.path().filename());
    }
}

void save_tv_address(const fs::path& program_folder, const std::string& address) {
    const data::DataPaths paths = data::DataPaths::under(program_folder);
    fs::create_directories(paths.data_dir);
    data::Settings settings = data::default_settings();
    if (auto loaded = data::load_settings(paths)) settings = *loaded;
    settings.tv_ip = address;
    if (!data::save_settings(paths.settings_file, settings)) bench::fail("the settings could not be saved");
}

// A library in use: three images in four displayed before, the first 500 on the
// television. Written once, after the first scan made the records.
void add_display_history(const fs::path& program_folder) {
    const data::DataPaths paths = data::DataPaths::under(program_folder);
    auto state = data::load_state(paths);
    if (!state || state->library.size() != kImages) bench::fail("the first scan left no records");
    int i = 0;
    const auto when = std::chrono::system_clock::now() - std::chrono::hours(24 * 30);
    for (auto& [key, record] : state->library) {
        if (i % 4 != 3) {
            record.display_count = 1 + i % 5;
            record.last_displayed = data::rfc3339_local(when + std::chrono::minutes(i));
        }
        if (i < kArtworks) record.tv_content_ids[""] = fmt::format("MY_F{:04}", i + 1);
        ++i;
    }
    if (!data::save_state(paths, *state)) bench::fail("the state could not be saved");
}

long resident_kib(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::strlen(field)));
    return -1;
}

// Every frame of the window, timed on its own thread.
class FrameTimes : public QObject {
public:
    explicit FrameTimes(QQuickWindow& window) : window_(window) {
        window.installEventFilter(this);
        connect(
            &window, &QQuickWindow::frameSwapped, this, [this] { swapped(); }, Qt::DirectConnection);
    }
    int count() const { return static_cast<int>(frames_.size()); }
    const std::vector<double>& frames() const { return frames_; }
    // When the latest frame was swapped.
    bench::Clock::time_point last_swap() const { return last_swap_; }
    // Added to the next frame: the work of the step that asked for it.
    void add_to_next(double seconds) { extra_ += seconds; }
    // Runs the event loop until a frame after the `after`th is swapped; false after `ms`.
    bool wait_after(int after, int ms = kWait) {
        if (count() > after) return true;
        QEventLoop loop;
        QTimer timeout;
        timeout.setSingleShot(true);
        connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
        auto swapped = connect(&window_, &QQuickWindow::frameSwapped, &loop, &QEventLoop::quit, Qt::QueuedConnection);
        timeout.start(ms);
        while (count() <= after && timeout.isActive()) loop.exec();
        disconnect(swapped);
        return count() > after;
    }
    // Runs the event loop until no frame has come for `quiet_ms`.
    void settle(int quiet_ms = 300, int ms = 30'000) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms) {
            const int before = count();
            QTest::qWait(quiet_ms);
            if (count() == before) return;
        }
    }

private:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (object == &window_ && event->type() == QEvent::UpdateRequest) {
            started_ = bench::Clock::now();
            requested_ = true;
        }
        return false;
    }
    void swapped() {
        last_swap_ = bench::Clock::now();
        frames_.push_back((requested_ ? since(started_) : 0) + extra_);
        extra_ = 0;
        requested_ = false;
    }

    QQuickWindow& window_;
    std::vector<double> frames_;
    bench::Clock::time_point started_;
    bench::Clock::time_point last_swap_;
    bool requested_ = false;
    double extra_ = 0;
};

bool wait_until(const std::function<bool()>& done, int ms) { return QTest::qWaitFor(done, ms); }

struct Scroll {
    bench::Samples frames;
    std::size_t worst = 0;  // the slowest frame's place among them
    int steps = 0;
    double seconds = 0;
};

// Scrolls `list` from its top to its end, `step` pixels per frame (none: a page), and
// then lets the thumbnails still loading come in; every frame from the first step on
// is counted.
Scroll scroll_end_to_end(QQuickItem& list, FrameTimes& times, double step = 0) {
    list.setProperty("contentY", list.property("originY").toDouble() - list.property("topMargin").toDouble());
    times.settle();
    Scroll scroll;
    const int first = times.count();
    const auto start = bench::Clock::now();
    while (!list.property("atYEnd").toBool()) {
        const double top = list.property("originY").toDouble();
        const double end =
            top + list.property("contentHeight").toDouble() + list.property("bottomMargin").toDouble() - list.height();
        const double now = list.property("contentY").toDouble();
        const double y = std::min(end, now + (step > 0 ? step : list.height()));
        if (y <= now) break;
        const int before = times.count();
        const auto asked = bench::Clock::now();
        list.setProperty("contentY", y);
        times.add_to_next(since(asked));
        if (!times.wait_after(before)) bench::fail("no frame came after a scroll step");
        if (++scroll.steps > 100'000) bench::fail("the list never reached its end");
    }
    scroll.seconds = since(start);
    times.settle();
    for (std::size_t i = first; i < times.frames().size(); ++i) scroll.frames.add(times.frames()[i]);
    const auto& v = scroll.frames.values;
    scroll.worst = std::max_element(v.begin(), v.end()) - v.begin();
    return scroll;
}

// The visible item of that object name (items a Loader made are no QObject children).
QQuickItem* item_named(QQuickItem* item, const QString& object_name) {
    if (!item->isVisible()) return nullptr;
    if (item->objectName() == object_name) return item;
    for (QQuickItem* child : item->childItems())
        if (QQuickItem* found = item_named(child, object_name)) return found;
    return nullptr;
}

QQuickItem* item_named(QQuickWindow& window, const char* object_name) {
    return item_named(window.contentItem(), QString::fromLatin1(object_name));
}

// The time from an input to the first frame swapped after it.
double to_next_frame(FrameTimes& times, const std::function<void()>& input) {
    const int before = times.count();
    const auto start = bench::Clock::now();
    input();
    if (!times.wait_after(before)) bench::fail("no frame came after an input");
    return since(start);
}

// The moment on the system's monotonic clock, the same in every process.
double monotonic_seconds(bench::Clock::time_point at) {
    return std::chrono::duration<double>(at.time_since_epoch()).count();
}

// What a start in a child process runs in: per-user files of its own (offscreen unless
// the parent named a platform) and the application with the window's look.
class ChildApplication {
public:
    ChildApplication() {
        testing::use_offscreen_platform(home_.path());
        app_ = std::make_unique<QApplication>(argc_, argv_);
        if (auto look = shell::prepare_application_look(); !look) bench::fail(look.error().text);
    }
    const fs::path& app_data() const { return app_data_.path(); }

private:
    testing::TempDir home_;
    int argc_ = 1;
    char name_[13] = "window_bench";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> app_;
    testing::TempDir app_data_;
};

// One start of the program in this process as a child: prints when its first frame
// was swapped, and (with "listed") when a frame showed all 10,000 rows.
int first_frame_child(const fs::path& program_folder, int art_port, bool listed) {
    ChildApplication child;
    ProgramWindow program;
    shell::ShellOptions options = program.options(program_folder, child.app_data());
    testing::point_at(options, static_cast<std::uint16_t>(art_port));
    std::unique_ptr<FrameTimes> times;
    const std::string failed =
        program.start(options, kWait, [&](QQuickWindow& w) { times = std::make_unique<FrameTimes>(w); });
    if (!failed.empty()) bench::fail(failed);
    if (!times->wait_after(0, kWait)) bench::fail("no first frame");
    std::printf("FIRST_FRAME %.6f\n", monotonic_seconds(times->last_swap()));
    std::fflush(stdout);
    if (listed) {
        if (!wait_until([&] { return program.facade().images()->count() == kImages; }, 60'000))
            bench::fail("the library was never listed");
        const int before = times->count();
        if (!times->wait_after(before)) bench::fail("no frame after the list");
        std::printf("LISTED %.6f\n", monotonic_seconds(times->last_swap()));
        std::fflush(stdout);
    }
    program.shut_down();
    return 0;
}

struct ChildStart {
    double first_frame = 0;  // from the start of the process by its parent
    double listed = 0;
};

ChildStart start_child(const fs::path& program_folder, int art_port, bool listed) {
    const std::string command = fmt::format("/proc/{}/exe --first-frame {} {} {} 2>/dev/null", getpid(),
                                            bench::quoted(program_folder.string()), art_port, listed ? 1 : 0);
    const auto start = bench::Clock::now();
    FILE* out = popen(command.c_str(), "r");
    if (!out) bench::fail("could not start " + command);
    ChildStart result;
    char line[256];
    double at = 0;
    while (std::fgets(line, sizeof line, out)) {
        if (std::sscanf(line, "FIRST_FRAME %lf", &at) == 1) result.first_frame = at - monotonic_seconds(start);
        if (std::sscanf(line, "LISTED %lf", &at) == 1) result.listed = at - monotonic_seconds(start);
    }
    if (pclose(out) != 0 || result.first_frame == 0) bench::fail("the child start failed: " + command);
    return result;
}

// The image under `item` (itself included) that shows a picture of an image provider:
// a tile's thumbnail, not its check box's mark.
QQuickItem* provided_image(QQuickItem* item) {
    if (item->inherits("QQuickImage") && item->property("source").toUrl().scheme() == QLatin1String("image"))
        return item;
    for (QQuickItem* child : item->childItems())
        if (QQuickItem* found = provided_image(child)) return found;
    return nullptr;
}

// True when every tile in view of the image list shows its thumbnail.
bool thumbnails_in_view_shown(QQuickItem& list) {
    const double top = list.property("contentY").toDouble();
    const double x = list.width() / 2;
    int first = -1;
    int last = -1;
    QMetaObject::invokeMethod(&list, "indexAt", Q_RETURN_ARG(int, first), Q_ARG(qreal, x), Q_ARG(qreal, top));
    QMetaObject::invokeMethod(&list, "indexAt", Q_RETURN_ARG(int, last), Q_ARG(qreal, x),
                              Q_ARG(qreal, top + list.height() - 1));
    // Rows fill the view at every place, the last page too: a place without a row is
    // one the list has not laid out yet.
    if (first < 0 || last < 0) return false;
    for (int i = first; i <= last; ++i) {
        QQuickItem* tile = nullptr;
        QMetaObject::invokeMethod(&list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, tile), Q_ARG(int, i));
        QQuickItem* image = tile ? provided_image(tile) : nullptr;
        constexpr int kReady = 1;  // Image.Ready
        if (!image || image->property("status").toInt() != kReady) return false;
    }
    return true;
}

// One start of the program as a user makes it, in a process of its own on the display
// it was given: no television, the image cache as the program leaves it. Once every
// image is listed (after the first scan, when the folder was never scanned), the image
// list is scrolled end to end a page per step, each step waiting until the tiles in view
// show their thumbnails; then it prints its resident memory and its peak.
int memory_child(const fs::path& program_folder) {
    ChildApplication child;
    ProgramWindow program;
    if (const std::string failed = program.start(program.options(program_folder, child.app_data()), kWait);
        !failed.empty())
        bench::fail(failed);
    shell::WindowFacade& facade = program.facade();
    if (!wait_until([&] { return facade.images()->count() == kImages && !facade.busy(); }, 600'000))
        bench::fail("the library was never listed");
    if (!program.click(QStringLiteral("Collections"), kWait)) bench::fail("no Collections entry");
    if (!wait_until([&] { return item_named(program.window(), "imageList"); }, kWait))
        bench::fail("the Collections page was not shown");
    QQuickItem& list = *item_named(program.window(), "imageList");
    int steps = 0;
    for (;;) {
        if (!wait_until([&] { return thumbnails_in_view_shown(list); }, 60'000))
            bench::fail(fmt::format("the thumbnails in view were not shown after {} steps", steps));
        if (list.property("atYEnd").toBool()) break;
        const double end = list.property("originY").toDouble() + list.property("contentHeight").toDouble() +
                           list.property("bottomMargin").toDouble() - list.height();
        const double now = list.property("contentY").toDouble();
        if (now >= end) break;
        list.setProperty("contentY", std::min(end, now + list.height()));
        if (++steps > 100'000) bench::fail("the list never reached its end");
    }
    std::printf("MEMORY %ld %ld %d %s\n", resident_kib("VmRSS:"), resident_kib("VmHWM:"), steps,
                QGuiApplication::platformName().toStdString().c_str());
    std::fflush(stdout);
    program.shut_down();
    return 0;
}

struct WindowMemory {
    double resident_mb = 0;
    double peak_mb = 0;
    int steps = 0;
    std::string platform;
};

// A memory child on an X server of its own when Xvfb is installed, else offscreen.
WindowMemory window_memory(const fs::path& program_folder, bool on_x_server) {
    const std::string child = fmt::format("/proc/{}/exe --memory {}", getpid(), bench::quoted(program_folder.string()));
    // Its own first display number: two xvfb-run -a started together both take :99.
    const std::string command =
        on_x_server ? fmt::format("xvfb-run -a -n 181 -s '-screen 0 1400x1000x24' env QT_QPA_PLATFORM=xcb {}", child)
                    : child;
    FILE* out = popen(command.c_str(), "r");
    if (!out) bench::fail("could not start " + command);
    WindowMemory result;
    char line[256];
    char platform[64] = {};
    long rss = 0;
    long peak = 0;
    while (std::fgets(line, sizeof line, out))
        if (std::sscanf(line, "MEMORY %ld %ld %d %63s", &rss, &peak, &result.steps, platform) == 4) {
            result.resident_mb = rss / 1024.0;
            result.peak_mb = peak / 1024.0;
            result.platform = platform;
        }
    if (pclose(out) != 0 || result.platform.empty()) bench::fail("the memory child failed: " + command);
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "--first-frame")
        return first_frame_child(argv[2], std::atoi(argv[3]), std::string(argv[4]) == "1");
    if (argc == 3 && std::string(argv[1]) == "--memory") return memory_child(argv[2]);

    // No artificial pause between a frame's request and its work: a frame comes as soon
    // as it is asked for, so an input's time to its frame is the work alone.
    setenv("QT_QPA_UPDATE_IDLE_TIME", "0", 1);
    testing::TempDir home;
    testing::use_offscreen_platform(home.path());
    QApplication app(argc, argv);
    if (auto look = shell::prepare_application_look(); !look) bench::fail(look.error().text);

    const fs::path program_folder = kCache / "window-library";
    const fs::path collections = data::DataPaths::under(program_folder).collections_dir;
    make_library(collections);

    // The television, with 500 artworks whose thumbnails it makes itself.
    fake_tv::ArtServer::Options tv_options;
    tv_options.address = "127.0.0.31";
    fake_tv::ArtServer tv(tv_options);
    fake_tv::D2dArtHandlers d2d(tv);
    for (int i = 0; i < kArtworks; ++i) {
        fake_tv::FakeArtwork art;
        art.content_id = fmt::format("MY_F{:04}", i + 1);
        tv.store().add(std::move(art));
    }
    save_tv_address(program_folder, tv.address());
    std::printf("window_bench: %d images in %d collections, a television at %s with %d artworks, %s\n", kImages,
                kCollections, tv.address().c_str(), kArtworks, bench::load_text().c_str());
    std::fflush(stdout);

    testing::TempDir app_data;
    const fs::path history_made = kCache / "window-library" / ".history";
    if (!fs::exists(history_made)) {
        // The first scan, once; then the history of a library in use.
        ProgramWindow scan;
        shell::ShellOptions options = scan.options(program_folder, app_data.path());
        testing::point_at(options, tv);
        const auto start = bench::Clock::now();
        if (const std::string failed = scan.start(options, kWait); !failed.empty()) bench::fail(failed);
        if (!wait_until([&] { return scan.facade().images()->count() == kImages && !scan.facade().busy(); }, 600'000))
            bench::fail("the first scan did not end");
        std::printf("  first scan of the library: %.1f s\n", since(start));
        scan.shut_down();
        add_display_history(program_folder);
        testing::write_file(history_made, "");
    }
    ProgramWindow program;
    shell::ShellOptions options = program.options(program_folder, app_data.path());
    testing::point_at(options, tv);
    std::unique_ptr<FrameTimes> times;
    const auto started = bench::Clock::now();
    const std::string failed =
        program.start(options, kWait, [&](QQuickWindow& w) { times = std::make_unique<FrameTimes>(w); });
    if (!failed.empty()) bench::fail(failed);
    shell::WindowFacade& facade = program.facade();
    if (!wait_until([&] { return facade.images()->count() == kImages && !facade.busy() && facade.tvConnected(); },
                    600'000))
        bench::fail(fmt::format("the library was not listed: {} rows, {}", facade.images()->count(),
                                facade.statusText().toStdString()));
    std::printf("  connected, %d rows listed after %.2f s (%s)\n", facade.images()->count(), since(started),
                facade.imageSummary().toStdString().c_str());

    // The image list, end to end.
    if (!program.click(QStringLiteral("Collections"), kWait)) bench::fail("no Collections entry");
    if (!wait_until(
            [&] {
                return facade.shownPage() == shell::Pages::Collections && item_named(program.window(), "imageList");
            },
            kWait))
        bench::fail("the Collections page was not shown");
    QQuickItem* list = item_named(program.window(), "imageList");
    const long rss_before = resident_kib("VmRSS:");
    // A page per frame (the scroll bar dragged fast), then a wheel notch per frame
    // (60 px), so that thumbnails come in while the list moves.
    const Scroll pages = scroll_end_to_end(*list, *times);
    const Scroll notches = scroll_end_to_end(*list, *times, 60);
    const long rss_after = resident_kib("VmRSS:");
    const double image_worst = std::max(pages.frames.max(), notches.frames.max());
    for (const auto* pass : {&pages, &notches}) {
        const auto& v = pass->frames.values;
        const auto over = std::count_if(v.begin(), v.end(), [](double f) { return f >= kFrameBudget; });
        std::printf(
            "  image list: %d steps of %s in %.2f s, %zu frames: %s, %ld over 16.7 ms, the slowest is frame "
            "%zu\n",
            pass->steps, pass == &pages ? "a page" : "60 px", pass->seconds, v.size(),
            pass->frames.text("ms", 1e3).c_str(), long(over), pass->worst + 1);
    }
    std::printf(
        "  resident memory of this process: %.0f MB before scrolling, %.0f MB after (peak %.0f MB; the fake "
        "television included)\n",
        rss_before / 1024.0, rss_after / 1024.0, resident_kib("VmHWM:") / 1024.0);

    // Search keystrokes: narrowing, then back to every image listed.
    if (!program.click(QStringLiteral("Search filenames"), kWait)) bench::fail("no search field");
    times->settle();
    bench::Samples keystrokes;
    bench::Samples all_listed;
    // Typing "img_01" (all 10,000 match until the fifth key), then back to an empty field.
    const std::string word = "img_01";
    std::vector<std::pair<QString, int>> after;  // the field's text and the rows listed, per keystroke
    auto key = [&](auto pressed) {
        keystrokes.add(to_next_frame(*times, [&] { QTest::keyClick(&program.window(), pressed); }));
        after.emplace_back(facade.searchText(), facade.images()->count());
        return keystrokes.values.back();
    };
    for (int round = 0; round < 3; ++round) {
        for (char c : word) key(c);
        for (std::size_t i = 0; i < word.size(); ++i) {
            const double t = key(Qt::Key_Backspace);
            if (i + 1 == word.size()) all_listed.add(t);
        }
        times->settle(100);
    }
    if (facade.images()->count() != kImages) bench::fail("the search did not come back to every image");
    const auto slowest =
        std::max_element(keystrokes.values.begin(), keystrokes.values.end()) - keystrokes.values.begin();
    std::printf("  search keystroke to its frame: %s (the slowest left \"%s\", %d rows); to all 10,000 listed: %s\n",
                keystrokes.text("ms", 1e3).c_str(), after[slowest].first.toStdString().c_str(), after[slowest].second,
                all_listed.text("ms", 1e3).c_str());

    // Select all, and clearing it again.
    const auto box = program.centre(QStringLiteral("Select all"));
    if (!box) bench::fail("no Select all");
    QTest::mouseMove(&program.window(), *box);
    times->settle(100);
    bench::Samples select_all;
    for (int round = 0; round < 6; ++round) {
        const bool selecting = round % 2 == 0;
        select_all.add(to_next_frame(*times, [&] { QTest::mouseClick(&program.window(), Qt::LeftButton, {}, *box); }));
        if (facade.images()->selected_count() != (selecting ? kImages : 0)) bench::fail("Select all did not apply");
        times->settle(100);
    }
    std::printf("  Select all (and clearing it) to its frame: %s\n", select_all.text("ms", 1e3).c_str());

    // TV Art, with all 500 thumbnails fetched, end to end.
    const auto art_start = bench::Clock::now();
    if (!program.click(QStringLiteral("TV Art"), kWait)) bench::fail("no TV Art entry");
    if (!wait_until(
            [&] { return facade.shownPage() == shell::Pages::TvArt && facade.tvArtworks()->count() == kArtworks; },
            120'000))
        bench::fail("the television's artworks were not listed");
    const double art_listed = since(art_start);
    if (!wait_until([&] { return !facade.busy(); }, 300'000)) bench::fail("the TV Art refresh did not end");
    const double art_done = since(art_start);
    QQuickItem* grid = item_named(program.window(), "artworkGrid");
    if (!grid) bench::fail("no artwork grid");
    const Scroll art = scroll_end_to_end(*grid, *times);
    std::printf(
        "  TV Art: %d artworks listed after %.2f s, refresh done after %.2f s; %d steps of a page in %.2f s, "
        "%zu frames: %s, the slowest is frame %zu\n",
        facade.tvArtworks()->count(), art_listed, art_done, art.steps, art.seconds, art.frames.values.size(),
        art.frames.text("ms", 1e3).c_str(), art.worst + 1);
    program.shut_down();

    // First frames, each in a fresh process: the library as scanned above, then never scanned.
    bench::Samples scanned_first;
    bench::Samples scanned_listed;
    for (int i = 0; i < 3; ++i) {
        const ChildStart run = start_child(program_folder, tv.port(), true);
        scanned_first.add(run.first_frame);
        scanned_listed.add(run.listed);
    }
    bench::Samples fresh_first;
    const fs::path fresh = kCache / "window-fresh";
    for (int i = 0; i < 3; ++i) {
        link_library(collections, fresh);
        save_tv_address(fresh, tv.address());
        fresh_first.add(start_child(fresh, tv.port(), false).first_frame);
    }
    fs::remove_all(fresh);
    std::printf("  first frame after start, library scanned before: %s; all 10,000 rows shown: %s\n",
                scanned_first.text("s").c_str(), scanned_listed.text("s").c_str());
    std::printf("  first frame after start, library never scanned: %s\n", fresh_first.text("s").c_str());

    // A user's window: the first start makes the first scan of the library's JPEGs and
    // its thumbnail files; a later start finds them.
    const bool on_x_server = std::system("command -v xvfb-run >/dev/null 2>&1") == 0;
    const fs::path own = kCache / "window-memory";
    link_library(collections, own);
    const WindowMemory first_start = window_memory(own, on_x_server);
    const WindowMemory later_start = window_memory(own, on_x_server);
    fs::remove_all(own);
    std::printf(
        "  resident memory of a user's window (a process of its own, no television, platform %s%s), every row "
        "scrolled through with its thumbnail shown (%d steps of a page): first start, with the first scan, "
        "%.0f MB (peak %.0f MB); a later start %.0f MB (peak %.0f MB)\n",
        first_start.platform.c_str(), on_x_server ? " under Xvfb" : ": xvfb-run is not installed", first_start.steps,
        first_start.resident_mb, first_start.peak_mb, later_start.resident_mb, later_start.peak_mb);
    std::printf("  %s\n", bench::load_text().c_str());

    const double first = std::max(scanned_first.median(), fresh_first.median());
    const double keystroke = keystrokes.max();
    const double select = select_all.max();
    const double memory_mb = std::max(first_start.resident_mb, later_start.resident_mb);
    const double art_worst = art.frames.max();
    bench::print_goal({"first frame after start / 1 s", first, "<= 1.0", first <= 1.0});
    bench::print_goal(
        {"slowest image-list frame / 16.7 ms", image_worst / kFrameBudget, "<= 1.0", image_worst < kFrameBudget});
    bench::print_goal({"slowest search keystroke / 50 ms", keystroke / 0.05, "<= 1.0", keystroke <= 0.05});
    bench::print_goal({"slowest Select all / 50 ms", select / 0.05, "<= 1.0", select <= 0.05});
    bench::print_goal({"resident memory after every row / 200 MB", memory_mb / 200, "<= 1.0", memory_mb <= 200});
    bench::print_goal({"slowest TV Art frame / 16.7 ms", art_worst / kFrameBudget, "<= 1.0", art_worst < kFrameBudget});
    return 0;
}
