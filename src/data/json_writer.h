#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

// Writes the record files' JSON as it goes, in one pass, in the layout the records have
// always had (nlohmann's two-space pretty form): no tree of the whole record is made, so
// a save takes time and memory in proportion to what it writes.
namespace easelry::data::json {

class Writer {
public:
    explicit Writer(std::string& out) : out_(out) {}

    void begin_object();
    void end_object();
    void begin_array();
    void end_array();
    // The key of the next value in the open object. A key that no value follows before
    // the next key or the object's end is left out with it.
    void key(std::string_view key);

    void null();
    void boolean(bool value);
    void number(std::uint64_t value);
    void number(std::int64_t value);
    void string(std::string_view value);
    // A whole value: what a record does not know and keeps, or a small part of its own.
    void value(const nlohmann::json& value);
    void value(const nlohmann::ordered_json& value);

private:
    // Starts a value: the separator and indent of its place, and its pending key.
    void place();
    void close(char bracket);
    void quoted(std::string_view text);
    template <class J>
    void tree(const J& value);

    std::string& out_;
    // One per open object or array: whether it holds a value yet.
    std::vector<bool> filled_;
    std::string key_;
    bool has_key_ = false;
};

}  // namespace easelry::data::json
