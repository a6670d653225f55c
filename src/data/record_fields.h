#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "data/json_reader.h"
#include "data/json_writer.h"

// The one way the record files are read and written: a table with one row per key, in
// the order the file (and an array form) has them. A row says how its value is read
// into the record and what is written for it, so a new key is one new row.
namespace easelry::data {

// Keys of a record file that the record does not define, written back after its own.
// A file keeps only so many (kMaxKeptUnknownValues, json_store.h).
using ExtraKeys = std::map<std::string, nlohmann::json>;

// A value of a record that did not read as its key's type and took its default.
struct FieldFault {
    std::string field;  // "tv_retention", "window.width"
    std::string message;
};
using FieldFaults = std::vector<FieldFault>;

namespace record_fields {

template <class T>
struct Field {
    std::string_view name;
    bool required = false;
    // Assigns the record's member only once its whole value is read, so a value that
    // fails leaves the member as it was. `faults` is passed on to nested records.
    void (*read)(json::Reader&, T&, FieldFaults* faults) = nullptr;
    // Writes the key's value after its key; writing nothing leaves the key out.
    void (*write)(json::Writer&, const T&) = nullptr;
};

struct Rules {
    // A record without the key fails to load; an array form may stop only after these.
    bool required = false;
    // An empty text is not written: files of versions without the key stay as they were.
    bool left_out_when_empty = false;
};

inline constexpr Rules kRequired{.required = true};
inline constexpr Rules kLeftOutWhenEmpty{.left_out_when_empty = true};

template <class V>
V read_value(json::Reader& r) {
    if constexpr (std::is_same_v<V, std::string>) return r.read_string();
    else if constexpr (std::is_same_v<V, std::optional<std::string>>) return r.read_optional_string();
    else if constexpr (std::is_same_v<V, std::optional<std::int32_t>>) return r.read_optional_i32();
    else if constexpr (std::is_same_v<V, bool>) return r.read_bool();
    else if constexpr (std::is_same_v<V, std::uint32_t>) return r.read_u32();
    else if constexpr (std::is_same_v<V, std::uint64_t>) return r.read_u64();
    else if constexpr (std::is_same_v<V, std::int64_t>) return r.read_i64();
    else static_assert(!sizeof(V), "no reader for this type of field");
}

template <class V>
void write_value(json::Writer& w, const V& value) {
    if constexpr (std::is_same_v<V, std::string>) w.string(value);
    else if constexpr (std::is_same_v<V, bool>) w.boolean(value);
    else if constexpr (std::is_unsigned_v<V>) w.number(std::uint64_t{value});
    else if constexpr (std::is_signed_v<V>) w.number(std::int64_t{value});
    else if (value) write_value(w, *value);
    else w.null();
}

template <class M>
struct MemberOf;
template <class T, class V>
struct MemberOf<V T::*> {
    using Record = T;
    using Value = V;
};

// The row of a plain member: read and written by its type.
template <auto member>
constexpr Field<typename MemberOf<decltype(member)>::Record> field(std::string_view name, Rules rules = {}) {
    using Record = typename MemberOf<decltype(member)>::Record;
    using Value = typename MemberOf<decltype(member)>::Value;
    void (*write)(json::Writer&, const Record&) = [](json::Writer& w, const Record& record) {
        write_value(w, record.*member);
    };
    if constexpr (std::is_same_v<Value, std::string>)
        if (rules.left_out_when_empty)
            write = [](json::Writer& w, const Record& record) {
                if (!(record.*member).empty()) write_value(w, record.*member);
            };
    return {name, rules.required,
            [](json::Reader& r, Record& record, FieldFaults*) { record.*member = read_value<Value>(r); }, write};
}

// The row of a text member that reads only up to `max_bytes`: a longer text is a
// fault of its value, never taken in.
template <auto member, std::size_t max_bytes>
constexpr Field<typename MemberOf<decltype(member)>::Record> bounded_text(std::string_view name, Rules rules = {}) {
    using Record = typename MemberOf<decltype(member)>::Record;
    static_assert(std::is_same_v<typename MemberOf<decltype(member)>::Value, std::string>);
    Field<Record> row = field<member>(name, rules);
    row.read = [](json::Reader& r, Record& record, FieldFaults*) {
        std::string text = r.read_string();
        if (text.size() > max_bytes)
            r.fail_here(fmt::format("invalid length: a text of {} bytes, expected at most {}", text.size(), max_bytes));
        record.*member = std::move(text);
    };
    return row;
}

// Reads one record by its table. Keys the table does not know go into `extra` while the
// reader's room for them lasts (json::Reader::read_kept), or are skipped when it is
// null. With `faults`, a value that is well-formed JSON but does not read as its key's
// type is passed over: that field keeps its default and the fault is added; without,
// it fails the whole record.
template <class T, std::size_t N>
void read_fields(json::Reader& r, std::string_view expected, const std::array<Field<T>, N>& fields, T& record,
                 ExtraKeys* extra, bool allow_array, FieldFaults* faults = nullptr) {
    std::array<std::string_view, N> names;
    std::array<bool, N> required;
    for (std::size_t i = 0; i < N; ++i) {
        names[i] = fields[i].name;
        required[i] = fields[i].required;
    }
    r.read_struct(
        expected, names,
        [&](std::size_t i) {
            if (!faults) return fields[i].read(r, record, nullptr);
            FieldFaults nested;
            if (auto fault = r.read_or_pass_over([&] { fields[i].read(r, record, &nested); }))
                faults->push_back({std::string(fields[i].name), std::move(*fault)});
            for (FieldFault& f : nested)
                faults->push_back({fmt::format("{}.{}", fields[i].name, f.field), std::move(f.message)});
        },
        [&](const std::string& key) {
            if (!extra) return r.skip_value();
            if (auto kept = r.read_kept(key)) (*extra)[key] = std::move(*kept);
        },
        allow_array, required);
}

// Writes the record as its table has it, then the `extra` keys.
template <class T, std::size_t N>
void write_fields(json::Writer& w, const std::array<Field<T>, N>& fields, const T& record,
                  const ExtraKeys* extra = nullptr) {
    w.begin_object();
    for (const Field<T>& f : fields) {
        w.key(f.name);
        f.write(w, record);
    }
    if (extra)
        for (const auto& [key, value] : *extra) {
            w.key(key);
            w.value(value);
        }
    w.end_object();
}

// A whole record file's text, written by `write`.
template <class F>
std::string record_text(F&& write) {
    std::string text;
    json::Writer w(text);
    write(w);
    return text;
}

}  // namespace record_fields
}  // namespace easelry::data
