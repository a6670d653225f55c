/*
 * Keeps the fake television's artwork list in memory behind one mutex, so socket handlers on
 * different threads see one consistent list. Entries sit in a vector in insertion order, which is
 * the order content_list reports, and adding an existing content id replaces that entry in place.
 * Reads hand back copies taken under the lock rather than references into the vector.
 * next_content_id hands out numbered ids that skip any already stored, and entry_json shapes one
 * entry the way the set lists it.
 */
#include "fake_tv/artwork_store.h"

#include <algorithm>

#include <fmt/format.h>

namespace easelry::fake_tv {

void ArtworkStore::add(FakeArtwork artwork) {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(items_.begin(), items_.end(),
                           [&](const FakeArtwork& a) { return a.content_id == artwork.content_id; });
    // A replaced entry keeps its old position in the list; only a new id goes to the end.
    if (it != items_.end()) *it = std::move(artwork);
    else items_.push_back(std::move(artwork));
}

bool ArtworkStore::remove(const std::string& content_id) {
    std::lock_guard lock(mutex_);
    auto it =
        std::find_if(items_.begin(), items_.end(), [&](const FakeArtwork& a) { return a.content_id == content_id; });
    // An unknown id leaves the list unchanged and reports false.
    if (it == items_.end()) return false;
    items_.erase(it);
    return true;
}

std::vector<FakeArtwork> ArtworkStore::list() const {
    std::lock_guard lock(mutex_);
    // The copy includes every entry's image and thumbnail bytes; content_list avoids that cost
    // when only the listing is needed.
    return items_;
}

nlohmann::json ArtworkStore::content_list() const {
    std::lock_guard lock(mutex_);
    nlohmann::json list = nlohmann::json::array();
    for (const auto& a : items_) list.push_back(entry_json(a));
    return list;
}

std::optional<FakeArtwork> ArtworkStore::find(const std::string& content_id) const {
    std::lock_guard lock(mutex_);
    for (const auto& a : items_)
        if (a.content_id == content_id) return a;
    return std::nullopt;
}

bool ArtworkStore::set_matte(const std::string& content_id, const std::string& matte_id) {
    std::lock_guard lock(mutex_);
    for (auto& a : items_) {
        if (a.content_id == content_id) {
            a.matte_id = matte_id;
            return true;
        }
    }
    return false;
}

std::string ArtworkStore::current() const {
    std::lock_guard lock(mutex_);
    return current_;
}

void ArtworkStore::set_current(std::string content_id) {
    std::lock_guard lock(mutex_);
    current_ = std::move(content_id);
}

// The counter only grows, so a removed id is never handed out again by this store.
std::string ArtworkStore::next_content_id() {
    std::lock_guard lock(mutex_);
    while (true) {
        // With next_number_ at 1 this gives "MY_F0001"; {:04} is a minimum width, so number 12345
        // gives "MY_F12345". An id someone added by hand is skipped and the next number tried.
        std::string id = fmt::format("MY_F{:04}", next_number_++);
        if (std::none_of(items_.begin(), items_.end(), [&](const FakeArtwork& a) { return a.content_id == id; }))
            return id;
    }
}

namespace {

// Sets list the seconds of a date without their leading zero: "2024:12:10 00:03:4".
std::string listed_date(const std::string& date) {
    // Only a full 19-character date with a zero tens digit of seconds changes: "2024:12:10
    // 00:03:04" drops index 17 and becomes "2024:12:10 00:03:4", while "00:03:10" or a shorter
    // string passes through unchanged.
    if (date.size() == 19 && date[10] == ' ' && date[16] == ':' && date[17] == '0')
        return date.substr(0, 17) + date.substr(18);
    return date;
}

}  // namespace

nlohmann::json ArtworkStore::entry_json(const FakeArtwork& a) {
    return nlohmann::json{{"content_id", a.content_id},
                          {"category_id", a.category_id},
                          {"image_date", listed_date(a.image_date)},
                          {"matte_id", a.matte_id},
                          {"width", a.width},
                          {"height", a.height},
                          {"file_type", a.file_type}};
}

}  // namespace easelry::fake_tv
