/*
 * Checks the startup-entry rules without a real registry. MemoryStore gives read_startup_entry and
 * sync_startup_entry a MemoryKey over a std::map of typed RegistryValue records, and flags can
 * make opening or deleting fail. Values are built as little-endian UTF-16 bytes, so the tests also
 * pin down how registry_value_to_text decodes string types. The cases cover the order in which
 * names are read, where the switch counts, rewriting another name's entry, and which failures are
 * reported.
 */
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "platform/registry_values.h"
#include "platform/startup_entry.h"

namespace {

using namespace easelry;
using namespace easelry::platform;

// A typed in-memory Run key.
struct MemoryRegistry {
    // Keyed by value name; each record keeps the registry type beside its raw bytes.
    std::map<std::string, RegistryValue> values;
    // When set, open returns an error before any key is handed out.
    bool open_fails = false;
    // When set, every delete fails with PermissionDenied, even for a name that is absent.
    bool delete_fails = false;
};

class MemoryKey final : public RegistryKey {
public:
    // Holds a reference, so the registry must outlive the key, and every write or delete lands in
    // it directly.
    explicit MemoryKey(MemoryRegistry& registry) : registry_(registry) {}
    Result<RegistryValue> read_value(std::string_view name) override {
        auto it = registry_.values.find(std::string(name));
        if (it == registry_.values.end()) return Error("not found", ErrorKind::NotFound);
        return it->second;
    }
    Status write_value(std::string_view name, const RegistryValue& value) override {
        registry_.values[std::string(name)] = value;
        return success();
    }
    Status delete_value(std::string_view name) override {
        if (registry_.delete_fails) return Error("access denied", ErrorKind::PermissionDenied);
        // Erasing a name that is not there gives NotFound rather than success.
        if (registry_.values.erase(std::string(name)) == 0) return Error("not found", ErrorKind::NotFound);
        return success();
    }

private:
    MemoryRegistry& registry_;
};

class MemoryStore final : public StartupEntryStore {
public:
    MemoryRegistry registry;
    std::string executable = "C:\\Program Files\\Easelry\\easelry.exe";

    // The create flag is ignored because the map always exists.
    Result<std::unique_ptr<StartupValues>> open(bool) override {
        if (registry.open_fails) return Error("cannot open the key");
        return make_registry_startup_values(std::make_unique<MemoryKey>(registry));
    }
    Result<std::string> executable_path() override { return executable; }
};

// Packs each UTF-16 unit low byte first, so u"A" becomes 0x41 0x00; no terminator is added here.
RegistryValue text_value(std::uint32_t type, std::u16string text) {
    RegistryValue value{type, {}};
    for (char16_t unit : text) {
        value.data.push_back(static_cast<char>(unit & 0xFF));
        value.data.push_back(static_cast<char>(unit >> 8));
    }
    return value;
}

// Adds one null unit, so a text of n units becomes 2n + 2 bytes.
RegistryValue sz(std::u16string text) { return text_value(kRegSz, text + u'\0'); }

std::string text_of(const RegistryValue& value) {
    auto text = registry_value_to_text(value);
    // Turns a decode failure into visible text, so a failed EXPECT_EQ prints the error message.
    return text ? *text : "<error: " + text.error().text + ">";
}

// Each case seeds the map and checks the read result. Names are tried as Easelry, Corvane, then
// Mossrun, and the first one holding text decides both flags.
TEST(StartupEntryRules, WhatEachValueSaysTheFirstReadableNameWins) {
    struct Case {
        const char* what;
        std::map<std::string, RegistryValue> values;
        bool found, minimized;
    };
    // A four-byte little-endian 1, which is not text and must be passed over.
    const RegistryValue dword{kRegDword, std::string("\x01\x00\x00\x00", 4)};
    const Case cases[] = {
        {"nothing under any name", {}, false, false},
        {"quoted path and switch", {{"Easelry", sz(u"\"C:\\E\\easelry.exe\" --minimized")}}, true, true},
        {"quoted path alone", {{"Easelry", sz(u"\"C:\\E\\easelry.exe\"")}}, true, false},
        {"switch only inside the path", {{"Easelry", sz(u"\"C:\\--minimized\\easelry.exe\"")}}, true, false},
        {"the switch alone is the program", {{"Easelry", sz(u"--minimized")}}, true, false},
        {"unquoted path and switch", {{"Easelry", sz(u"C:\\E\\easelry.exe --minimized")}}, true, true},
        {"switch is case-sensitive", {{"Easelry", sz(u"\"C:\\E\\easelry.exe\" --MINIMIZED")}}, true, false},
        {"expandable text is not expanded",
         {{"Easelry", text_value(kRegExpandSz, u"\"%LOCALAPPDATA%\\e.exe\" --minimized")}},
         true,
         true},
        {"a number is skipped for an older name",
         {{"Easelry", dword}, {"Corvane", sz(u"\"C:\\C\\corvane.exe\" --minimized")}},
         true,
         true},
        {"the current name before the older ones",
         {{"Easelry", sz(u"\"C:\\E\\easelry.exe\"")}, {"Mossrun", sz(u"\"C:\\M\\m.exe\" --minimized")}},
         true,
         false},
        {"Corvane before Mossrun",
         {{"Mossrun", sz(u"\"C:\\M\\m.exe\" --minimized")}, {"Corvane", sz(u"\"C:\\C\\c.exe\"")}},
         true,
         false},
        {"only numbers", {{"Easelry", dword}, {"Corvane", dword}}, false, false},
    };
    // A fresh store per case keeps one case's values out of the next.
    for (const Case& c : cases) {
        MemoryStore store;
        store.registry.values = c.values;
        StartupEntryState state = read_startup_entry(store);
        EXPECT_EQ(state.found, c.found) << c.what;
        EXPECT_EQ(state.minimized, c.minimized) << c.what;
    }

    // Even with a minimized entry present, a key that cannot be opened reads as nothing found.
    MemoryStore closed;
    closed.registry.values["Easelry"] = sz(u"\"C:\\E\\easelry.exe\" --minimized");
    closed.registry.open_fails = true;
    StartupEntryState state = read_startup_entry(closed);
    EXPECT_FALSE(state.found);
    EXPECT_FALSE(state.minimized);
}

// Starts from a text entry under Mossrun and a DWORD under Corvane. Syncing must leave only an
// Easelry REG_SZ, quoting this program's path.
TEST(StartupEntryRules, AnOlderEntryIsRewrittenUnderTheCurrentNameForThisProgram) {
    MemoryStore store;
    // The path holds a two-byte UTF-8 character, so the stored bytes check the conversion to
    // UTF-16.
    store.executable = "C:\\Users\\Zo\xC3\xAB\\Easelry\\easelry.exe";
    store.registry.values["Mossrun"] = sz(u"\"C:\\Old\\mossrun.exe\" --minimized");
    store.registry.values["Corvane"] = RegistryValue{kRegDword, std::string(4, '\0')};

    StartupEntryState state = read_startup_entry(store);
    ASSERT_TRUE(state.found);
    ASSERT_TRUE(state.minimized);
    ASSERT_TRUE(sync_startup_entry(store, true, state.minimized));

    // Both other values are gone, including the DWORD under Corvane that was never read.
    ASSERT_EQ(store.registry.values.size(), 1u);
    const RegistryValue& written = store.registry.values.at("Easelry");
    EXPECT_EQ(written.type, kRegSz);
    // The expected bytes end in one null unit, because sz appends it.
    EXPECT_EQ(written.data, sz(u"\"C:\\Users\\Zo\u00EB\\Easelry\\easelry.exe\" --minimized").data);
    EXPECT_EQ(text_of(written), "\"" + store.executable + "\" --minimized");

    ASSERT_TRUE(sync_startup_entry(store, true, false));
    EXPECT_EQ(text_of(store.registry.values.at("Easelry")), "\"" + store.executable + "\"");
}

TEST(StartupEntryRules, TurningOffRemovesEveryNameAndSucceedsWhenNothingIsThere) {
    MemoryStore store;
    ASSERT_TRUE(sync_startup_entry(store, false, false));
    EXPECT_TRUE(store.registry.values.empty());

    store.registry.values["Easelry"] = sz(u"\"C:\\E\\easelry.exe\"");
    store.registry.values["Corvane"] = sz(u"\"C:\\C\\c.exe\"");
    store.registry.values["Mossrun"] = sz(u"\"C:\\M\\m.exe\"");
    // The minimized flag plays no part when disabling.
    ASSERT_TRUE(sync_startup_entry(store, false, true));
    EXPECT_TRUE(store.registry.values.empty());

    // Any failure but a missing value is reported; so is a key that cannot be opened.
    store.registry.values["Easelry"] = sz(u"\"C:\\E\\easelry.exe\"");
    store.registry.delete_fails = true;
    Status denied = sync_startup_entry(store, false, false);
    ASSERT_FALSE(denied);
    // The delete error's text is passed through unchanged.
    EXPECT_EQ(denied.error().text, "access denied");
    store.registry.open_fails = true;
    // A key that cannot be opened fails the sync even when enabling.
    EXPECT_FALSE(sync_startup_entry(store, true, false));
}

// String types decode to UTF-8: REG_MULTI_SZ parts join with line feeds, trailing nulls are
// dropped, and a missing terminator is accepted.
TEST(RegistryValueText, StringTypesConvertOthersFail) {
    using namespace std::string_literals;
    EXPECT_EQ(text_of(text_value(kRegMultiSz, u"first\0second\0\0"s)), "first\nsecond");
    EXPECT_EQ(text_of(text_value(kRegSz, u"trailing\0\0\0"s)), "trailing");
    EXPECT_EQ(text_of(text_value(kRegSz, u"no terminator"s)), "no terminator");
    // An unpaired surrogate becomes U+FFFD; an odd last byte is ignored.
    EXPECT_EQ(text_of(text_value(kRegSz, u"a\xD800z"s)), "a\xEF\xBF\xBDz");
    RegistryValue odd = text_value(kRegSz, u"ab"s);
    odd.data.push_back('c');
    EXPECT_EQ(text_of(odd), "ab");
    // U+1F5BC is stored as a surrogate pair and must come out as one four-byte UTF-8 sequence.
    EXPECT_EQ(text_of(text_value(kRegSz, u"\U0001F5BC"s)), "\xF0\x9F\x96\xBC");

    auto number = registry_value_to_text(RegistryValue{kRegDword, std::string(4, '\0')});
    ASSERT_FALSE(number);
    // The message carries the value's numeric type.
    EXPECT_EQ(number.error().text, "registry value of type 4 is not text");
    EXPECT_FALSE(registry_value_to_text(RegistryValue{kRegBinary, "x"}));
}

}  // namespace
