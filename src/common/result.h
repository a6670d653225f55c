#pragma once

#include <cerrno>
#include <string>
#include <system_error>
#include <type_traits>
#include <utility>
#include <variant>

#include <fmt/format.h>

// The one result type for fallible calls: a value or an error text.
namespace easelry {

// What kind of failure an error is; local-data callers branch on not-found and
// invalid data, the television callers on a peer that stayed silent (TimedOut) and
// one that answered with a refusal (Refused); everything else is shown as its text.
enum class ErrorKind { Other, NotFound, InvalidData, PermissionDenied, Os, TimedOut, Refused };

struct Error {
    std::string text;
    ErrorKind kind = ErrorKind::Other;
    int os_code = 0;

    Error() = default;
    explicit Error(std::string message, ErrorKind k = ErrorKind::Other, int code = 0)
        : text(std::move(message)), kind(k), os_code(code) {}

    // "{}: {}" with this error's text as the cause; kind and code are kept.
    Error with_context(std::string_view context) const {
        return Error(fmt::format("{}: {}", context, text), kind, os_code);
    }
};

// An operating-system error as the system's message, " (os error N)".
Error os_error(const std::error_code& ec);
inline Error os_error_from_errno(int err) { return os_error(std::error_code(err, std::generic_category())); }

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(v_); }
    const T& value() const& { return std::get<0>(v_); }
    T&& value() && { return std::get<0>(std::move(v_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    const Error& error() const { return std::get<1>(v_); }
    Error& error() { return std::get<1>(v_); }

    T value_or(T fallback) const& { return ok() ? value() : std::move(fallback); }

private:
    std::variant<T, Error> v_;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) : error_(std::move(error)), ok_(false) {}

    bool ok() const { return ok_; }
    explicit operator bool() const { return ok_; }
    const Error& error() const { return error_; }
    Error& error() { return error_; }

private:
    Error error_;
    bool ok_ = true;
};

using Status = Result<void>;

inline Status success() { return {}; }

}  // namespace easelry
