// Art channel messages as a television sends them: text frames, binary frames with
// JSON inside, JSON text inside their data, content lists and upload targets. Every
// error text built from them stays short.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "tv/art/art_artwork_requests.h"
#include "tv/art/art_json.h"
#include "tv/art/art_messages.h"
#include "tv/art/d2d_conn_info.h"

using namespace easelry::tv;
using nlohmann::json;

namespace {

void check_quoted(const std::string& text) {
    if (text.size() > kMaxQuotedBytes + 3) std::abort();
}

// What the Art layer does with a parsed message: the inner message, a content list
// carried as text, its entries, and an upload's connection info.
void walk(json& message, int rounds) {
    check_quoted(quoted_json(message));
    if (!message.is_object() || rounds == 0) return;
    for (const char* key : {"data", "content_list", "conn_info", "request_data"}) {
        auto it = message.find(key);
        if (it == message.end()) continue;
        if (it->is_string()) {
            if (auto inner = parse_tv_json(it->get_ref<const std::string&>())) walk(*inner, rounds - 1);
        } else {
            walk(*it, rounds - 1);
        }
        if (it->is_array()) {
            for (const json& entry : *it) tv_artwork_from(entry);
        }
    }
    if (auto info = parse_conn_info(message)) read_d2d_target(*info, "D2D", true);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    check_quoted(quoted_text(bytes));
    hide_tokens(bytes);
    if (auto text = parse_tv_json(bytes)) walk(*text, 3);
    else check_quoted(text.error().text);
    if (auto binary = json_from_binary(bytes)) walk(*binary, 3);
    return 0;
}
