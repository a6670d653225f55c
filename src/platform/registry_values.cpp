/*
 * Converts between UTF-8 text and the UTF-16LE bytes a registry text value holds, and builds the
 * startup entries of a Run key on top of a RegistryKey. Writing goes from UTF-8 to code points,
 * then UTF-16 units, then little-endian byte pairs, and reading runs the same path backwards.
 * Ill-formed input becomes U+FFFD at each step. RegistryStartupValues owns its key, stores each
 * entry as a quoted executable path with an optional switch, and reads it back through
 * split_command_line.
 */
#include "platform/registry_values.h"

#include <fmt/format.h>

namespace easelry::platform {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Picks 1 to 4 bytes by range: U+00E9 gives 0xC3 (0xC0 | 0xE9 >> 6) and 0xA9 (0x80 | 0xE9 & 0x3F);
// callers here pass at most 0x10FFFF.
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// U+1F600 becomes 0xF600 after the subtraction, giving the pair 0xD83D (0xD800 + 0x3D) and 0xDE00
// (0xDC00 + 0x200).
void append_utf16(std::u16string& out, char32_t c) {
    if (c < 0x10000) {
        out.push_back(static_cast<char16_t>(c));
    } else {
        c -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    }
}

// One code point from UTF-8 at `i`, or U+FFFD for an ill-formed sequence (one byte
// consumed per bad byte, as lossy decoders do for a maximal bad prefix).
char32_t next_code_point(std::string_view text, std::size_t& i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    std::size_t length = 0;
    char32_t c = 0;
    char32_t min = 0;
    if (lead >= 0xC2 && lead <= 0xDF) length = 2, c = lead & 0x1F, min = 0x80;
    else if (lead >= 0xE0 && lead <= 0xEF) length = 3, c = lead & 0x0F, min = 0x800;
    else if (lead >= 0xF0 && lead <= 0xF4) length = 4, c = lead & 0x07, min = 0x10000;
    // An invalid lead byte (0x80 to 0xC1, 0xF5 to 0xFF) or a sequence cut off by the end of the
    // text consumes just that one byte.
    if (length == 0 || i + length > text.size()) {
        ++i;
        return kReplacement;
    }
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            // Stops before the byte that is not a continuation, so that byte starts the next
            // decode.
            i += k;
            return kReplacement;
        }
        c = (c << 6) | (byte(i + k) & 0x3F);
    }
    i += length;
    // Overlong, out-of-range and surrogate values are caught only after the whole sequence is
    // consumed: ED A0 80 decodes to 0xD800 and gives one U+FFFD for three bytes.
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return kReplacement;
    return c;
}

}  // namespace

std::string utf16_to_utf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t unit = text[i];
        // A high surrogate followed by a low one joins into one code point: D83D DE00 gives
        // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            append_utf8(out, kReplacement);
        } else {
            append_utf8(out, unit);
        }
    }
    return out;
}

std::u16string utf8_to_utf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) append_utf16(out, next_code_point(text, i));
    return out;
}

RegistryValue registry_string_value(std::string_view text) {
    std::u16string units = utf8_to_utf16(text);
    // The terminating NUL is stored as data, so "ab" becomes the six bytes 61 00 62 00 00 00.
    units.push_back(u'\0');
    RegistryValue value{kRegSz, {}};
    value.data.reserve(units.size() * 2);
    for (char16_t unit : units) {
        value.data.push_back(static_cast<char>(unit & 0xFF));
        value.data.push_back(static_cast<char>(unit >> 8));
    }
    return value;
}

Result<std::string> registry_value_to_text(const RegistryValue& value) {
    if (value.type != kRegSz && value.type != kRegExpandSz && value.type != kRegMultiSz)
        return Error(fmt::format("registry value of type {} is not text", value.type), ErrorKind::InvalidData);
    std::u16string units;
    units.reserve(value.data.size() / 2);
    // Each pair of bytes forms one little-endian unit; an odd last byte is ignored.
    for (std::size_t i = 0; i + 1 < value.data.size(); i += 2) {
        units.push_back(static_cast<char16_t>(static_cast<unsigned char>(value.data[i]) |
                                              (static_cast<unsigned char>(value.data[i + 1]) << 8)));
    }
    while (!units.empty() && units.back() == u'\0') units.pop_back();
    // Trailing NULs are gone before this step, so the data a NUL b NUL NUL gives "a\nb" with no
    // trailing line feed.
    if (value.type == kRegMultiSz)
        for (char16_t& unit : units)
            if (unit == u'\0') unit = u'\n';
    return utf16_to_utf8(units);
}

namespace {

class RegistryStartupValues final : public StartupValues {
public:
    explicit RegistryStartupValues(std::unique_ptr<RegistryKey> key) : key_(std::move(key)) {}

    // Fails when the value is missing, is not a text type or cannot be read; otherwise the text is
    // split after the program path.
    Result<StartupCommand> read(std::string_view name) override {
        auto value = key_->read_value(name);
        if (!value) return value.error();
        auto text = registry_value_to_text(*value);
        if (!text) return text.error();
        return split_command_line(*text);
    }

    Status write(std::string_view name, std::string_view executable, bool minimized) override {
        // For example, C:\x.exe with minimized is stored as "C:\x.exe" --minimized, which read
        // splits into that path and the arguments " --minimized".
        std::string data = fmt::format("\"{}\"{}", executable, minimized ? " --minimized" : "");
        return key_->write_value(name, registry_string_value(data));
    }

    // Passes the key's error through unchanged, so a missing value's NotFound reaches
    // sync_startup_entry.
    Status remove(std::string_view name) override { return key_->delete_value(name); }

private:
    std::unique_ptr<RegistryKey> key_;
};

}  // namespace

std::unique_ptr<StartupValues> make_registry_startup_values(std::unique_ptr<RegistryKey> key) {
    return std::make_unique<RegistryStartupValues>(std::move(key));
}

}  // namespace easelry::platform
