#pragma once

#include <QPointer>
#include <QString>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "data/settings.h"
#include "library/collections/manifest.h"
#include "library/library_image.h"
#include "main/window/window_facade.h"

// The records the shell shares between the UI thread, the handlers and the worker's
// events: the window's settings copy, the stay-in-tray flag and the UI caches, each
// behind its own lock (held only to copy in or out) or atomic; and the shell's
// bookkeeping of the jobs, which only the UI thread touches (ShellBookkeeping).
namespace easelry::shell {

// One value behind its own mutex.
template <class T>
class Guarded {
public:
    T copy() const {
        std::lock_guard lock(mutex_);
        return value_;
    }
    void replace(T value) {
        std::lock_guard lock(mutex_);
        value_ = std::move(value);
        ++generation_;
    }
    // Runs `f` with the value locked; `f` must not take another lock of these records.
    // An `f` that can take the value as const only reads it; any other may change it.
    template <class F>
    auto with(F&& f) {
        std::lock_guard lock(mutex_);
        if constexpr (std::is_invocable_v<F, const T&>) {
            return f(std::as_const(value_));
        } else {
            ++generation_;
            return f(value_);
        }
    }
    template <class F>
    auto with(F&& f) const {
        std::lock_guard lock(mutex_);
        return f(value_);
    }
    // As the reading `with`, handing `f` the number of changes so far as well: what is
    // made from the value stays good while that number stays the same.
    template <class F>
    auto with_generation(F&& f) const {
        std::lock_guard lock(mutex_);
        return f(value_, generation_);
    }

private:
    mutable std::mutex mutex_;
    T value_{};
    std::uint64_t generation_ = 0;
};

// The window's settings copy.
using SharedSettings = Guarded<data::Settings>;

// The four UI cache slots, in the order the shell takes them when it needs several.
struct UiCaches {
    Guarded<std::vector<library::LibraryImage>> images;
    Guarded<std::vector<library::Collection>> collections;
    // Paths of the selected images, in path order (the order commands carry them).
    Guarded<std::set<std::filesystem::path>> selected_images;
    // Folder name of the picked collection.
    Guarded<std::optional<std::string>> focus_collection;
    // The image list's tile of every image, in the order of `images`, made once per
    // change of the images, the collections or the time zone: a search keystroke only
    // picks from them. UI thread only, so no lock.
    struct ImageTiles {
        std::optional<std::uint64_t> generation;
        std::optional<std::uint64_t> collections_generation;
        QByteArray zone;
        std::vector<ImageItem> tiles;
    } image_tiles;
};

// The folder name of the picked collection, the picked collection, and the collection
// in a row of the list (nothing for a row outside it).
std::optional<std::string> current_collection_folder(const UiCaches& caches);
std::optional<library::Collection> current_collection(const UiCaches& caches);
std::optional<library::Collection> collection_at(const UiCaches& caches, int row);

// The Art Mode brightness values a television takes: 0-10 unless it states its own.
struct BrightnessLimits {
    std::int64_t min = 0;
    std::int64_t max = 10;
    bool operator==(const BrightnessLimits&) const = default;
};

// The shell's own bookkeeping of the jobs, which the window does not show. UI thread
// only, so no lock.
struct ShellBookkeeping {
    // Connect commands queued and not yet answered by Connected or a failed connection.
    int connects_waiting = 0;
    // The identity of the television the TV Art rows came from (empty without rows):
    // the previews and deletions use that television's records only.
    std::string tv_art_identity;
    // The status text of the last failure while nothing newer has answered it: a
    // library reload that follows it shows it again instead of a plain success, and the
    // page whose job failed: only that page's reload shows it.
    QString standing_failure;
    std::optional<Pages::Page> standing_failure_page;
    // The page whose work reached another television than the records followed: its
    // outcomes say so until its next work. The TV Art refresh that a connection to
    // another set queued for that page is the same work (`other_tv_carried`).
    std::optional<Pages::Page> other_tv_page;
    bool other_tv_carried = false;
    // A line the outcomes of the work on `outcome_note_page` end with until its next
    // work: how many uploads its connection could not match with the TV.
    std::optional<Pages::Page> outcome_note_page;
    QString outcome_note;
    // A TV Art refresh waits in the queue behind another page's job; the TV Art page's
    // next work is that refresh.
    bool tv_art_refresh_queued = false;
    // Whether the last TV artwork refresh tells its own outcome: false when it followed
    // another job (a mirror, Show on TV), whose outcome stays on the page.
    bool refresh_is_the_job = false;
    // The outcome of work with a television that a page shows, by page: it tells of that
    // set only, and goes once another set is connected.
    std::map<Pages::Page, QString> set_outcomes;
    // Where the upload under way stands in its batch ("2 of 40"; empty for a lone
    // upload): the wait for the TV to confirm it says so too.
    QString batch_position;
    // The worker is telling what it could not read of its records at start.
    bool reading_records = false;
    // The TV page's "Brightness sensor" box while its new state is being applied: the
    // state it goes back to when applying fails.
    std::optional<bool> sensor_before_apply;
    // The brightness range the connected television last stated, or 0-10 when it has
    // stated none since it was connected.
    BrightnessLimits brightness_range;
};

// What every worker event and every handler that needs more than the window holds.
// The window is a guarded pointer: once it is gone, posted events do nothing.
struct ShellContext {
    QPointer<WindowFacade> window;
    std::shared_ptr<SharedSettings> settings = std::make_shared<SharedSettings>();
    std::shared_ptr<std::atomic<bool>> stay_in_tray = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<UiCaches> caches = std::make_shared<UiCaches>();
    std::shared_ptr<ShellBookkeeping> bookkeeping = std::make_shared<ShellBookkeeping>();
};

}  // namespace easelry::shell
