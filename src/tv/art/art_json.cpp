#include "tv/art/art_json.h"

#include <vector>

#include "common/ascii.h"
#include "common/utf8.h"
#include "data/json_reader.h"

namespace easelry::tv {

using nlohmann::json;

namespace {

// Builds the value as nlohmann's own parser does, but stops at the nesting limit, so
// no value ever holds more levels than a recursive copy, dump or comparison can take.
class BoundedBuilder final : public nlohmann::json_sax<json> {
public:
    json root;
    std::string error;

    bool null() override { return place(json(nullptr)); }
    bool boolean(bool value) override { return place(json(value)); }
    bool number_integer(number_integer_t value) override { return place(json(value)); }
    bool number_unsigned(number_unsigned_t value) override { return place(json(value)); }
    bool number_float(number_float_t value, const string_t&) override { return place(json(value)); }
    bool string(string_t& value) override { return place(json(std::move(value))); }
    bool binary(binary_t& value) override { return place(json::binary(std::move(value))); }
    bool start_object(std::size_t) override { return open(json::object()); }
    bool key(string_t& key) override {
        key_ = std::move(key);
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(json::array()); }
    bool end_array() override { return close(); }

    bool parse_error(std::size_t, const std::string&, const json::exception& e) override {
        // The text last read may be a token or megabytes of a broken frame: never quoted.
        std::string_view text = e.what();
        if (auto at = text.find("; last read:"); at != std::string_view::npos) text = text.substr(0, at);
        error = quoted_text(text);  // a number's text can be long too
        return false;
    }

private:
    json* insert(json&& value) {
        if (open_.empty()) {
            root = std::move(value);
            return &root;
        }
        json& parent = *open_.back();
        if (parent.is_array()) {
            auto& elements = parent.get_ref<json::array_t&>();
            elements.push_back(std::move(value));
            return &elements.back();
        }
        json& slot = parent[key_];  // a repeated key keeps the later value, as json::parse does
        slot = std::move(value);
        return &slot;
    }
    bool place(json&& value) {
        insert(std::move(value));
        return true;
    }
    bool open(json&& container) {
        // As the record files' reader counts: the 128th level fails.
        if (open_.size() + 1 >= static_cast<std::size_t>(data::json::kMaxNesting)) {
            error = "recursion limit exceeded";
            return false;
        }
        open_.push_back(insert(std::move(container)));
        return true;
    }
    bool close() {
        open_.pop_back();
        return true;
    }

    // The containers being filled, outermost first. An element's address stays valid
    // while it is open: its parent grows only after it is closed.
    std::vector<json*> open_;
    std::string key_;
};

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Where "token" starts at or after `from`, in any ASCII case.
std::size_t find_token_word(std::string_view text, std::size_t from) {
    constexpr std::string_view kWord = "token";
    for (std::size_t i = from; i + kWord.size() <= text.size(); ++i) {
        if (ascii_iequals(text.substr(i, kWord.size()), kWord)) return i;
    }
    return std::string_view::npos;
}

}  // namespace

Result<json> parse_tv_json(std::string_view text) {
    BoundedBuilder builder;
    if (!json::sax_parse(text.begin(), text.end(), &builder)) {
        return Error(builder.error.empty() ? std::string("invalid JSON") : builder.error, ErrorKind::InvalidData);
    }
    return std::move(builder.root);
}

std::string compact_json(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

std::string hide_tokens(std::string_view text) {
    constexpr std::string_view kHidden = "(hidden)";
    std::string out;
    out.reserve(text.size());
    std::size_t copied = 0;  // text before this is in `out`
    std::size_t at = 0;
    while ((at = find_token_word(text, at)) != std::string_view::npos) {
        std::size_t i = at + 5;
        // The key's closing quote, at whatever level of escaping the text carries it.
        std::size_t q = i;
        while (q < text.size() && text[q] == '\\') ++q;
        const bool json_key = q < text.size() && text[q] == '"';
        if (json_key) i = q + 1;
        bool separated = false;
        while (i < text.size() && (is_space(text[i]) || text[i] == ':' || text[i] == '=')) {
            separated = separated || text[i] == ':' || text[i] == '=';
            ++i;
        }
        if (!separated) {
            at += 5;
            continue;
        }
        std::size_t v = i;
        while (v < text.size() && text[v] == '\\') ++v;
        std::size_t end;
        if (v < text.size() && text[v] == '"') {
            // A string: hidden up to the next quote or escape, whatever its level.
            out.append(text.substr(copied, v + 1 - copied));
            out.append(kHidden);
            end = text.find_first_of("\"\\", v + 1);
        } else {
            out.append(text.substr(copied, i - copied));
            end = text.find_first_of(",}] \t\r\n&\"\\#;", i);
            if (json_key) {
                out += '"';
                out.append(kHidden);
                out += '"';
            } else {
                out.append(kHidden);
            }
        }
        if (end == std::string_view::npos) return out;  // cut off: hidden to the end
        copied = at = end;
    }
    out.append(text.substr(copied));
    return out;
}

std::string quoted_text(std::string_view text) {
    // Tokens are looked for a little past the cut, so one that straddles it stays hidden.
    constexpr std::size_t kScanned = 4 * kMaxQuotedBytes;
    const bool cut = text.size() > kScanned;
    std::string masked = utf8_lossy(hide_tokens(text.substr(0, kScanned)));
    if (masked.size() > kMaxQuotedBytes) return short_prefix(masked, kMaxQuotedBytes);
    return cut ? masked + "..." : masked;
}

std::string quoted_json(const json& value) { return quoted_text(compact_json(value)); }

}  // namespace easelry::tv
