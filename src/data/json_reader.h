#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

// A strict streaming JSON reader for the record files. It reports faults with the
// texts users and earlier files know ("duplicate field `theme` at line 3 column 9",
// "invalid type: integer `1`, expected a boolean ..."), with the position of the fault.
namespace easelry::data::json {

// Arrays and objects nest at most this deep less one: the 128th level fails with
// "recursion limit exceeded". Whatever else parses outside input keeps the same limit.
inline constexpr int kMaxNesting = 128;

class ReadError : public std::runtime_error {
public:
    ReadError(std::string message, std::size_t line, std::size_t column);
    std::size_t line;
    std::size_t column;
};

// A text past one of its Limits: it fails the whole read, never only the value at hand.
class LimitExceeded : public ReadError {
public:
    using ReadError::ReadError;
};

// What one read takes in. Values are the members of objects and the elements of arrays
// at every level; those that are skipped are not counted, as they are not held.
struct Limits {
    std::size_t max_values = std::numeric_limits<std::size_t>::max();
    // The room of read_kept, for all the values it keeps together: their values (each
    // kept value counts itself too) and the bytes of their text.
    std::size_t max_kept_values = std::numeric_limits<std::size_t>::max();
    std::size_t max_kept_bytes = std::numeric_limits<std::size_t>::max();
};

class Reader {
public:
    explicit Reader(std::string_view text, Limits limits = {});

    // Typed values; each fails with the reader's invalid-type or invalid-value text.
    bool read_bool();
    std::string read_string();
    std::uint32_t read_u32();
    std::uint64_t read_u64();
    std::int32_t read_i32();
    std::int64_t read_i64();
    std::optional<std::int32_t> read_optional_i32();
    std::optional<std::string> read_optional_string();
    // Any JSON value (objects come back with sorted keys; a repeated key keeps the later value).
    nlohmann::json read_any();
    // Checks and skips one value of any kind, holding nothing of it.
    void skip_value();
    // Reads the value of a key a record does not know, to be kept, while the room for
    // kept values lasts; past it the value is skipped, `key` is added to the dropped
    // ones and nothing is returned.
    std::optional<nlohmann::json> read_kept(const std::string& key);
    // How many values read_kept left out, and the first few of their keys.
    std::size_t dropped_count() const { return dropped_count_; }
    const std::vector<std::string>& dropped_keys() const { return dropped_keys_; }
    // Reads one value by `read`. When it fails on a value that is well-formed JSON (of
    // another type, out of range), that value is skipped instead and the fault's text
    // returned; a fault of the JSON itself still fails the read.
    std::optional<std::string> read_or_pass_over(const std::function<void()>& read);

    // Reads a record. `fields` are its keys in declaration order; `on_field(i)` reads
    // the value of field i (or the i-th array element when `allow_array`);
    // `on_unknown(key)` must consume the value of a key the record does not know.
    // Fields marked in `required` that are missing fail with "missing field `{}`".
    void read_struct(std::string_view expected, std::span<const std::string_view> fields,
                     const std::function<void(std::size_t)>& on_field,
                     const std::function<void(const std::string&)>& on_unknown, bool allow_array,
                     std::span<const bool> required = {});

    // Reads an object whose keys are free text (a map); `on_entry(key)` consumes the value.
    void read_map(const std::function<void(const std::string&)>& on_entry);
    // Reads an array; `on_element()` consumes one element.
    void read_seq(const std::function<void()>& on_element);

    // Nothing but white space may follow the value.
    void finish();

    [[noreturn]] void fail_here(const std::string& message) const;

private:
    std::optional<unsigned char> peek() const;
    std::optional<unsigned char> peek_ws();
    std::optional<unsigned char> next();
    void eat() { ++pos_; }
    std::pair<std::size_t, std::size_t> line_column(std::size_t index) const;
    [[noreturn]] void fail_at(std::size_t index, const std::string& message) const;
    [[noreturn]] void fail_peek(const std::string& message) const;
    [[noreturn]] void fail_invalid_type(const std::string& expected);
    void enter();
    void leave() { ++depth_left_; }
    void parse_ident(std::string_view rest);
    // Reads a null when one comes next; false leaves the value unread.
    bool read_null();
    std::string parse_string_body();
    // Reads a string after its opening quote into `out`, or only checks it when null.
    void string_body(std::string* out);
    // The bytes from here to the closing quote: no string read from them is longer.
    std::size_t string_extent() const;
    void skip_any();
    unsigned decode_hex4();
    struct Number {
        enum { U64, I64, F64 } kind;
        std::uint64_t u = 0;
        std::int64_t i = 0;
        double f = 0;
    };
    // True when `c` can begin a number: a minus sign or a digit.
    static bool starts_number(unsigned char c) { return c == '-' || (c >= '0' && c <= '9'); }
    // Reads a number with its optional minus sign; the one way every number is read.
    Number parse_signed_number();
    Number parse_number(bool positive);
    Number read_number_value(const std::string& expected);
    // An integer of type T, called `name` in the texts of its faults.
    template <class T>
    T read_integer(const char* name);
    // An open object or array being read.
    struct Loop {
        bool object = false;
        bool first = true;
        std::string key;  // of the member at hand
        std::size_t key_end = 0;
    };
    // Takes the opening bracket (next, unread) of an object or an array.
    Loop open(bool object);
    // Moves to the next value of `loop`: past its comma and, for a member, past its key
    // and colon; false at the closing bracket, left unread. Every loop of the reader
    // comes through here, and here each value is counted: as held, or as skipped inside
    // skip_value and where `held` says nothing of the member is kept. Past the bound of
    // held values the read fails.
    bool next_value(Loop& loop, const std::function<bool(const std::string&)>& held = nullptr);
    [[noreturn]] void value_bound_passed() const;
    // Takes the closing bracket.
    void end_of(const Loop& loop);
    // The loops of a whole object and a whole array, after their opening bracket.
    void each_member(const std::function<void(const std::string&)>& on_member);
    void each_element(const std::function<void()>& on_element);

    std::string_view text_;
    std::size_t pos_ = 0;
    int depth_left_ = kMaxNesting;
    Limits limits_;
    std::size_t values_ = 0;
    // Inside skip_value, and for members nothing keeps: values are counted in
    // `skipped_values_` instead.
    int skipping_ = 0;
    std::size_t skipped_values_ = 0;
    std::size_t kept_values_ = 0;
    std::size_t kept_bytes_ = 0;
    std::size_t dropped_count_ = 0;
    std::vector<std::string> dropped_keys_;
};

// Parses `text` as one record by `read` and then checks that nothing follows.
template <class F>
auto parse_record(std::string_view text, Limits limits, F&& read) {
    Reader reader(text, limits);
    auto value = read(reader);
    reader.finish();
    return value;
}

template <class F>
auto parse_record(std::string_view text, F&& read) {
    Reader reader(text);
    auto value = read(reader);
    reader.finish();
    return value;
}

}  // namespace easelry::data::json
