#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// The fake television's artwork, kept in memory and shared by its sockets.
namespace easelry::fake_tv {

struct FakeArtwork {
    std::string content_id;
    std::string category_id = "MY-C0002";
    std::string image_date = "2026:01:01 00:00:00";
    std::string matte_id = "none";
    std::uint32_t width = 3840;
    std::uint32_t height = 2160;
    std::string file_type = "jpg";
    std::string image_bytes;  // the uploaded image or the thumbnail to hand out
    // What the set hands out as the thumbnail instead, when not empty: of an upload, its
    // own scaled, re-encoded copy (set_thumbnail.h), as a real set does.
    std::string thumbnail;
};

class ArtworkStore {
public:
    // Adds or replaces by content id; the television's order is insertion order.
    void add(FakeArtwork artwork);
    bool remove(const std::string& content_id);
    std::vector<FakeArtwork> list() const;
    // The content-list entries in the television's order, made without copying image bytes.
    nlohmann::json content_list() const;
    std::optional<FakeArtwork> find(const std::string& content_id) const;
    bool set_matte(const std::string& content_id, const std::string& matte_id);

    std::string current() const;
    void set_current(std::string content_id);

    // "MY_F0001", "MY_F0002", ... not yet in the store.
    std::string next_content_id();

    // One content-list entry as the television writes it: a date's seconds of one digit
    // without their zero.
    static nlohmann::json entry_json(const FakeArtwork& artwork);

private:
    mutable std::mutex mutex_;
    std::vector<FakeArtwork> items_;
    std::string current_;
    int next_number_ = 1;
};

}  // namespace easelry::fake_tv
