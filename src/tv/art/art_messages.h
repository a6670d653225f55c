#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "tv/art/art_connection.h"
#include "tv/art/art_json.h"
#include "tv/art/art_session.h"

// The Art message exchange: request envelopes, request ids, reading one message
// with its deadline, and the two waits (a channel event; an answer or Art event).
namespace easelry::tv {

// Inner event names that end a wait; empty means the answer carrying the request id does.
using AwaitedEvents = std::vector<std::string>;

// {"method":"ms.channel.emit","params":{"data":"<request text>","event":"art_app_request","to":"host"}}
nlohmann::json build_request_envelope(const nlohmann::json& request);

// The request object: the arguments plus "id", "request" and "request_id".
nlohmann::json build_request_object(std::string_view request, const nlohmann::json& arguments,
                                    std::string_view request_id);

// A fresh version-4 UUID, lower case and hyphenated.
std::string new_request_id();

// Ids as the television echoes them: equal once leading zeros of every '-' group are dropped.
bool same_request_id(std::string_view a, std::string_view b);

// The request id an inner message carries ("request_id", "id", or those of the
// "request_data" it echoes); none when it carries none.
std::optional<std::string> carried_request_id(const nlohmann::json& inner);

// Sends one request as a text message; "sending {}: {}" on failure.
Status send_art_message(ArtSession& session, std::string_view request, const nlohmann::json& arguments,
                        std::string_view request_id);

// Sends a request with a fresh id and waits (session timeouts' `request`) for its answer
// or, when given, for one of the awaited inner events.
Result<nlohmann::json> art_request(ArtSession& session, std::string_view request,
                                   const nlohmann::json& arguments = nlohmann::json::object(),
                                   const AwaitedEvents& awaited = {});

// Waits up to `timeout` in all for the answer to `request_id` or an awaited inner event.
// A wait that times out marks the session broken; on a broken session this and the
// sends above fail at once with that first error.
Result<nlohmann::json> await_art_response(ArtSession& session, const std::optional<std::string>& request_id,
                                          const AwaitedEvents& awaited, std::chrono::milliseconds timeout);

// What came first of an awaited event and the answer to a request.
struct EventOrAnswer {
    nlohmann::json inner;
    bool answered = false;  // the request's answer (or its refusal), not the event
};

// Waits up to `timeout` for `awaited_event` or the answer to `request_id`, whichever
// comes first. Another request's refusal ends the wait as await_art_response's does.
Result<EventOrAnswer> await_event_or_answer(ArtSession& session, std::string_view request_id,
                                            const std::string& awaited_event, std::chrono::milliseconds timeout);

// The answer to one of several requests waiting at once, or that request's refusal.
struct ArtAnswer {
    std::size_t index = 0;  // of the request id it carried, in the list given
    Result<nlohmann::json> answer;
};

// Waits up to `timeout` for the answer to any of `request_ids`. A time-out or a failed
// channel fails the whole wait (and a time-out marks the session broken).
Result<ArtAnswer> await_any_answer(ArtSession& session, const std::vector<std::string>& request_ids,
                                   std::chrono::milliseconds timeout);

// Waits for a top-level channel event ("ms.channel.connect", "ms.channel.ready").
Result<nlohmann::json> await_art_event(ArtConnection& connection, std::string_view event);

// One incoming message as JSON (text, or the JSON inside a binary frame).
Result<nlohmann::json> read_art_message(ArtConnection& connection, std::chrono::steady_clock::time_point deadline);

// The JSON object inside a binary payload: the whole payload, else the first balanced {...}.
Result<nlohmann::json> json_from_binary(std::string_view payload);

}  // namespace easelry::tv
