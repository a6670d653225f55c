/*
 * Builds Art requests, sends them on an ArtSession's connection, and reads the television's
 * answers under deadlines. Every wait reads whole messages through read_art_message, which turns
 * text or binary frames into JSON; read_inner then ends on channel error events, unwraps
 * d2d_service_message payloads and matches request ids with same_request_id. A time-out in any of
 * the three session waits is stored in session.broken, and from then on every send and wait on
 * that session returns that stored error at once. Ids of requests sent without a wait of their own
 * sit in session.unawaited_requests; the first inner message carrying one removes it and lets its
 * refusal end the running wait.
 */
#include "tv/art/art_messages.h"

#include <algorithm>
#include <cstdlib>

#include <fmt/format.h>
#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid.hpp>
#include <boost/uuid/uuid_io.hpp>

#include "data/log.h"
#include "tv/device/json_coerce.h"

namespace easelry::tv {

using Clock = std::chrono::steady_clock;
using nlohmann::json;

namespace {

// Caps how many event names a wait lists in its failure text, so a chatty set cannot grow the
// error without bound; later events are still handled, just not listed.
constexpr std::size_t kMaxObservedEvents = 12;
// Sets that want a token on the Art channel send this within a second, then nothing.
constexpr std::string_view kChannelTimeOutText = "the TV sent ms.channel.timeOut: authorization timed out on the TV";

// Optional-returning wrapper for callers that only skip bad text; when `error` is given it
// receives parse_tv_json's message, which already leaves out the last text read.
std::optional<json> parse_json(std::string_view text, std::string* error = nullptr) {
    auto parsed = parse_tv_json(text);
    if (parsed) return std::move(*parsed);
    if (error) *error = parsed.error().text;
    return std::nullopt;
}

// True only for an object whose "event" member is a string; callers read that member with
// get<std::string>() right after, which would throw for any other type.
bool is_text_event(const json& value) {
    return value.is_object() && value.contains("event") && value["event"].is_string();
}

// Null for a non-object or a missing key, so callers can chain lookups without checking types
// first.
const json* member(const json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// Names the refused request from the echoed "request_data" JSON text; the name goes through
// quoted_text, so a long or token-bearing value is cut and hidden. Any other shape gives "unknown
// request".
std::string rejected_request_name(const json& inner) {
    const json* data = member(inner, "request_data");
    if (data && data->is_string()) {
        if (auto parsed = parse_json(data->get<std::string>())) {
            if (const json* request = member(*parsed, "request"); request && request->is_string())
                return quoted_text(request->get<std::string>());
        }
    }
    return "unknown request";
}

// Joins with ", "; an empty list gives an empty string.
std::string joined(const std::vector<std::string>& entries) {
    std::string out;
    for (const auto& entry : entries) {
        if (!out.empty()) out += ", ";
        out += entry;
    }
    return out;
}

}  // namespace

// Arguments that are not an object become an empty object. The three keys are written after the
// copy, so arguments with those names are overwritten; "id" and "request_id" carry the same id,
// and carried_request_id accepts either when matching the answer.
json build_request_object(std::string_view request, const json& arguments, std::string_view request_id) {
    json object = arguments.is_object() ? arguments : json::object();
    object["request"] = std::string(request);
    object["id"] = std::string(request_id);
    object["request_id"] = std::string(request_id);
    return object;
}

// The request travels as compact JSON text inside "data", not as a nested object, so it is
// serialized once here and again when the envelope is sent.
json build_request_envelope(const json& request) {
    return json{{"method", "ms.channel.emit"},
                {"params", json{{"data", compact_json(request)}, {"event", "art_app_request"}, {"to", "host"}}}};
}

// Each thread has its own generator, so no generator state is shared between threads. If the
// random source throws, the process logs a panic and aborts, so this never returns without an id.
std::string new_request_id() {
    try {
        thread_local boost::uuids::random_generator generator;
        return boost::uuids::to_string(generator());
    } catch (const std::exception& e) {
        log::report_panic(fmt::format("could not retrieve random bytes for uuid: {}", e.what()));
        std::abort();
    }
}

// Splits each id at '-' and strips leading zeros from every group; an all-zero group becomes
// empty. Example: "00ab-0-01" and "ab--1" both give ["ab", "", "1"] and match. Group counts must
// agree too, so "ab-1" and "ab-1-0" differ, and the comparison is case-sensitive.
bool same_request_id(std::string_view a, std::string_view b) {
    auto groups = [](std::string_view id) {
        std::vector<std::string_view> out;
        while (true) {
            const auto dash = id.find('-');
            std::string_view group = id.substr(0, dash);
            const auto first = group.find_first_not_of('0');
            out.push_back(first == std::string_view::npos ? std::string_view() : group.substr(first));
            if (dash == std::string_view::npos) break;
            id.remove_prefix(dash + 1);
        }
        return out;
    };
    return groups(a) == groups(b);
}

// Top-level "request_id" wins over "id", and both over the echoed "request_data" text. A present
// member is returned through json_text even when that yields nothing; the next key is not tried.
std::optional<std::string> carried_request_id(const json& inner) {
    if (const json* v = member(inner, "request_id")) return json_text(v);
    if (const json* v = member(inner, "id")) return json_text(v);
    if (const json* data = member(inner, "request_data"); data && data->is_string()) {
        if (auto parsed = parse_json(data->get<std::string>()); parsed && parsed->is_object()) {
            if (const json* v = member(*parsed, "request_id")) return json_text(v);
            if (const json* v = member(*parsed, "id")) return json_text(v);
        }
    }
    return std::nullopt;
}

// The broken check comes first, so a session whose wait timed out keeps failing with that first
// error even while a connection is still attached.
Status send_art_message(ArtSession& session, std::string_view request, const json& arguments,
                        std::string_view request_id) {
    if (session.broken) return *session.broken;
    if (!session.connection) return Error(fmt::format("sending {}: not connected", request));
    const std::string text = compact_json(build_request_envelope(build_request_object(request, arguments, request_id)));
    auto written = session.connection->write_text(text);
    if (!written) return Error(fmt::format("sending {}: {}", request, written.error().text));
    return success();
}

// A payload that parses whole is used as it is. Otherwise the scan starts at the first '{' and
// counts braces outside string literals, honouring backslash escapes, so a brace inside a string
// does not count. Only the first balanced object is parsed; example: a few header bytes, then
// {"a":"}"}, then image bytes yield {"a":"}"}.
Result<json> json_from_binary(std::string_view payload) {
    if (auto whole = parse_json(payload)) return std::move(*whole);
    const auto open = payload.find('{');
    if (open == std::string_view::npos) return Error("binary response contained no JSON object");
    int depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (std::size_t i = open; i < payload.size(); ++i) {
        const char c = payload[i];
        if (in_string) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') in_string = false;
            continue;
        }
        // Only braces change the depth; the closing brace that brings it back to zero ends the
        // object.
        if (c == '"') in_string = true;
        else if (c == '{') ++depth;
        else if (c == '}' && --depth == 0) {
            // The parser's message is kept, but the payload itself is not quoted here.
            std::string error;
            if (auto part = parse_json(payload.substr(open, i - open + 1), &error)) return std::move(*part);
            return Error(fmt::format("invalid JSON in binary response: {}", error));
        }
    }
    // Reached when the payload ends inside a string or before the outermost brace closes.
    return Error("binary response contained incomplete JSON");
}

// Each read is bounded by the caller's deadline or the connection's receive timeout, whichever is
// nearer. A text frame must parse whole, a binary frame goes through json_from_binary, and a close
// frame ends the read with its description quoted.
Result<json> read_art_message(ArtConnection& connection, Clock::time_point deadline) {
    while (true) {
        const auto now = Clock::now();
        // Checked before each read, so an already-passed deadline fails without reading anything.
        if (now >= deadline) return Error(std::string(kTimedOutText), ErrorKind::TimedOut);
        // Rounding up turns a remaining 0.4 ms into 1 ms, so the last read is not given a zero
        // limit.
        auto remaining = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
        const auto limit = std::min(remaining, connection.timeouts().receive);
        auto frame = connection.read(limit);
        if (!frame) return frame.error();
        switch (frame->kind) {
            case ArtFrame::Kind::Text: {
                std::string error;
                if (auto value = parse_json(frame->payload, &error)) return std::move(*value);
                return Error(
                    fmt::format("TV returned invalid JSON: {}; payload: {}", error, quoted_text(frame->payload)));
            }
            case ArtFrame::Kind::Binary: return json_from_binary(frame->payload);
            case ArtFrame::Kind::Close:
                return Error(fmt::format("TV closed the Art connection: {}", quoted_text(frame->close_description)));
        }
    }
}

// The connect_overall limit is fixed on entry, while each message gets up to event_wait from when
// its read starts, clipped to that limit; a set that keeps sending unrelated events still fails
// once connect_overall has passed. The three channel error events are checked before the awaited
// name, so awaiting one of them yields an error.
Result<json> await_art_event(ArtConnection& connection, std::string_view event) {
    const auto& timeouts = connection.timeouts();
    const auto overall = Clock::now() + timeouts.connect_overall;
    while (true) {
        const auto deadline = std::min(Clock::now() + timeouts.event_wait, overall);
        auto message = read_art_message(connection, deadline);
        if (!message) return message.error();
        if (!is_text_event(*message)) continue;
        const std::string name = (*message)["event"].get<std::string>();
        if (name == "ms.error") return Error(fmt::format("TV WebSocket error: {}", quoted_json(*message)));
        if (name == "ms.channel.unauthorized") return Error("permission was denied on the TV", ErrorKind::Refused);
        if (name == "ms.channel.timeOut") return Error(std::string(kChannelTimeOutText), ErrorKind::Refused);
        if (name == event) return std::move(*message);
    }
}

namespace {

// One inner Art message as a wait sees it.
struct Incoming {
    // The message unwrapped from "data", taken from an object or parsed from JSON text; it need
    // not be an object.
    json inner;
    std::string event;       // the inner "event"; empty when it has none
    bool unawaited = false;  // it carried the id of a request sent without a wait of its own
};

// The television's refusal that an error event carries.
Error refusal(const json& inner) {
    // A missing or non-text error_code reads as "unknown". The kind is Refused, which
    // get_api_version takes as the cue to try its second request name.
    const std::string code = json_text(member(inner, "error_code")).value_or("unknown");
    return Error(fmt::format("TV rejected `{}` with error code {}. Response: {}", rejected_request_name(inner),
                             quoted_text(code), quoted_json(inner)),
                 ErrorKind::Refused);
}

// The next inner message before `deadline`. Channel events that end every wait are
// errors; a time-out marks the session broken. `seen` collects the inner events for
// the time-out's text.
Result<Incoming> read_inner(ArtSession& session, Clock::time_point deadline, std::vector<std::string>& seen) {
    while (true) {
        auto message = read_art_message(*session.connection, deadline);
        if (!message) {
            // Observed events are appended only when some were seen, and the original kind is
            // kept, so callers still see TimedOut.
            Error failed = seen.empty()
                               ? message.error()
                               : Error(fmt::format("{}. Observed Art events: {}", message.error().text, joined(seen)),
                                       message.error().kind);
            // Only time-outs are stored; other read failures and the channel events below leave
            // session.broken unset.
            if (failed.kind == ErrorKind::TimedOut) session.broken = failed;
            return failed;
        }
        if (!is_text_event(*message)) continue;
        const std::string top = (*message)["event"].get<std::string>();
        if (top == "ms.error") return Error(fmt::format("TV WebSocket error: {}", quoted_json(*message)));
        if (top == "ms.channel.unauthorized")
            return Error("authorization was rejected or revoked by the TV", ErrorKind::Refused);
        if (top == "ms.channel.timeOut") return Error(std::string(kChannelTimeOutText), ErrorKind::Refused);
        // Only d2d_service_message carries Art answers and events; every other top-level event is
        // skipped.
        if (top != "d2d_service_message") continue;

        Incoming in;
        // "data" may be an object or JSON text; text that fails to parse, and any other type, is
        // skipped without failing the wait. The object is moved out of the message, which is not
        // used again.
        json* data = message->contains("data") ? &(*message)["data"] : nullptr;
        if (data && data->is_object()) {
            in.inner = std::move(*data);
        } else if (data && data->is_string()) {
            auto parsed = parse_json(data->get<std::string>());
            if (!parsed) continue;
            in.inner = std::move(*parsed);
        } else {
            continue;
        }
        // A message without a text "event" is still returned, with an empty event, so waits can
        // match it by its request id.
        if (!is_text_event(in.inner)) return in;
        in.event = in.inner["event"].get<std::string>();
        if (seen.size() < kMaxObservedEvents) {
            // Entries read like "image_added content_id=X" when a text content_id is present, each
            // passed through quoted_text.
            const json* content_id = member(in.inner, "content_id");
            const std::string suffix = content_id && content_id->is_string()
                                           ? fmt::format(" content_id={}", content_id->get<std::string>())
                                           : std::string();
            seen.push_back(quoted_text(fmt::format("{}{}", in.event, suffix)));
        }
        // A request sent without a wait of its own ("select_image"): its refusal ends this wait.
        if (auto carried = carried_request_id(in.inner)) {
            // Erasing the id means only the first message carrying it is flagged unawaited; a
            // later message with the same id is not.
            auto& unawaited = session.unawaited_requests;
            auto it = std::find_if(unawaited.begin(), unawaited.end(),
                                   [&](const std::string& id) { return same_request_id(id, *carried); });
            if (it != unawaited.end()) {
                unawaited.erase(it);
                in.unawaited = true;
            }
        }
        return in;
    }
}

// Whether the message is one of the awaited events; some sets announce an upload as
// "send_image" with its content id instead of "image_added".
bool announces(const Incoming& in, const AwaitedEvents& awaited) {
    auto is_awaited = [&](std::string_view name) {
        return std::find(awaited.begin(), awaited.end(), name) != awaited.end();
    };
    if (in.event.empty()) return false;
    if (is_awaited(in.event)) return true;
    const json* content_id = member(in.inner, "content_id");
    return in.event == "send_image" && is_awaited("image_added") && content_id && content_id->is_string();
}

}  // namespace

// An error event ends the wait as a refusal unless it carries another id belonging to a request
// with its own wait; errors without an id end it too. An awaited event ends it unless it carries
// another request's id. Without a request id, an event-less wait returns the first inner message.
// With both an id and awaited events, the answer carrying the id does not end the wait; only the
// event does.
Result<json> await_art_response(ArtSession& session, const std::optional<std::string>& request_id,
                                const AwaitedEvents& awaited, std::chrono::milliseconds timeout) {
    if (session.broken) return *session.broken;
    if (!session.connection) return Error("reading Art WebSocket: not connected");
    const auto deadline = Clock::now() + timeout;
    std::vector<std::string> seen;
    // Foreign means carrying an id that differs; messages with no id, and every message when no id
    // is awaited, are never foreign.
    auto foreign = [&](const json& inner) {
        if (!request_id) return false;
        auto carried = carried_request_id(inner);
        return carried && !same_request_id(*carried, *request_id);
    };

    while (true) {
        auto in = read_inner(session, deadline, seen);
        if (!in) return in.error();
        json& inner = in->inner;
        if (!in->event.empty()) {
            const std::string& name = in->event;
            if (name == "error") {
                // An error of another request that had its own wait is not this one's failure.
                if (foreign(inner) && !in->unawaited) continue;
                return refusal(inner);
            }
            if (announces(*in, awaited) && !foreign(inner)) return std::move(inner);
        }

        if (!request_id) {
            if (awaited.empty()) return std::move(inner);
            continue;
        }
        if (!inner.is_object()) continue;
        // "request_id" is preferred when present, else "id"; unlike carried_request_id, the echoed
        // "request_data" is not consulted here.
        const json* id = inner.contains("request_id") ? member(inner, "request_id") : member(inner, "id");
        const auto text = json_text(id);
        if (text && same_request_id(*text, *request_id) && awaited.empty()) return std::move(inner);
    }
}

// A refusal of an unawaited request fails the whole wait. A refusal carrying a listed id succeeds
// as an ArtAnswer holding the error, so the caller knows which request failed. Messages with no id
// or an unlisted one are skipped, error events without an id included. Example: with ids ["aa-1",
// "bb-2"], an answer carrying "bb-02" gives index 1.
Result<ArtAnswer> await_any_answer(ArtSession& session, const std::vector<std::string>& request_ids,
                                   std::chrono::milliseconds timeout) {
    if (session.broken) return *session.broken;
    if (!session.connection) return Error("reading Art WebSocket: not connected");
    const auto deadline = Clock::now() + timeout;
    std::vector<std::string> seen;
    while (true) {
        auto in = read_inner(session, deadline, seen);
        if (!in) return in.error();
        const bool error = in->event == "error";
        if (error && in->unawaited) return refusal(in->inner);
        auto carried = carried_request_id(in->inner);
        if (!carried) continue;
        auto it = std::find_if(request_ids.begin(), request_ids.end(),
                               [&](const std::string& id) { return same_request_id(id, *carried); });
        if (it == request_ids.end()) continue;
        const auto index = static_cast<std::size_t>(it - request_ids.begin());
        if (error) return ArtAnswer{index, refusal(in->inner)};
        return ArtAnswer{index, std::move(in->inner)};
    }
}

Result<EventOrAnswer> await_event_or_answer(ArtSession& session, std::string_view request_id,
                                            const std::string& awaited_event, std::chrono::milliseconds timeout) {
    if (session.broken) return *session.broken;
    if (!session.connection) return Error("reading Art WebSocket: not connected");
    const auto deadline = Clock::now() + timeout;
    const AwaitedEvents awaited{awaited_event};
    std::vector<std::string> seen;
    while (true) {
        auto in = read_inner(session, deadline, seen);
        if (!in) return in.error();
        if (announces(*in, awaited)) return EventOrAnswer{std::move(in->inner), false};
        // Its refusal is an answer too: the set is still there.
        auto carried = carried_request_id(in->inner);
        if (carried && same_request_id(*carried, request_id)) return EventOrAnswer{std::move(in->inner), true};
        if (in->event == "error") return refusal(in->inner);
    }
}

Result<json> art_request(ArtSession& session, std::string_view request, const json& arguments,
                         const AwaitedEvents& awaited) {
    // The id is made before sending so the wait can match the answer to this request alone.
    const std::string id = new_request_id();
    auto sent = send_art_message(session, request, arguments, id);
    if (!sent) return sent.error();
    const auto timeout = session.connection ? session.connection->timeouts().request : std::chrono::milliseconds(0);
    return await_art_response(session, id, awaited, timeout);
}

}  // namespace easelry::tv
