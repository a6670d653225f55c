/*
 * StubLink implements tv::ArtLink entirely in memory so the D2D code can be driven without a
 * television. Outgoing messages and binary payloads are appended to `sent` and `binaries`. Each
 * wait is recorded in `waits` and then answered by the test's `answer` function. Inventory loads
 * consume `inventories` one entry per call, and reconnects go through `fresh`. A test sets the
 * public fields before calling the code under test, then reads the records and counters
 * afterwards.
 */
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tv/art/d2d_art_link.h"

// A scripted Art session for the D2D tests: records what is sent and answers waits
// through a function the test gives.
namespace easelry::testing {

struct SentMessage {
    std::string request;
    nlohmann::json data;
    std::string request_id;
};

struct AwaitCall {
    std::optional<std::string> request_id;
    std::optional<std::string> event;
    std::chrono::milliseconds timeout;
    bool first_of = false;  // await_event_or_answer: the event or the request's answer
};

class StubLink : public tv::ArtLink {
public:
    std::string tv_address = "127.0.0.1";
    std::string version;
    // Returned unchanged by every get_api_version call; it never updates `version`, which only
    // set_api_version writes.
    Result<std::string> version_answer = std::string("4.3.4.0");
    int version_queries = 0;

    std::vector<SentMessage> sent;
    std::vector<std::string> binaries;
    // Returned as-is from every send_binary call after the payload is recorded, so a test sets it
    // to make an upload fail.
    Status binary_result;
    std::vector<AwaitCall> waits;
    // Receives the AwaitCall just appended to `waits`; while it is empty, both wait methods return
    // a time-out error.
    std::function<Result<nlohmann::json>(const AwaitCall&)> answer;

    std::vector<Result<std::vector<std::string>>> inventories;  // one per load_tv_inventory call
    int inventory_queries = 0;
    // How the set lists an id of the inventories; a bare My Photos entry when not named.
    std::map<std::string, tv::TvArtwork> listed;

    // Called by connect_fresh; `fresh_connects` and `fresh_until` are recorded even when it is not
    // set.
    std::function<Result<std::unique_ptr<tv::ArtLink>>()> fresh;
    int fresh_connects = 0;
    std::optional<std::chrono::steady_clock::time_point> fresh_until;
    // Points at the object owned by `replacement`, so it stays valid only as long as this stub
    // holds that pointer.
    StubLink* replaced_by = nullptr;
    bool closed = false;

    std::string address() const override { return tv_address; }
    std::string api_version() const override { return version; }
    void set_api_version(std::string v) override { version = std::move(v); }
    Result<std::string> get_api_version() override {
        ++version_queries;
        return version_answer;
    }
    Status send_art_message(std::string_view request, const nlohmann::json& data,
                            std::string_view request_id) override {
        sent.push_back({std::string(request), data, std::string(request_id)});
        return success();
    }
    Status send_binary(std::string_view payload) override {
        binaries.emplace_back(payload);
        return binary_result;
    }
    Result<nlohmann::json> await_art_response(const std::optional<std::string>& request_id,
                                              const std::optional<std::string>& event,
                                              std::chrono::milliseconds timeout) override {
        waits.push_back({request_id, event, timeout});
        // The wait is recorded before this check, so a test can still inspect the call that timed
        // out.
        if (!answer) return Error("timed out waiting for a response from the TV");
        return answer(waits.back());
    }
    // The scripted answer is the event when it carries the event's name, else the answer.
    Result<tv::EventOrAnswer> await_event_or_answer(const std::string& request_id, const std::string& event,
                                                    std::chrono::milliseconds timeout) override {
        waits.push_back({request_id, event, timeout, true});
        if (!answer) return Error("timed out waiting for a response from the TV");
        auto got = answer(waits.back());
        if (!got) return got.error();
        // For example, an answer {"event":"ready_to_use"} awaited for "ready_to_use" gives a false
        // flag. A non-object answer, or one with any other event value, gives true.
        const bool announced = got->is_object() && got->value("event", "") == event;
        return tv::EventOrAnswer{std::move(*got), !announced};
    }
    Result<std::vector<tv::TvArtwork>> load_tv_inventory() override {
        // The counter advances even when the script has run out, so `inventory_queries` counts
        // every call, including failed ones.
        const auto i = static_cast<std::size_t>(inventory_queries++);
        if (i >= inventories.size()) return Error("no inventory scripted");
        if (!inventories[i]) return inventories[i].error();
        std::vector<tv::TvArtwork> artworks;
        for (const auto& id : *inventories[i]) {
            auto named = listed.find(id);
            // An id missing from `listed` becomes an artwork with only content_id set.
            artworks.push_back(named != listed.end() ? named->second : tv::TvArtwork{.content_id = id});
        }
        return artworks;
    }
    Result<std::unique_ptr<tv::ArtLink>> connect_fresh(std::chrono::steady_clock::time_point until) override {
        ++fresh_connects;
        fresh_until = until;
        if (!fresh) return Error("reconnect not scripted");
        return fresh();
    }
    void replace_with(std::unique_ptr<tv::ArtLink> next) override {
        // The pointer is taken before ownership moves into `replacement`; after the move,
        // next.get() would be null.
        replaced_by = static_cast<StubLink*>(next.get());
        replacement = std::move(next);
    }

    std::unique_ptr<tv::ArtLink> replacement;
};

}  // namespace easelry::testing
