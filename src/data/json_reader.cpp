/*
 * Implements a JSON reader over one text buffer that callers drive value by value. Scalars are
 * read by type, objects and arrays go through callback loops, and read_any builds an
 * nlohmann::json tree. Every fault throws ReadError with the line and column of the byte at fault.
 * A nesting budget, a count of values held and a separate budget for unknown members that
 * read_kept keeps bound what one file can make the reader hold. Skipping runs through the same
 * loops with skipping_ raised, so skipped values are counted apart from held ones.
 */
#include "data/json_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include <fmt/format.h>

#include "common/utf8.h"

namespace easelry::data::json {

namespace {

// Error texts quote at most this much of a value read from a file or a peer.
constexpr std::size_t kMaxQuotedBytes = 200;

std::string debug_string(std::string_view whole) {
    const std::string s = short_prefix(whole, kMaxQuotedBytes);
    std::string out = "\"";
    for (unsigned char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20 || c == 0x7f) out += fmt::format("\\u{{{:x}}}", c);
                else out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// Makes a double read as one: "3" becomes "3.0", while texts with a point, an exponent or an n
// (inf, nan) are kept as they are.
std::string float_text(double f) {
    std::string s = fmt::format("{}", f);
    if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
    return s;
}

}  // namespace

ReadError::ReadError(std::string message, std::size_t l, std::size_t c)
    : std::runtime_error(fmt::format("{} at line {} column {}", message, l, c)), line(l), column(c) {}

Reader::Reader(std::string_view text, Limits limits) : text_(text), limits_(limits) {}

std::optional<unsigned char> Reader::peek() const {
    if (pos_ >= text_.size()) return std::nullopt;
    return static_cast<unsigned char>(text_[pos_]);
}

std::optional<unsigned char> Reader::next() {
    auto c = peek();
    if (c) ++pos_;
    return c;
}

// Skips only the four JSON whitespace bytes and leaves pos_ on the next byte.
std::optional<unsigned char> Reader::peek_ws() {
    while (pos_ < text_.size()) {
        char c = text_[pos_];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') ++pos_;
        else return static_cast<unsigned char>(c);
    }
    return std::nullopt;
}

std::pair<std::size_t, std::size_t> Reader::line_column(std::size_t index) const {
    std::size_t line = 1, column = 0;
    for (std::size_t i = 0; i < index && i < text_.size(); ++i) {
        if (text_[i] == '\n') {
            ++line;
            column = 0;
        } else {
            ++column;
        }
    }
    return {line, column};
}

void Reader::fail_at(std::size_t index, const std::string& message) const {
    auto [line, column] = line_column(index);
    throw ReadError(message, line, column);
}

void Reader::fail_here(const std::string& message) const { fail_at(pos_, message); }

// Points one past pos_, so the column is the 1-based column of the byte just peeked; fail_here
// names the last byte consumed instead.
void Reader::fail_peek(const std::string& message) const { fail_at(std::min(text_.size(), pos_ + 1), message); }

// depth_left_ falls by one for each opened object or array, and reaching zero ends the read, so
// nesting stays bounded whatever the text holds.
void Reader::enter() {
    if (--depth_left_ == 0) fail_peek("recursion limit exceeded");
}

void Reader::parse_ident(std::string_view rest) {
    for (char expected : rest) {
        auto c = next();
        if (!c) fail_here("EOF while parsing a value");
        if (*c != static_cast<unsigned char>(expected)) fail_here("expected ident");
    }
}

// Reads exactly four hex digits of either case, most significant first: "00e9" gives 0xE9.
unsigned Reader::decode_hex4() {
    unsigned value = 0;
    for (int i = 0; i < 4; ++i) {
        auto c = next();
        if (!c) fail_here("EOF while parsing a string");
        unsigned d;
        if (*c >= '0' && *c <= '9') d = *c - '0';
        else if (*c >= 'a' && *c <= 'f') d = *c - 'a' + 10;
        else if (*c >= 'A' && *c <= 'F') d = *c - 'A' + 10;
        else fail_here("invalid escape");
        value = value * 16 + d;
    }
    return value;
}

// Scans to the closing quote, stepping two bytes over each backslash so that an escaped quote is
// not taken as the end. A trailing backslash can step past the end, hence the min. The extent is
// only a size hint, not a check.
std::size_t Reader::string_extent() const {
    std::size_t i = pos_;
    while (i < text_.size() && text_[i] != '"') i += text_[i] == '\\' ? 2 : 1;
    return std::min(i, text_.size()) - pos_;
}

// After the opening quote; consumes the closing one. The string is given its room at
// once: growing it step by step would hold up to three times its length for a moment.
std::string Reader::parse_string_body() {
    const std::size_t extent = string_extent();
    const std::string_view plain = text_.substr(pos_, extent);
    // Most strings are plain: taken whole, they hold no more than their length.
    if (pos_ + extent < text_.size() && plain.find('\\') == std::string_view::npos &&
        std::none_of(plain.begin(), plain.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; })) {
        // Taken only when a closing quote ends the extent and nothing needs decoding; the plus one
        // consumes that quote.
        pos_ += extent + 1;
        return std::string(plain);
    }
    std::string out;
    out.reserve(extent);
    string_body(&out);
    return out;
}

// Decodes into out, or only checks the string when out is null. Bytes other than escapes are taken
// as they are, and a raw byte below 0x20 is refused.
void Reader::string_body(std::string* out) {
    for (;;) {
        auto c = next();
        if (!c) fail_here("EOF while parsing a string");
        if (*c == '"') return;
        if (*c < 0x20) fail_here("control character (\\u0000-\\u001F) found while parsing a string");
        if (*c != '\\') {
            if (out) *out += static_cast<char>(*c);
            continue;
        }
        auto e = next();
        if (!e) fail_here("EOF while parsing a string");
        char plain = 0;
        switch (*e) {
            case '"': plain = '"'; break;
            case '\\': plain = '\\'; break;
            case '/': plain = '/'; break;
            case 'b': plain = '\b'; break;
            case 'f': plain = '\f'; break;
            case 'n': plain = '\n'; break;
            case 'r': plain = '\r'; break;
            case 't': plain = '\t'; break;
            case 'u': {
                unsigned cp = decode_hex4();
                // A low surrogate may only follow a high one.
                if (cp >= 0xDC00 && cp <= 0xDFFF) fail_here("lone leading surrogate in hex escape");
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    if (!next() || text_[pos_ - 1] != '\\') fail_here("unexpected end of hex escape");
                    if (!next() || text_[pos_ - 1] != 'u') fail_here("unexpected end of hex escape");
                    unsigned low = decode_hex4();
                    if (low < 0xDC00 || low > 0xDFFF) fail_here("lone leading surrogate in hex escape");
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                }
                if (out) append_utf8(*out, cp);
                continue;
            }
            default: fail_here("invalid escape");
        }
        if (out) *out += plain;
    }
}

Reader::Number Reader::parse_signed_number() {
    // The sign is eaten here and applied to the value afterwards, so neither parse_number's digits
    // nor its strtod text include it.
    bool positive = peek() != '-';
    if (!positive) eat();
    return parse_number(positive);
}

Reader::Number Reader::parse_number(bool positive) {
    std::size_t start = pos_;
    auto c = next();
    if (!c) fail_here("EOF while parsing a value");
    Number n{};
    bool overflow = false;
    std::uint64_t significand = 0;
    // A leading zero may be followed by a fraction or an exponent but not by another digit, so
    // "01" fails.
    if (*c == '0') {
        if (auto p = peek(); p && *p >= '0' && *p <= '9') fail_peek("invalid number");
    } else if (*c >= '1' && *c <= '9') {
        significand = *c - '0';
        while (auto p = peek()) {
            if (*p < '0' || *p > '9') break;
            unsigned d = *p - '0';
            // Tests whether significand * 10 + d would exceed UINT64_MAX without overflowing. Once
            // it would, digits are still consumed, but the number becomes a double parsed from its
            // text, as 18446744073709551616 does.
            if (significand > (std::numeric_limits<std::uint64_t>::max() - d) / 10) overflow = true;
            else significand = significand * 10 + d;
            eat();
        }
    } else {
        fail_here("invalid number");
    }
    bool is_float = overflow;
    if (auto p = peek(); p && *p == '.') {
        is_float = true;
        eat();
        bool digit = false;
        while (auto q = peek()) {
            if (*q < '0' || *q > '9') break;
            digit = true;
            eat();
        }
        // A point must have a digit after it: "1." fails as an invalid number, or as EOF when the
        // text ends there.
        if (!digit) {
            if (peek()) fail_peek("invalid number");
            fail_peek("EOF while parsing a value");
        }
    }
    if (auto p = peek(); p && (*p == 'e' || *p == 'E')) {
        is_float = true;
        eat();
        if (auto s = peek(); s && (*s == '+' || *s == '-')) eat();
        auto d = next();
        if (!d) fail_here("EOF while parsing a value");
        if (*d < '0' || *d > '9') fail_here("invalid number");
        while (auto q = peek()) {
            if (*q < '0' || *q > '9') break;
            eat();
        }
    }
    if (is_float) {
        std::string digits(text_.substr(start, pos_ - start));
        double f = std::strtod(digits.c_str(), nullptr);
        // The double must be finite: "1e400" reads as infinity and fails.
        if (std::isinf(f)) fail_here("number out of range");
        n.kind = Number::F64;
        n.f = positive ? f : -f;
        return n;
    }
    if (positive) {
        n.kind = Number::U64;
        n.u = significand;
    } else if (significand == 0) {
        n.kind = Number::F64;
        n.f = -0.0;
    } else if (significand > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1) {
        n.kind = Number::F64;
        n.f = -static_cast<double>(significand);
    } else {
        n.kind = Number::I64;
        // Unsigned negation wraps to the two's-complement pattern, so 9223372036854775808 gives
        // INT64_MIN without signed overflow.
        n.i = static_cast<std::int64_t>(0 - significand);
    }
    return n;
}

// Reads the unexpected scalar to name it in the message, so the error points just past it. An
// array or object is named at its opening bracket without being read. Every path throws.
void Reader::fail_invalid_type(const std::string& expected) {
    auto c = peek();
    std::string unexpected;
    if (c && starts_number(*c)) {
        Number n = parse_signed_number();
        if (n.kind == Number::U64) unexpected = fmt::format("integer `{}`", n.u);
        else if (n.kind == Number::I64) unexpected = fmt::format("integer `{}`", n.i);
        else unexpected = fmt::format("floating point `{}`", float_text(n.f));
        fail_here(fmt::format("invalid type: {}, expected {}", unexpected, expected));
    }
    switch (c.value_or(0)) {
        case 'n':
            eat();
            parse_ident("ull");
            unexpected = "null";
            break;
        case 't':
            eat();
            parse_ident("rue");
            unexpected = "boolean `true`";
            break;
        case 'f':
            eat();
            parse_ident("alse");
            unexpected = "boolean `false`";
            break;
        case '"':
            eat();
            unexpected = "string " + debug_string(parse_string_body());
            break;
        case '[': fail_here("invalid type: sequence, expected " + expected);
        case '{': fail_here("invalid type: map, expected " + expected);
        default: fail_peek("expected value");
    }
    fail_here(fmt::format("invalid type: {}, expected {}", unexpected, expected));
}

bool Reader::read_bool() {
    auto c = peek_ws();
    if (!c) fail_peek("EOF while parsing a value");
    if (*c == 't') {
        eat();
        parse_ident("rue");
        return true;
    }
    if (*c == 'f') {
        eat();
        parse_ident("alse");
        return false;
    }
    fail_invalid_type("a boolean");
}

std::string Reader::read_string() {
    auto c = peek_ws();
    if (!c) fail_peek("EOF while parsing a value");
    if (*c != '"') fail_invalid_type("a string");
    eat();
    return parse_string_body();
}

Reader::Number Reader::read_number_value(const std::string& expected) {
    auto c = peek_ws();
    if (!c) fail_peek("EOF while parsing a value");
    if (starts_number(*c)) return parse_signed_number();
    fail_invalid_type(expected);
}

template <class T>
T Reader::read_integer(const char* name) {
    Number n = read_number_value(name);
    if (n.kind == Number::F64)
        fail_here(fmt::format("invalid type: floating point `{}`, expected {}", float_text(n.f), name));
    // For an unsigned T the minimum is zero, so every negative integer fails. A U64 above T's
    // maximum fails too, such as 4294967296 for u32. I64 values are always negative here, so only
    // the minimum is compared.
    if (n.kind == Number::I64) {
        if (n.i < static_cast<std::int64_t>(std::numeric_limits<T>::min()))
            fail_here(fmt::format("invalid value: integer `{}`, expected {}", n.i, name));
        return static_cast<T>(n.i);
    }
    if (n.u > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
        fail_here(fmt::format("invalid value: integer `{}`, expected {}", n.u, name));
    return static_cast<T>(n.u);
}

std::uint32_t Reader::read_u32() { return read_integer<std::uint32_t>("u32"); }
std::uint64_t Reader::read_u64() { return read_integer<std::uint64_t>("u64"); }
std::int32_t Reader::read_i32() { return read_integer<std::int32_t>("i32"); }
std::int64_t Reader::read_i64() { return read_integer<std::int64_t>("i64"); }

// Leaves a non-null value unread, with only whitespace consumed, so the optional readers fall
// through to the typed read.
bool Reader::read_null() {
    auto c = peek_ws();
    if (!c || *c != 'n') return false;
    eat();
    parse_ident("ull");
    return true;
}

std::optional<std::int32_t> Reader::read_optional_i32() {
    if (read_null()) return std::nullopt;
    return read_i32();
}

std::optional<std::string> Reader::read_optional_string() {
    if (read_null()) return std::nullopt;
    return read_string();
}

// Returns false at the closing bracket without consuming it, which is left to end_of. The first
// call takes no comma and later ones require one; a comma right before the close is a trailing
// comma.
bool Reader::next_value(Loop& loop, const std::function<bool(const std::string&)>& held) {
    const char close = loop.object ? '}' : ']';
    auto c = peek_ws();
    if (!c) fail_peek(loop.object ? "EOF while parsing an object" : "EOF while parsing a list");
    if (*c == close) return false;
    if (*c == ',' && !loop.first) {
        eat();
        c = peek_ws();
        if (c && *c == close) fail_peek("trailing comma");
    } else if (loop.first) {
        loop.first = false;
    } else {
        fail_peek(loop.object ? "expected `,` or `}`" : "expected `,` or `]`");
    }
    if (!c) fail_peek("EOF while parsing a value");
    if (loop.object) {
        if (*c != '"') fail_peek("key must be a string");
        eat();
        loop.key = parse_string_body();
        // Kept so that a duplicate field can be reported just after its key.
        loop.key_end = pos_;
        c = peek_ws();
        if (!c) fail_peek("EOF while parsing an object");
        if (*c != ':') fail_peek("expected `:`");
        eat();
    }
    // Values inside a skip, and members that held refuses, are only counted as skipped; every
    // other value counts toward max_values before it is read.
    if (skipping_ > 0 || (held && !held(loop.key))) {
        ++skipped_values_;
        return true;
    }
    if (++values_ > limits_.max_values) value_bound_passed();
    return true;
}

void Reader::value_bound_passed() const {
    auto [line, column] = line_column(pos_);
    throw LimitExceeded(fmt::format("more than {} values, more than such a file holds", limits_.max_values), line,
                        column);
}

// Meets something other than the close only when a caller stopped early, as read_struct does with
// a long array: "[1,2,3]" read for two fields fails as trailing characters at the 3.
void Reader::end_of(const Loop& loop) {
    leave();
    const char close = loop.object ? '}' : ']';
    auto c = peek_ws();
    if (!c) fail_peek(loop.object ? "EOF while parsing an object" : "EOF while parsing a list");
    if (*c == close) {
        eat();
        return;
    }
    if (*c == ',') {
        if (loop.object) fail_peek("trailing comma");
        eat();
        if (auto d = peek_ws(); d && *d == close) fail_peek("trailing comma");
    }
    fail_peek("trailing characters");
}

// The caller has only peeked the opening bracket; it is consumed after the depth check.
Reader::Loop Reader::open(bool object) {
    enter();
    eat();
    Loop loop;
    loop.object = object;
    return loop;
}

void Reader::each_member(const std::function<void(const std::string&)>& on_member) {
    Loop loop = open(true);
    while (next_value(loop)) on_member(loop.key);
    end_of(loop);
}

void Reader::each_element(const std::function<void()>& on_element) {
    Loop loop = open(false);
    while (next_value(loop)) on_element();
    end_of(loop);
}

nlohmann::json Reader::read_any() {
    auto c = peek_ws();
    if (!c) fail_peek("EOF while parsing a value");
    if (starts_number(*c)) {
        Number n = parse_signed_number();
        if (n.kind == Number::U64) return n.u;
        if (n.kind == Number::I64) return n.i;
        return n.f;
    }
    switch (*c) {
        case 'n':
            eat();
            parse_ident("ull");
            return nullptr;
        case 't':
            eat();
            parse_ident("rue");
            return true;
        case 'f':
            eat();
            parse_ident("alse");
            return false;
        case '"': eat(); return parse_string_body();
        case '[': {
            nlohmann::json array = nlohmann::json::array();
            each_element([&] { array.push_back(read_any()); });
            return array;
        }
        case '{': {
            nlohmann::json object = nlohmann::json::object();
            // A repeated key overwrites the earlier value, so the last one wins.
            each_member([&](const std::string& key) { object[key] = read_any(); });
            return object;
        }
        default: fail_peek("expected value");
    }
}

// Done lowers skipping_ again even when skip_any throws, so a caught error cannot leave later
// values counted as skipped.
void Reader::skip_value() {
    ++skipping_;
    struct Done {
        int& skipping;
        ~Done() { --skipping; }
    } done{skipping_};
    skip_any();
}

void Reader::skip_any() {
    auto c = peek_ws();
    if (!c) fail_peek("EOF while parsing a value");
    if (starts_number(*c)) {
        (void)parse_signed_number();
        return;
    }
    switch (*c) {
        case 'n': eat(); return parse_ident("ull");
        case 't': eat(); return parse_ident("rue");
        case 'f': eat(); return parse_ident("alse");
        // Strings are checked but not stored.
        case '"': eat(); return string_body(nullptr);
        case '[': return each_element([&] { skip_any(); });
        case '{': return each_member([&](const std::string&) { skip_any(); });
        default: fail_peek("expected value");
    }
}

// The loop passed the member as skipped; only a value that is kept counts as held,
// the member here and what it holds in the loops that read it again.
std::optional<nlohmann::json> Reader::read_kept(const std::string& key) {
    const std::size_t start = pos_;
    const std::size_t skipped = skipped_values_;
    skip_value();
    // Counts the member itself plus every value nested in it, which the skip counted as skipped:
    // [1, 2] gives 3.
    const std::size_t count = skipped_values_ - skipped + 1;
    const std::size_t bytes = pos_ - start;
    // kept_values_ and kept_bytes_ grow only inside this test, so they stay within their maxima
    // and the subtractions do not wrap. A value that does not fit both budgets is dropped whole.
    if (count <= limits_.max_kept_values - kept_values_ && bytes <= limits_.max_kept_bytes - kept_bytes_) {
        kept_values_ += count;
        kept_bytes_ += bytes;
        // Goes back to the value's start and reads it again for real; this time its nested values
        // count toward max_values.
        pos_ = start;
        if (++values_ > limits_.max_values) value_bound_passed();
        return read_any();
    }
    // Up to five dropped keys are named for a message, while dropped_count_ counts every one of
    // them.
    constexpr std::size_t kNamed = 5;
    if (dropped_keys_.size() < kNamed) dropped_keys_.push_back(short_prefix(key, kMaxQuotedBytes));
    ++dropped_count_;
    return std::nullopt;
}

std::optional<std::string> Reader::read_or_pass_over(const std::function<void()>& read) {
    const std::size_t start = pos_;
    const int depth = depth_left_;
    const std::size_t values = values_;
    // A failed read is undone to where it began and its value is skipped, so one bad value costs
    // only itself. LimitExceeded is caught first and rethrown, so a bound is never passed over.
    try {
        read();
        return std::nullopt;
    } catch (const LimitExceeded&) { throw; } catch (const ReadError& e) {
        // What the failed read held is gone with it.
        pos_ = start;
        depth_left_ = depth;
        values_ = values;
        skip_value();
        return std::string(e.what());
    }
}

void Reader::read_struct(std::string_view expected, std::span<const std::string_view> fields,
                         const std::function<void(std::size_t)>& on_field,
                         const std::function<void(const std::string&)>& on_unknown, bool allow_array,
                         std::span<const bool> required) {
    auto c = peek_ws();
    if (!c) fail_peek("EOF while parsing a value");
    const std::string name(expected);
    // A field is required only when required has a true entry for it; a shorter or empty span
    // leaves the rest optional.
    auto is_required = [&](std::size_t i) { return i < required.size() && required[i]; };
    auto index_of = [&](const std::string& key) {
        return static_cast<std::size_t>(std::find(fields.begin(), fields.end(), key) - fields.begin());
    };
    if (*c == '{') {
        Loop loop = open(true);
        std::vector<bool> seen(fields.size(), false);
        // A key the record does not know is held only by what keeps it, if anything does (read_kept).
        const std::function<bool(const std::string&)> known = [&](const std::string& key) {
            return index_of(key) < fields.size();
        };
        // Unknown keys are not counted as held; on_unknown decides whether they are kept.
        while (next_value(loop, known)) {
            const std::size_t index = index_of(loop.key);
            if (index == fields.size()) {
                on_unknown(loop.key);
                continue;
            }
            // The error points just past the repeated key.
            if (seen[index]) fail_at(loop.key_end, fmt::format("duplicate field `{}`", loop.key));
            seen[index] = true;
            on_field(index);
        }
        for (std::size_t i = 0; i < fields.size(); ++i) {
            // Named at the closing brace itself, as every other fault names the byte it read.
            if (!seen[i] && is_required(i)) fail_peek(fmt::format("missing field `{}`", fields[i]));
        }
        end_of(loop);
        return;
    }
    // In array form, fields are taken by position, and once the array ends each remaining field
    // must be optional. Three fields with the third required fail on "[1,2]" with invalid length
    // 2.
    if (*c == '[' && allow_array) {
        Loop loop = open(false);
        bool ended = false;
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (!ended && next_value(loop)) {
                on_field(i);
            } else {
                ended = true;
                if (is_required(i))
                    fail_here(fmt::format("invalid length {}, expected {} with {} elements", i, name, fields.size()));
            }
        }
        end_of(loop);
        return;
    }
    fail_invalid_type(name);
}

// Keys are not checked for repeats here; on_entry sees each one in order.
void Reader::read_map(const std::function<void(const std::string&)>& on_entry) {
    auto c = peek_ws();
    if (!c) fail_peek("EOF while parsing a value");
    if (*c != '{') fail_invalid_type("a map");
    each_member(on_entry);
}

void Reader::read_seq(const std::function<void()>& on_element) {
    auto c = peek_ws();
    if (!c) fail_peek("EOF while parsing a value");
    if (*c != '[') fail_invalid_type("a sequence");
    each_element(on_element);
}

// Only whitespace may follow the top-level value.
void Reader::finish() {
    if (peek_ws()) fail_peek("trailing characters");
}

}  // namespace easelry::data::json
