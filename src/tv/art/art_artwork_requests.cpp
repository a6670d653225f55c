/*
 * Builds the artwork requests on top of an ArtSession. Each call sends one named request through
 * art_request or send_art_message and checks the shape of the television's answer before turning
 * it into a result. The content list arrives either as an array or as a string holding JSON, and
 * load_tv_inventory keeps only entries with a string content_id, once each. Showing an image sends
 * without awaiting an answer. select_image_verified then polls get_current_artwork; if the display
 * still lags, it reconnects once, resends and polls longer, and it replaces the caller's session
 * once that second poll and a final query succeed.
 */
#include "tv/art/art_artwork_requests.h"

#include <algorithm>
#include <cstdint>
#include <thread>
#include <unordered_set>

#include <fmt/format.h>

#include "tv/art/art_messages.h"

namespace easelry::tv {

using nlohmann::json;

namespace {

// New firmware answers with the request's own name, older firmware with these.
const AwaitedEvents kContentListEvents{"content_list", "get_content_list"};
const AwaitedEvents kCurrentArtworkEvents{"current_artwork", "get_current_artwork"};

// Returns an empty string when the key is absent or not a string, so a number under the key never
// becomes text.
std::string string_member(const json& entry, const char* key) {
    auto it = entry.find(key);
    return it != entry.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Zero stands for absent, non-integer or out of range: 4294967296 and -1 both give 0, and so does
// a float such as 1920.0, since is_number_integer is false for it.
std::uint32_t size_member(const json& entry, const char* key) {
    auto it = entry.find(key);
    if (it == entry.end() || !it->is_number_integer()) return 0;
    // Unsigned and signed values are read separately so that a large unsigned value is never
    // wrapped by get<int64_t>.
    if (it->is_number_unsigned()) {
        const auto v = it->get<std::uint64_t>();
        return v <= UINT32_MAX ? static_cast<std::uint32_t>(v) : 0;
    }
    const auto v = it->get<std::int64_t>();
    return v >= 0 && v <= static_cast<std::int64_t>(UINT32_MAX) ? static_cast<std::uint32_t>(v) : 0;
}

// Produces the success text callers return, for example
// {"content_id":"X","event":"selection_verified"}; the keys come out sorted because nlohmann's
// default object is ordered.
std::string selection_text(std::string_view content_id, const char* event) {
    return compact_json(json{{"content_id", std::string(content_id)}, {"event", event}});
}

// Also true for empty text, so an empty id is refused just like one made of spaces.
bool blank(std::string_view text) { return text.find_first_not_of(" \t\r\n\v\f") == std::string_view::npos; }

}  // namespace

bool same_content_id(std::string_view a, std::string_view b) { return same_request_id(a, b); }

// With current "B", shown_before("B","A") is true and shown_before("A","B") is false. When neither
// id is current, byte order decides, and equal ids compare false, as a strict weak order requires.
bool shown_before(std::string_view a, std::string_view b, std::string_view current) {
    const bool a_now = a == current;
    const bool b_now = b == current;
    if (a_now != b_now) return a_now;
    return a < b;
}

Result<std::vector<json>> get_content_list(ArtSession& session) {
    auto answer = art_request(session, "get_content_list", json{{"category", nullptr}}, kContentListEvents);
    if (!answer) return answer.error();
    if (!answer->is_object() || !answer->contains("content_list"))
        return Error(fmt::format("content_list missing from response: {}", quoted_json(*answer)));
    // operator[] cannot insert here because contains() was checked above. The reference is taken
    // so the array can be moved out below.
    json& list = (*answer)["content_list"];
    // The entries are moved out, never copied: a long list costs no second copy.
    if (list.is_string()) {
        // Parsed with the bounded parser when the list comes as a JSON-encoded string; the parsed
        // value must itself be an array.
        auto parsed = parse_tv_json(list.get_ref<const std::string&>());
        if (!parsed) return Error(fmt::format("invalid content_list JSON: {}", parsed.error().text));
        if (!parsed->is_array())
            return Error(fmt::format("invalid content_list JSON: expected an array, found {}", parsed->type_name()));
        return std::move(parsed->get_ref<json::array_t&>());
    }
    if (list.is_array()) return std::move(list.get_ref<json::array_t&>());
    return Error(fmt::format("invalid content_list response: {}", quoted_json(*answer)));
}

std::optional<TvArtwork> tv_artwork_from(const json& entry) {
    if (!entry.is_object()) return std::nullopt;
    auto id = entry.find("content_id");
    if (id == entry.end() || !id->is_string()) return std::nullopt;
    TvArtwork art;
    art.content_id = id->get<std::string>();
    art.category_id = string_member(entry, "category_id");
    art.image_date = string_member(entry, "image_date");
    art.matte_id = string_member(entry, "matte_id");
    art.width = size_member(entry, "width");
    art.height = size_member(entry, "height");
    return art;
}

Result<std::vector<TvArtwork>> load_tv_inventory(ArtSession& session) {
    auto list = get_content_list(session);
    if (!list) return list.error();
    std::vector<TvArtwork> out;
    // The first entry for a content id wins and later ones are dropped even if their other fields
    // differ. Entries without a string content_id are skipped without an error.
    std::unordered_set<std::string> seen;
    for (const auto& entry : *list) {
        auto art = tv_artwork_from(entry);
        if (!art || !seen.insert(art->content_id).second) continue;
        out.push_back(std::move(*art));
    }
    return out;
}

Result<std::string> get_current_artwork(ArtSession& session) {
    // Sends an empty object as the request data. Any answer without a string content_id becomes an
    // error that quotes the answer.
    auto answer = art_request(session, "get_current_artwork", json::object(), kCurrentArtworkEvents);
    if (!answer) return answer.error();
    if (answer->is_object()) {
        auto id = answer->find("content_id");
        if (id != answer->end() && id->is_string()) return id->get<std::string>();
    }
    return Error(fmt::format("content_id missing from current artwork: {}", quoted_json(*answer)));
}

Result<bool> wait_for_current_artwork(ArtSession& session, std::string_view wanted, int checks) {
    // std::max makes zero or negative `checks` still perform one check.
    for (int i = 0; i < std::max(checks, 1); ++i) {
        const auto& timeouts = session.options.timeouts;
        // Each round first waits out display_check_interval in slices, rechecking abandonment
        // between them, so the first query comes only after one full interval.
        const auto until = std::chrono::steady_clock::now() + timeouts.display_check_interval;
        for (auto now = std::chrono::steady_clock::now(); !abandoned(timeouts.abandon) && now < until;
             now = std::chrono::steady_clock::now())
            std::this_thread::sleep_for(wait_slice(timeouts.abandon, now, until));
        // Abandonment takes precedence: once the program is closing, no further query is sent.
        if (abandoned(timeouts.abandon)) return Error(std::string(kAbandonedText));
        auto current = get_current_artwork(session);
        if (!current) return current.error();
        // The ids are compared byte for byte here, not with same_content_id.
        if (*current == wanted) return true;
    }
    return false;
}

Status select_image(ArtSession& session, std::string_view content_id) {
    const json arguments{{"category_id", "MY-C0002"}, {"content_id", std::string(content_id)}, {"show", true}};
    const std::string id = new_request_id();
    if (auto sent = send_art_message(session, "select_image", arguments, id); !sent) return sent;
    // Nobody waits for its answer; a refusal is the next wait's to report.
    constexpr std::size_t kKeptIds = 8;
    auto& unawaited = session.unawaited_requests;
    // Only the eight most recent unanswered ids are kept. With eight already stored, a ninth send
    // erases the oldest before appending.
    if (unawaited.size() >= kKeptIds) unawaited.erase(unawaited.begin());
    unawaited.push_back(id);
    return success();
}

Result<std::string> select_image_verified(ArtSession& session, std::string_view content_id) {
    if (auto sent = select_image(session, content_id); !sent) return sent.error();
    // Four checks on the current session come first; the reconnect path runs only if none of them
    // sees the id.
    auto shown = wait_for_current_artwork(session, content_id, 4);
    if (!shown) return shown.error();
    if (*shown) return selection_text(content_id, "selection_verified");

    // The token now in effect belongs to the certificate this session saw.
    ArtConnectOptions options = session.options;
    // The pin is forced only when both a token and a seen certificate exist; otherwise the
    // options' own pin, possibly none, applies.
    if (!session.token.empty() && !session.cert_sha256.empty()) options.pinned_cert_sha256 = session.cert_sha256;
    auto fresh = connect_art_channel(session.address, session.token, options);
    if (!fresh)
        return Error(fmt::format("select_image sent, but verification reconnect failed: {}", fresh.error().text));
    ArtSession& next = *fresh;
    // The flags carry over only when the reconnect kept the same token; if the reconnect came back
    // with a different token, the new session's own flags stand.
    if (next.token == session.token) {
        next.token_changed = next.token_changed || session.token_changed;
        next.pin_changed = next.pin_changed || session.pin_changed;
    }
    // The new session gets the caller's original pin back, not the one forced for this reconnect,
    // and it inherits the API version read earlier.
    next.options.pinned_cert_sha256 = session.options.pinned_cert_sha256;
    next.api_version = session.api_version;

    if (auto sent = select_image(next, content_id); !sent) return sent.error();
    // Ten checks this time, a longer window than the first attempt's four.
    auto retried = wait_for_current_artwork(next, content_id, 10);
    if (!retried) return retried.error();
    // Asked once more so the failure message can name what is shown. An error here returns before
    // the caller's session is replaced.
    auto current = get_current_artwork(next);
    if (!current) return current.error();
    // From here on the caller holds the reconnected session, whether or not the retry showed the
    // image.
    session = std::move(next);
    if (*retried) return selection_text(content_id, "selection_verified_after_retry");
    return Error(fmt::format("select_image was retried for {}, but the TV reports {} as current", content_id,
                             quoted_text(*current)));
}

Result<std::string> change_matte(ArtSession& session, std::string_view content_id, std::string_view matte_id) {
    if (blank(content_id)) return Error("content ID cannot be empty");
    if (blank(matte_id)) return Error("matte ID cannot be empty");
    auto answer = art_request(session, "change_matte",
                              json{{"content_id", std::string(content_id)}, {"matte_id", std::string(matte_id)}});
    if (!answer) return answer.error();
    // The answer is returned as compact JSON text without its contents being checked.
    return compact_json(*answer);
}

Status delete_image_list(ArtSession& session, std::string_view content_id) {
    const json wanted{{"content_id", std::string(content_id)}};
    auto answer = art_request(session, "delete_image_list", json{{"content_id_list", json::array({wanted})}});
    if (!answer) return answer.error();
    json list;
    // A missing list or a non-object answer leaves `list` null, which fails the check below.
    if (answer->is_object() && answer->contains("content_id_list")) list = std::move((*answer)["content_id_list"]);
    if (list.is_string()) {
        // An unparsable string stays a string and so fails the confirmation check.
        if (auto parsed = parse_tv_json(list.get_ref<const std::string&>())) list = std::move(*parsed);
    }
    // Confirmed only by a single element equal to {"content_id": id}, compared as JSON, so an echo
    // with extra fields or a rewritten id does not count.
    if (list.is_array() && list.size() == 1 && list[0] == wanted) return success();
    return Error(fmt::format("TV did not confirm deletion of {}: {}", content_id, quoted_json(*answer)));
}

}  // namespace easelry::tv
