#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/result.h"
#include "platform/startup_entry.h"

// Registry values as raw typed bytes, and the start-up entry's values in a Run key.
// Plain code, so the rules run against an in-memory registry as well as the real one.
namespace easelry::platform {

// Value types as the registry numbers them; numbers from 12 on are unknown.
inline constexpr std::uint32_t kRegSz = 1;
inline constexpr std::uint32_t kRegExpandSz = 2;
inline constexpr std::uint32_t kRegBinary = 3;
inline constexpr std::uint32_t kRegDword = 4;
inline constexpr std::uint32_t kRegMultiSz = 7;
inline constexpr std::uint32_t kRegTypeLimit = 12;

struct RegistryValue {
    std::uint32_t type = 0;
    std::string data;  // the bytes as stored
};

// One open key.
class RegistryKey {
public:
    virtual ~RegistryKey() = default;
    virtual Result<RegistryValue> read_value(std::string_view name) = 0;
    virtual Status write_value(std::string_view name, const RegistryValue& value) = 0;
    // A value that does not exist fails with ErrorKind::NotFound.
    virtual Status delete_value(std::string_view name) = 0;
};

// REG_SZ of `text` (UTF-8): UTF-16LE with one terminating NUL.
RegistryValue registry_string_value(std::string_view text);

// The text of a REG_SZ, REG_EXPAND_SZ (not expanded) or REG_MULTI_SZ (strings joined
// by line feeds) value; every other type fails. Trailing NULs are dropped and
// ill-formed UTF-16 becomes U+FFFD.
Result<std::string> registry_value_to_text(const RegistryValue& value);

// The start-up entries as values of an open Run key: "\"{exe}\"" plus " --minimized".
std::unique_ptr<StartupValues> make_registry_startup_values(std::unique_ptr<RegistryKey> key);

// UTF-16 code units to UTF-8 and back; ill-formed input becomes U+FFFD.
std::string utf16_to_utf8(std::u16string_view text);
std::u16string utf8_to_utf16(std::string_view text);

}  // namespace easelry::platform
