/*
 * Builds indented JSON text in out_. Each open object or array pushes a flag onto filled_ that
 * tells whether it has a value yet. place() writes the comma, newline and indentation before each
 * value, then any key left pending by key(). close() pops the level and puts the bracket on a line
 * of its own only when something was written inside, so an empty container comes out as "{}" or
 * "[]". tree() writes nlohmann trees through the same calls.
 */
#include "data/json_writer.h"

#include <algorithm>

#include <fmt/format.h>

#include "common/utf8.h"

namespace easelry::data::json {

namespace {

constexpr auto kReplace = nlohmann::json::error_handler_t::replace;

}  // namespace

// At top level, with filled_ empty, nothing goes before the value. Two open levels indent by four
// spaces.
void Writer::place() {
    if (!filled_.empty()) {
        out_ += filled_.back() ? ",\n" : "\n";
        filled_.back() = true;
        out_.append(2 * filled_.size(), ' ');
    }
    if (has_key_) {
        quoted(key_);
        out_ += ": ";
        has_key_ = false;
    }
}

// Needs an open level. A key set but never followed by a value is dropped here.
void Writer::close(char bracket) {
    has_key_ = false;
    const bool filled = filled_.back();
    filled_.pop_back();
    if (filled) {
        out_ += '\n';
        out_.append(2 * filled_.size(), ' ');
    }
    out_ += bracket;
}

void Writer::begin_object() {
    place();
    out_ += '{';
    filled_.push_back(false);
}

void Writer::end_object() { close('}'); }

void Writer::begin_array() {
    place();
    out_ += '[';
    filled_.push_back(false);
}

void Writer::end_array() { close(']'); }

void Writer::key(std::string_view key) {
    key_.assign(key);
    has_key_ = true;
}

void Writer::null() {
    place();
    out_ += "null";
}

void Writer::boolean(bool value) {
    place();
    out_ += value ? "true" : "false";
}

void Writer::number(std::uint64_t value) {
    place();
    out_ += fmt::format_int(value).str();
}

void Writer::number(std::int64_t value) {
    place();
    out_ += fmt::format_int(value).str();
}

void Writer::string(std::string_view value) {
    place();
    quoted(value);
}

// Most texts need no escape and are valid UTF-8: they go as they are. Any other is
// escaped by the library, as every earlier record was.
void Writer::quoted(std::string_view text) {
    // Quotes, backslashes and control bytes need escapes.
    const bool plain = std::none_of(text.begin(), text.end(), [](char c) {
        return c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20;
    });
    if (plain && is_valid_utf8(text)) {
        out_ += '"';
        out_ += text;
        out_ += '"';
        return;
    }
    // ensure_ascii is off, so other UTF-8 stays as it is, while invalid bytes are replaced instead
    // of throwing.
    out_ += nlohmann::json(std::string(text)).dump(-1, ' ', false, kReplace);
}

template <class J>
void Writer::tree(const J& value) {
    if (value.is_object()) {
        begin_object();
        for (auto it = value.begin(); it != value.end(); ++it) {
            key(it.key());
            tree(it.value());
        }
        end_object();
    } else if (value.is_array()) {
        begin_array();
        for (const auto& element : value) tree(element);
        end_array();
    } else if (value.is_string()) {
        string(value.template get_ref<const typename J::string_t&>());
    } else {
        // Numbers, booleans and null are dumped by the library. Object keys come in the tree's own
        // order: sorted for json, insertion order for ordered_json.
        place();
        out_ += value.dump(-1, ' ', false, kReplace);
    }
}

void Writer::value(const nlohmann::json& value) { tree(value); }
void Writer::value(const nlohmann::ordered_json& value) { tree(value); }

}  // namespace easelry::data::json
